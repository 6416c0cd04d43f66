#pragma once

// The page of "/register": the first step in user-name or e-mail mode and the e-mail mode's
// code step. `fromPurchase` when the purchase flow opened it ("from=purchase"). The rules and
// flows live in `RegisterFlow`.

#include "account/account_screen_hooks.h"
#include "account/ui/account_page_parts.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace corvalin::account {

class AccountPort;
class RegisterFlow;
class RegisterFirstStep;
class RegisterCodeStep;

class RegisterScreen : public QWidget {
public:
    explicit RegisterScreen(bool fromPurchase, QWidget* parent = nullptr);
    RegisterScreen(bool fromPurchase, AccountEnvironment env, QWidget* parent = nullptr);
    ~RegisterScreen() override;

    RegisterFlow& flow() const { return *flow_; }

protected:
    bool event(QEvent* event) override;

private:
    void build(bool fromPurchase, AccountEnvironment env);
    void retranslate();
    void refresh();
    void bindPort();

    WidgetScreenHooks hooks_{this};
    RegisterFlow* flow_ = nullptr;
    AccountPage* page_ = nullptr;
    TransitionPane* firstPane_ = nullptr;
    TransitionPane* codePane_ = nullptr;
    RegisterFirstStep* first_ = nullptr;
    RegisterCodeStep* code_ = nullptr;
    QPointer<AccountPort> boundPort_;
    QMetaObject::Connection portConnection_;
    bool entered_ = false;
};

} // namespace corvalin::account
