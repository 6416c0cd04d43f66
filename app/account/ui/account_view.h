#pragma once

// The account page's first view: the header, the avatar in the membership's ring, the card of
// account details with its copy buttons, and the red delete action. It is made again from the
// provider's getters whenever the page refreshes.

#include "account/account_details_rules.h"

#include <QWidget>

#include <functional>

namespace corvalin::account {

struct AccountViewActions {
    std::function<void()> back;
    // The whole text and the message to show after it is on the clipboard.
    std::function<void(const std::string& text, const std::string& message)> copy;
    std::function<void()> deleteAction;
};

// The 100 x 100 avatar: the ring and shadow in the membership's colours, the letter (or the
// person icon of a guest) and the star badge of an active member.
class AccountAvatar : public QWidget {
public:
    AccountAvatar(const AccountDetails& details, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString letter_;
    bool guest_;
    bool active_;
    bool star_;
};

// The whole view for the details, with the page's title.
QWidget* makeAccountView(const AccountDetails& details, const QString& title,
                         const QString& sectionTitle, const QString& deleteLabel,
                         const AccountViewActions& actions, QWidget* parent);

} // namespace corvalin::account
