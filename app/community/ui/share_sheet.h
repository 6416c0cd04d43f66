#pragma once

// The share sheet: the user picks a target (the system share, WhatsApp, Telegram) and shares
// an invitation with the referral code and links; a share that counts claims the bonus of the
// offer that opened the sheet. The shop's share-bonus card opens it.

#include "platform/json.h"

#include <QWidget>

#include <vector>

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::community {

class ShareSheetTiles : public QWidget {
public:
    ShareSheetTiles(const texts::AppLocalizations& texts, QWidget* parent = nullptr);

    int selectedTarget() const { return selected_; }
    void select(int target);

private:
    void restyle();

    int selected_ = 0;
    std::vector<QWidget*> tiles_;
    std::vector<QWidget*> checks_;
};

// Opens the sheet over the window of `context` with the bonus offer (its "name" is claimed).
void openShareSheet(QWidget* context, Json offer);

} // namespace corvalin::community
