#pragma once

#include <QWidget>

#include <QCoroTask>

namespace corvalin::shop {

// Tells a guest that the account lives on this device only and asks to create a real one
// before paying: true for "Create Account Now", false for "Cancel" or a dismissal.
QCoro::Task<bool> askGuestToRegister(QWidget* context);

} // namespace corvalin::shop
