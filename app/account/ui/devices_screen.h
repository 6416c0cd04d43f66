#pragma once

// The devices page ("/device"): the account's devices against the device limit, a card per
// device (this computer marked), the detail sheet with the masked serial and its copy button,
// and the removal of any other device.

#include "account/ui/account_list_page.h"

namespace corvalin::account {

class DevicesScreen : public AccountListPage {
public:
    explicit DevicesScreen(QWidget* parent = nullptr);
    // With other time and tap table (tests, the benchmark).
    DevicesScreen(AccountEnvironment env, QWidget* parent = nullptr);

    // The detail sheet of one device entry.
    void showDeviceDetails(const Json& device);

protected:
    void buildTop(AccountListsPort& port, QVBoxLayout* column) override;
    Body buildBody(AccountListsPort& port) override;
    QWidget* buildRow(int index, QWidget* parent) override;

private:
    Json devices_ = Json::array();
};

} // namespace corvalin::account
