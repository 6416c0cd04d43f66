#include "community/ui/support_screen.h"

#include "community/notice_support_port.h"
#include "community/support_desk.h"
#include "community/ui/support_thread_view.h"
#include "community/ui/support_ticket_form.h"
#include "community/ui/support_ticket_list.h"
#include "platform/coroutines.h"
#include "platform/shown_text.h"
#include "platform/timers.h"
#include "shell/responsive_metrics.h"
#include "shell/tap_debouncer.h"
#include "shell/ui/buttons.h"
#include "shell/ui/elided_label.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/route_pops.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalin::community {
namespace {

using shell::scaleLength;
using shop::px;
using shop::qs;

platform::Timers* gTimers = nullptr;

platform::Timers& supportTimers() {
    return gTimers != nullptr ? *gTimers : platform::systemTimers();
}

} // namespace

void SupportScreen::setTimers(platform::Timers* timers) {
    gTimers = timers;
}

SupportScreen::SupportScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("support-screen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

SupportScreen::~SupportScreen() {
    // The open ticket's refresh ends with the page.
    if (desk_ != nullptr)
        desk_->stopAutoRefresh();
}

void SupportScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (built_)
        return;
    build();
    platform::launch(desk_, desk_->loadTickets());
}

void SupportScreen::build() {
    built_ = true;
    shell::updateResponsiveMetrics(this);
    const auto& t = shop::shopTexts(this);
    NoticeSupportPort* port = findNoticeSupportPort(this, ownedPort_);
    desk_ = new SupportDesk(port, t, supportTimers(), this, this);
    connect(desk_, &SupportDesk::changed, this, &SupportScreen::scheduleRefresh);

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    const int pad = px(scaleLength(16));
    column->setContentsMargins(pad, pad, pad, 0);
    column->setSpacing(px(scaleLength(12)));

    // The header row.
    auto* header = new QHBoxLayout();
    header->setSpacing(px(scaleLength(12)));
    auto* back = new shell::RoundBackButton([this] { onBack(); }, body);
    back->setObjectName(QStringLiteral("support-back-button"));
    back_ = back;
    header->addWidget(back);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(px(scaleLength(2)));
    title_ = shop::plainLabel(qs(t.assistance()), body, 20, 700);
    title_->setObjectName(QStringLiteral("support-title"));
    titles->addWidget(title_);
    subjectLine_ = new shell::ElidedLabel(body);
    subjectLine_->setObjectName(QStringLiteral("support-subject-line"));
    subjectLine_->setPixelSize(shell::scaleFontSize(12));
    subjectLine_->setMuted(true);
    subjectLine_->hide();
    titles->addWidget(subjectLine_);
    header->addLayout(titles, 1);
    auto* reload = new QToolButton(body);
    reload->setObjectName(QStringLiteral("support-refresh-button"));
    reload->setToolTip(qs(t.refresh()));
    reload->setAutoRaise(true);
    reload->setCursor(Qt::PointingHandCursor);
    reload->setFont(shell::materialIconFont(shell::scaleIconSize(24)));
    reload->setText(QStringLiteral("refresh"));
    connect(reload, &QToolButton::clicked, this, [this] { onRefreshButton(); });
    refreshButton_ = reload;
    header->addWidget(reload);
    auto* spinner = new shell::LoadingSpinner(20, std::nullopt, 2, body);
    spinner->setObjectName(QStringLiteral("support-refresh-spinner"));
    spinner->setFixedSize(px(scaleLength(40)), px(scaleLength(40)));
    spinner->hide();
    refreshSpinner_ = spinner;
    header->addWidget(spinner);
    column->addLayout(header);

    // The two faces: the tabs, or an open ticket.
    faces_ = new QStackedWidget(body);
    auto* tabsFace = new QWidget(faces_);
    auto* tabsColumn = new QVBoxLayout(tabsFace);
    tabsColumn->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabBar(tabsFace);
    tabs_->setObjectName(QStringLiteral("support-tab-bar"));
    tabs_->addTab(qs(t.myTickets()));
    tabs_->addTab(qs(t.newTicket()));
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabsColumn->addWidget(tabs_);
    tabPages_ = new QStackedWidget(tabsFace);
    list_ = new SupportTicketList(
        *desk_, [this] { showTab(1); }, tabPages_);
    form_ = new SupportTicketForm(*desk_, tabPages_);
    tabPages_->addWidget(list_);
    tabPages_->addWidget(form_);
    tabsColumn->addWidget(tabPages_, 1);
    connect(tabs_, &QTabBar::currentChanged, this, &SupportScreen::slideToTab);
    faces_->addWidget(tabsFace);
    thread_ = new SupportThreadView(*desk_, faces_);
    faces_->addWidget(thread_);
    column->addWidget(faces_, 1);

    connect(desk_, &SupportDesk::tabRequested, this, &SupportScreen::showTab);
    connect(desk_, &SupportDesk::formSubmitted, form_, &SupportTicketForm::clearFields);
    connect(desk_, &SupportDesk::replySent, thread_, &SupportThreadView::clearReply);
    connect(desk_, &SupportDesk::threadScrollRequested, thread_, &SupportThreadView::scrollToEnd);

    auto* frame = new shell::PageFrame(body, std::nullopt, this);
    frame->setObjectName(QStringLiteral("support-page"));
    layout()->addWidget(frame);
    // The body fades in once, over 500 ms.
    auto* fade = new QGraphicsOpacityEffect(body);
    body->setGraphicsEffect(fade);
    auto* animation = new QPropertyAnimation(fade, "opacity", body);
    animation->setDuration(shell::animationsEnabled() ? 500 : 0);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QPropertyAnimation::finished, body,
            [body] { body->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    refresh();
}

void SupportScreen::showTab(int index) {
    if (tabs_ != nullptr)
        tabs_->setCurrentIndex(index);
}

void SupportScreen::slideToTab(int index) {
    const int from = tabPages_->currentIndex();
    tabPages_->setCurrentIndex(index);
    if (!shell::animationsEnabled() || from < 0 || from == index)
        return;
    // The second tab lies after the first: it comes in from the end side and goes back out
    // towards it, mirrored in right-to-left languages.
    int side = index > from ? 1 : -1;
    if (layoutDirection() == Qt::RightToLeft)
        side = -side;
    QWidget* page = tabPages_->currentWidget();
    auto* slide = new QPropertyAnimation(page, "pos", page);
    slide->setDuration(300);
    slide->setStartValue(QPoint(side * tabPages_->width(), 0));
    slide->setEndValue(QPoint(0, 0));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void SupportScreen::scheduleRefresh() {
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refresh();
    });
}

