#pragma once

// The frame of the devices and orders pages: the page background, the top part (header,
// summary, tabs) made again at every refresh, and the list area under it: a lazily built list
// inside pull-to-refresh that shows the rows, or a single state row (loading, error, empty).
// After the first frame the page starts its load and lets the rows enter one after another.
// It refreshes on every change of the provider, the theme and the language.

#include "account/account_lists_flow.h"
#include "account/account_screen_hooks.h"
#include "account/ui/account_page_parts.h"
#include "account/ui/queued_refresh.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace corvalin::shell {
class LazyList;
class PullToRefresh;
} // namespace corvalin::shell

namespace corvalin::account {

class StaggeredEntrance;

class AccountListPage : public QWidget {
public:
    AccountListsFlow& flow() const { return *flow_; }
    shell::LazyList* list() const { return list_; }

protected:
    // Without an environment the page runs on the process's timers, tap table and texts.
    AccountListPage(AccountListsFlow::List list, std::optional<AccountEnvironment> env,
                    const char* key, QWidget* parent);

    // What the list area shows: the rows, or one state row.
    struct Body {
        int rows = 0;             // with no state: the number of rows
        QWidget* state = nullptr; // the state row, made by the page
    };
    // The top part for the port's current state, into `column`.
    virtual void buildTop(AccountListsPort& port, QVBoxLayout* column) = 0;
    // The list area for the port's current state (called after buildTop).
    virtual Body buildBody(AccountListsPort& port) = 0;
    // Row `index` of the current rows.
    virtual QWidget* buildRow(int index, QWidget* parent) = 0;

    // The header row with the page's title, the back button and the refresh button (or the
    // small progress ring while the provider is busy).
    QWidget* makeHeader(const QString& title, const AccountListsPort& port);
    // The error state with the provider's text and the retry button.
    QWidget* makeErrorState(const std::string& error);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    const texts::AppLocalizations& texts() const { return flow_->texts(); }
    AccountScreenHooks& hooks() { return hooks_; }
    void scheduleRefresh();

private:
    void bind();
    void refresh();
    void firstFrame();
    QWidget* makeRow(int index, QWidget* parent);
    // The state row fills the list area, so that pulling works on it too.
    void fitState();

    WidgetScreenHooks hooks_{this};
    AccountListsFlow* flow_ = nullptr;
    QByteArray key_;
    QWidget* frame_ = nullptr;
    QWidget* unavailable_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* top_ = nullptr;
    QVBoxLayout* topColumn_ = nullptr;
    shell::LazyList* list_ = nullptr;
    shell::PullToRefresh* pull_ = nullptr;
    QPointer<QWidget> state_;
    bool stateMode_ = false;
    StaggeredEntrance* entrance_ = nullptr;
    QPointer<AccountListsPort> boundPort_;
    QMetaObject::Connection portConnection_;
    QMetaObject::Connection themeConnection_;
    QueuedRefresh queuedRefresh_{this, [this] { refresh(); }};
    bool shown_ = false;
};

} // namespace corvalin::account
