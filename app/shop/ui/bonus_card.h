#pragma once

#include "platform/json.h"

#include <QWidget>

#include <functional>

namespace corvalin::shop {

// One bonus offer ("bonus-card-<name>"). Signed in: its state (available, claimed, locked) and,
// when available, a tap runs `onTap`. Signed out: the invitation face, every tap runs `onTap`.
QWidget* makeBonusCard(const Json& offer, bool signedIn, std::function<void()> onTap,
                       QWidget* parent);

} // namespace corvalin::shop