void SupportScreen::refresh() {
    const auto& t = shop::shopTexts(this);
    const auto& open = desk_->openTicket();
    if (open) {
        const auto id = open->find("id");
        title_->setText(
            QStringLiteral("#") +
            (id != open->end()
                 ? platform::shownOutsideText(id->is_string() ? id->get<std::string>() : id->dump())
                 : QString()));
        const auto subject = open->find("subject");
        const QString subjectText = subject != open->end() && subject->is_string()
                                        ? platform::shownOutsideText(subject->get<std::string>())
                                        : QString();
        subjectLine_->setText(subjectText);
        subjectLine_->setToolTip(subjectText);
        subjectLine_->setVisible(!subjectText.isEmpty());
        faces_->setCurrentIndex(1);
    } else {
        title_->setText(qs(t.assistance()));
        subjectLine_->hide();
        faces_->setCurrentIndex(0);
    }
    refreshButton_->setVisible(!desk_->refreshing());
    refreshSpinner_->setVisible(desk_->refreshing());
    list_->refresh();
    form_->refresh();
    thread_->refresh();
}

void SupportScreen::onBack() {
    // The back button gives its own haptic feedback.
    if (desk_ != nullptr && desk_->openTicket()) {
        // Back to the tabs, on the tab that was showing.
        desk_->closeTicketView();
        return;
    }
    shell::popRoute(this);
}

void SupportScreen::onRefreshButton() {
    if (desk_ == nullptr || desk_->refreshing())
        return;
    if (desk_->openTicket())
        platform::launch(desk_, desk_->refreshOpenTicket(true));
    else
        platform::launch(desk_, desk_->loadTickets());
}

} // namespace corvalin::community
