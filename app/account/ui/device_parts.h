#pragma once

// The devices page's parts: the summary card (count against the limit), the device card and
// the content of the device's detail sheet.

#include "account/device_rules.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::account {

// The Material icon of a device icon kind.
QString deviceIconName(DeviceIcon icon);

// "3 / 10" over `totalDevices`, beside a phone icon, on the primary colour's soft gradient.
QWidget* makeDeviceSummaryCard(std::size_t count, std::int64_t limit,
                               const texts::AppLocalizations& t, QWidget* parent);

// A tappable card: the icon, the name with the `current` badge, the platform label, a divider
// and the platform label again with a chevron; this computer's card has a primary border.
QWidget* makeDeviceCard(const DeviceEntry& device, const texts::AppLocalizations& t,
                        std::function<void()> onTap, QWidget* parent);

// The sheet's content: the device information (name, system, masked serial with its copy
// button) and the two times as the service wrote them.
// `place`: where the sheet opens (its theme).
QWidget* makeDeviceDetails(const DeviceEntry& device, const texts::AppLocalizations& t,
                           std::function<void()> onCopy, const QWidget* place);

} // namespace corvalin::account
