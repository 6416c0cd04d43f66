#pragma once

// The top block of the profile page: for a signed-in account the membership card (name,
// identity, masked id with copy, badge, registration) beside or above its four quick links;
// for a visitor the sign-in tile, which pulses with the login guide.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QBoxLayout;
class QVariantAnimation;

namespace corvalin::account {

class ProfileServices;

// What the card shows, read from the provider at each build.
struct MembershipCardData {
    QString name;
    QString identityLine;
    QString maskedId;
    std::string fullId;
    std::optional<QString> badgeLabel; // none: a spinner while loading
    QString registrationLine;
    std::size_t deviceCount = 0;
};
MembershipCardData membershipCardData(const ProfileServices& services, const QObject* place);

struct ProfileNavigation {
    std::function<void(std::string_view route)> open; // the router's push
    std::function<void(const std::string& fullId)> copyId;
};

// The card ("profile-membership-card") and the quick links; side by side from 760 wide.
QWidget* makeMembershipArea(const MembershipCardData& data, const ProfileNavigation& navigation,
                            QWidget* parent);

// The four quick links of a visitor, in one row under the `accountInformation` heading.
QWidget* makeSignedOutLinks(const ProfileNavigation& navigation, QWidget* parent);

// The badge: the label in capitals on the gradient of its status.
class MembershipBadge : public QWidget {
public:
    MembershipBadge(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
};

// The visitor's tile ("profile-sign-in-tile"): avatar, `guest`, the sign-in hint, a chevron.
// With the guide on, a ring of short arcs turns around the avatar and a glow swells and fades
// around the tile (1200 ms each way); a tap stops the guide and runs onTap.
class GuestTile : public QWidget {
public:
    GuestTile(bool showLoginGuide, std::function<void()> onTap, QWidget* parent = nullptr);
    bool guideRunning() const { return guideRunning_; }
    void setGuide(bool on);
    // The guide's value 0..1 (1 while animations are off, so a still frame shows it).
    double guideValue() const { return guideValue_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
    bool guideRunning_ = false;
    double guideValue_ = 0;
    QVariantAnimation* guide_ = nullptr;
    QWidget* avatar_ = nullptr;
};

} // namespace corvalin::account
