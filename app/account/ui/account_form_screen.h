#pragma once

// What the sign-in and registration pages share: the page with its first view and the second
// view that slides in over it (reset form, code step), the hooks the flow calls, the texts
// set again on a language change and the refresh whenever the flow or the provider changes.

#include "account/account_screen_hooks.h"
#include "account/ui/account_page_parts.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace corvalin::account {

class AccountPort;

class AccountFormScreen : public QWidget {
public:
    explicit AccountFormScreen(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    // Builds the page around the two views; `firstEntranceMs` is the first view's entrance.
    void setUpViews(std::function<void()> onBack, QWidget* first, int firstEntranceMs,
                    QWidget* second, shell::CodeInput* code);
    // Every text of both views from the table in force.
    virtual void retranslate() = 0;
    // Both views from the flow's state.
    virtual void refreshViews() = 0;
    virtual bool secondViewShown() const = 0;

    void refresh();
    bool event(QEvent* event) override;

    WidgetScreenHooks hooks_{this};

private:
    void bindPort();

    AccountPage* page_ = nullptr;
    TransitionPane* firstPane_ = nullptr;
    TransitionPane* secondPane_ = nullptr;
    QPointer<AccountPort> boundPort_;
    QMetaObject::Connection portConnection_;
    bool entered_ = false;
};

} // namespace corvalin::account
