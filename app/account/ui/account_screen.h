#pragma once

// The account page ("/user"): the account view with the details and their copy buttons, and
// the account deletion page that slides in over it on the same route. The state and actions
// live in `AccountPageFlow`; the page shows them and refreshes on every change of the
// provider, the flow, the theme and the language.

#include "account/account_screen_hooks.h"
#include "account/ui/account_page_parts.h"
#include "account/ui/queued_refresh.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace corvalin::account {

class AccountDetailsPort;
class AccountPageFlow;
class DeletionCodeStep;
class DeletionPasswordStep;

class AccountScreen : public QWidget {
public:
    explicit AccountScreen(QWidget* parent = nullptr);
    // With other time and tap table (tests).
    AccountScreen(AccountEnvironment env, QWidget* parent = nullptr);
    ~AccountScreen() override;

    AccountPageFlow& flow() const { return *flow_; }

protected:
    bool event(QEvent* event) override;

private:
    void build(AccountEnvironment env);
    void bind();
    void scheduleRefresh();
    void refresh();
    void retranslate();
    void rebuildAccountView(AccountDetailsPort& port);
    void copy(const std::string& text, const std::string& message);

    WidgetScreenHooks hooks_{this};
    AccountPageFlow* flow_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    QWidget* unavailable_ = nullptr;
    QWidget* signedOut_ = nullptr;
    QWidget* viewHolder_ = nullptr;
    QWidget* accountView_ = nullptr;
    AccountPage* deletePage_ = nullptr;
    TransitionPane* pane_ = nullptr;
    DeletionPasswordStep* passwordStep_ = nullptr;
    DeletionCodeStep* codeStep_ = nullptr;
    QPointer<AccountDetailsPort> boundPort_;
    QMetaObject::Connection portConnection_;
    QMetaObject::Connection themeConnection_;
    QueuedRefresh queuedRefresh_{this, [this] { refresh(); }};
};

} // namespace corvalin::account
