#pragma once

// The shop's membership section ("shop-membership-section"): for a signed-in user the face of
// the membership, rebuilt whenever the supply changes; for a signed-out user the invitation to
// sign in.

#include "platform/json.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvalin::shop {

class ShopSupply;

struct MembershipActions {
    std::function<void(QWidget* from)> renew;   // expired face
    std::function<void(QWidget* from)> upgrade; // active trial
    std::function<void()> signIn;               // signed-out face
};

// One face for the session state and membership map ("shop-membership-card",
// "shop-membership-empty-state" or "shop-membership-signed-out-state").
QWidget* makeMembershipFace(bool signedIn, const std::optional<Json>& membership,
                            const MembershipActions& actions, QWidget* parent);

class MembershipSection : public QWidget {
public:
    // `supply` none or signed out at build time: the signed-out face, which does not follow.
    MembershipSection(ShopSupply* supply, MembershipActions actions, QWidget* parent = nullptr);

private:
    void rebuild();

    QPointer<ShopSupply> supply_;
    MembershipActions actions_;
    QWidget* face_ = nullptr;
};

} // namespace corvalin::shop
