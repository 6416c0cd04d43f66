/*
 * Registers factories that put support, notice and rating screens into a fixed state for
 * rendering. The page factories attach a scripted port to the stage, fill the stage with the page
 * and return nullptr so that the stage itself is rendered; the popup, composer and rating
 * factories return an overlay instead. Each factory pumps the event loop before it returns,
 * because the screens finish their work through queued events.
 */
#include "support_notice_parts.h"

#include "community/notice_support_scripted.h"
#include "community/support_desk.h"
#include "community/ui/notice_composer.h"
#include "community/ui/notice_overlay.h"
#include "community/ui/notice_popup_dialog.h"
#include "community/ui/notices_screen.h"
#include "community/ui/rating_dialog.h"
#include "community/ui/support_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

namespace corvalin::snapshot {
namespace {

using community::ScriptedNoticeSupportPort;

// Lets the pages' first loads and their deferred rebuilds finish.
void settle() {
    QElapsedTimer waited;
    waited.start();
    // Elapsed time alone ends the loop, even if the queue is empty earlier; the 20 ms limit makes
    // a busy queue come back to check the clock.
    while (waited.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The stage owns the port as its Qt parent, so the reference is good for as long as the stage
// lives. Callers change the defaults before they create the page.
ScriptedNoticeSupportPort& portOn(QWidget& stage) {
    auto* port = new ScriptedNoticeSupportPort(&stage);
    port->ticketList = ScriptedNoticeSupportPort::sampleTickets();
    port->noticeList = ScriptedNoticeSupportPort::sampleNotices(6, 2);
    port->unread = 2;
    return *port;
}

// The stage must not have a layout yet, since Qt does not install a second one on the same widget.
template <class Page> Page* fill(QWidget& stage, Page* page) {
    auto* layout = new QVBoxLayout(&stage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    page->show();
    settle();
    return page;
}

// Face 1 switches to the tab at index 1, face 2 opens the first ticket, and any other value leaves
// the page as it starts.
PartFactory supportPart(int face) {
    return [face](QWidget& stage) -> QWidget* {
        portOn(stage);
        auto* page = fill(stage, new community::SupportScreen(&stage));
        if (face == 1)
            page->showTab(1);
        if (face == 2)
            page->desk()->openTicketView(page->desk()->tickets().at(0));
        // The tab switch or ticket opening happens after fill has settled, so its own events need
        // a second wait.
        settle();
        return nullptr;
    };
}

PartFactory noticesPart(int notices, bool admin) {
    return [notices, admin](QWidget& stage) -> QWidget* {
        auto& port = portOn(stage);
        // The second argument and the unread count are capped by the number of notices: 6 gives 2,
        // 3 gives 2, and 0 gives 0 for the empty page.
        port.noticeList = ScriptedNoticeSupportPort::sampleNotices(notices, std::min(notices, 2));
        port.unread = std::min(notices, 2);
        port.admin = admin;
        fill(stage, new community::NoticesScreen(&stage));
        return nullptr;
    };
}

} // namespace

// Nothing is built here; a factory does its work when it is called. A name already in the map gets
// the new factory.
void addSupportNoticeParts(std::map<std::string, PartFactory>& parts) {
    parts["support-list"] = supportPart(0);
    parts["support-form"] = supportPart(1);
    parts["support-thread"] = supportPart(2);
    parts["notices-list"] = noticesPart(6, false);
    parts["notices-empty"] = noticesPart(0, false);
    parts["notices-admin"] = noticesPart(3, true);
    parts["notice-popup"] = [](QWidget& stage) -> QWidget* {
        const Json notices = ScriptedNoticeSupportPort::sampleNotices(3, 3);
        community::openNoticePopup(&stage, Json::array({notices.at(0)}), 2, {});
        settle();
        // The dialog is looked up from the window because the call above is not used for a result;
        // if none is found, the null result means the stage is rendered.
        return stage.window()->findChild<community::OverlayDialog*>();
    };
    parts["notice-composer"] = [](QWidget& stage) -> QWidget* {
        auto* overlay = new community::OverlayDialog(
            community::OverlayDialog::Placement::centredCard, stage.window());
        overlay->setCardLimits(480, 0.9);
        auto* layout = new QVBoxLayout(overlay->panel());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* composer = new community::NoticeComposer(overlay->panel());
        layout->addWidget(composer);
        overlay->openOverlay();
        composer->validate(); // shows the rules' message under both empty fields
        settle();
        return overlay;
    };
    parts["rating-dialog"] = [](QWidget& stage) -> QWidget* {
        // The sheet covers the window, so its port sits on the window.
        auto& port = portOn(*stage.window());
        port.storedStars = 4;
        community::openRatingDialog(&stage);
        settle();
        return stage.window()->findChild<community::OverlayDialog*>();
    };
}

} // namespace corvalin::snapshot
