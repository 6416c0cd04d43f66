#pragma once

// What the profile page's actions open: the logout question, a legal document in a sheet and
// the rating entry's dialog.

#include "account/profile_rules.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace corvalin::account {

// The modal logout question over the window ("logout-dialog"): the guest or member text,
// "logout-cancel-button" and the red "logout-confirm-button". A tap on the barrier, Escape or
// cancel closes it; the confirm button runs onConfirm (which closes it when it goes ahead).
class LogoutDialog : public QWidget {
public:
    LogoutDialog(bool guest, std::function<void()> onConfirm, QWidget* window);
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QWidget* window_;
    QWidget* card_ = nullptr;
};

// The colour of the logout entry and dialog: #F44336 at 80 %.
QColor logoutRed();

// A titled sheet with the document's text as one plain paragraph ("legal-document-text").
QCoro::Task<> showLegalTextSheet(QWidget* context, QString title, QString icon, QString text);

// The legal document's sheet, the one way the app shows terms of use and privacy policy (the
// profile's entries, the registration's consent links): the service's document, else the
// cached one, found from the services and the store above `context` (either may be none);
// `serviceUnavailable` when neither has its text.
void showLegalDocument(QWidget* context, LegalDocument document);

// The rating entry's sheet (the stars of the community area).
void openRatingDialog(QWidget* context);

} // namespace corvalin::account
