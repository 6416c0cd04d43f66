/*
 * Shows the account's device list and opens a detail sheet for a tapped card. `buildTop` copies
 * the list from the port into `devices_`; `buildBody` then counts that copy and `buildRow` indexes
 * it, so `buildTop` has to run first for the three to agree. A tap leads to `showDeviceDetails`,
 * whose button either closes the sheet or starts the removal through the flow.
 */
#include "account/ui/devices_screen.h"

#include "account/ui/account_pages_parts.h"
#include "account/ui/device_parts.h"
#include "account/ui/profile_ui_helpers.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/titled_sheet.h"
#include "shop/ui/shop_sheets.h"
#include "texts/app_localizations.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace corvalin::account {

DevicesScreen::DevicesScreen(QWidget* parent)
    : AccountListPage(AccountListsFlow::List::devices, std::nullopt, "devices-screen", parent) {}

DevicesScreen::DevicesScreen(AccountEnvironment env, QWidget* parent)
    : AccountListPage(AccountListsFlow::List::devices, std::move(env), "devices-screen", parent) {}

void DevicesScreen::buildTop(AccountListsPort& port, QVBoxLayout* column) {
    const texts::AppLocalizations& t = texts();
    column->addWidget(makeHeader(qs(t.devices()), port));
    // Anything but an array is taken as an empty list, so the count, the empty check and the row
    // index can rely on an array.
    devices_ = port.devices().is_array() ? port.devices() : Json::array();
    column->addWidget(makeDeviceSummaryCard(devices_.size(), port.deviceLimit(), t, this));
}

// A body is either zero rows with a placeholder or a row count with a null widget: three devices
// give `{3, nullptr}`. The error is tested first, so after a failure the page does not claim that
// there are no devices.
AccountListPage::Body DevicesScreen::buildBody(AccountListsPort& port) {
    const texts::AppLocalizations& t = texts();
    if (const auto error = port.lastError()) {
        return {0, makeErrorState(*error)};
    }
    if (devices_.empty())
        return {0, makeListEmptyState(QStringLiteral("phone_iphone"), qs(t.noDevicesFound()),
                                      qs(t.noDevicesConnectedAccount()), this, "devices-empty")};
    return {static_cast<int>(devices_.size()), nullptr};
}

QWidget* DevicesScreen::buildRow(int index, QWidget* parent) {
    // `index` must lie below the count that `buildBody` returned.
    const Json& entry = devices_[static_cast<std::size_t>(index)];
    QPointer<DevicesScreen> self(this);
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, px(shell::scaleLength(12)));
    column->addWidget(makeDeviceCard(
        DeviceEntry::from(entry), texts(),
        [self, entry] {
            if (self)
                self->showDeviceDetails(entry);
        },
        holder));
    return holder;
}

void DevicesScreen::showDeviceDetails(const Json& device) {
    const texts::AppLocalizations& t = texts();
    const DeviceEntry entry = DeviceEntry::from(device);
    QPointer<DevicesScreen> self(this);
    QWidget* details = makeDeviceDetails(
        entry, t,
        [self, serial = entry.serial] {
            if (!self)
                return;
            platform::playHaptic(platform::HapticFeedback::lightImpact);
            // The clipboard gets the full serial, while the sheet shows it masked.
            QGuiApplication::clipboard()->setText(QString::fromStdString(serial));
            self->flow().copied();
        },
        this);
    QWidget* content = shop::scrollingSheetContent(details);
    // Sheet and page can each be destroyed before the button is pressed, so both are held by
    // guarded pointers and tested separately.
    QPointer<QWidget> sheetPlace(content);
    shell::SheetAction action;
    // This computer cannot be removed, and a device without a serial cannot be addressed.
    if (entry.current || entry.serial.empty()) {
        action = {qs(t.close()),
                  [sheetPlace] {
                      if (sheetPlace)
                          shell::closeSheet(sheetPlace);
                  },
                  std::nullopt, true, false};
    } else {
        action = {qs(t.removeDevice()),
                  [self, sheetPlace, device] {
                      if (sheetPlace)
                          shell::closeSheet(sheetPlace);
                      if (self)
                          platform::launch(&self->flow(), self->flow().removeDevice(device));
                  },
                  std::nullopt, false, true};
    }
    platform::launch(this, shell::showTitledSheet(content, this, action,
                                                  deviceIconName(deviceIcon(entry.system)),
                                                  qs(t.deviceDetails())));
}

} // namespace corvalin::account
