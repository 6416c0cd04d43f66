#pragma once

// The page of "/register": the first step in user-name or e-mail mode and the e-mail mode's
// code step. `fromPurchase` when the purchase flow opened it ("from=purchase"). The rules and
// flows live in `RegisterFlow`.

#include "account/ui/account_form_screen.h"

namespace corvalin::account {

class RegisterFlow;
class RegisterFirstStep;
class RegisterCodeStep;

class RegisterScreen : public AccountFormScreen {
public:
    explicit RegisterScreen(bool fromPurchase, QWidget* parent = nullptr);
    RegisterScreen(bool fromPurchase, AccountEnvironment env, QWidget* parent = nullptr);
    ~RegisterScreen() override;

    RegisterFlow& flow() const { return *flow_; }

protected:
    void retranslate() override;
    void refreshViews() override;
    bool secondViewShown() const override;

private:
    void build(bool fromPurchase, AccountEnvironment env);

    RegisterFlow* flow_ = nullptr;
    RegisterFirstStep* first_ = nullptr;
    RegisterCodeStep* code_ = nullptr;
};

} // namespace corvalin::account
