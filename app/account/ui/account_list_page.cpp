/*
 * Drives a list page whose subclass supplies the top part and either rows or one state widget. The
 * first show binds to the port, fills the page and, a frame later, starts the load; changes of
 * port data, theme and language then arrive as scheduled refreshes. A refresh rebuilds the top,
 * asks buildBody() what to show and gives the lazy list its item count, and the list calls
 * makeRow() for the widgets. state_ and stateMode_ carry the choice from refresh() to makeRow(),
 * so they must be set before the count.
 */
#include "account/ui/account_list_page.h"

#include "account/ui/account_pages_parts.h"
#include "account/ui/profile_ui_helpers.h"
#include "account/ui/queued_refresh.h"
#include "platform/coroutines.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/app_root.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/pull_to_refresh.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/scroll_lists.h"
#include "shell/ui/theme.h"
#include "texts/app_localizations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvalin::account {

using shell::scaleLength;

namespace {

constexpr int kListEntranceMs = 1200;
constexpr double kListPageMaxWidth = 760;

} // namespace

AccountListPage::AccountListPage(AccountListsFlow::List list, std::optional<AccountEnvironment> env,
                                 const char* key, QWidget* parent)
    : QWidget(parent), key_(key) {
    setObjectName(QString::fromLatin1(key));
    shell::updateResponsiveMetrics(this);
    // The flow gets a lookup instead of a port, because the page may not yet have the parent under
    // which its port is found.
    flow_ = new AccountListsFlow(
        list, env ? *env : AccountEnvironment::forPlace(this), hooks_,
        [this]() -> AccountListsPort* { return findAccountListsPort(this); }, this);
    entrance_ = new StaggeredEntrance(kListEntranceMs, this);

    // The page's column: centred, at most 760 wide, 28 from the sides on a wide window.
    auto* body = new QWidget;
    auto* centring = new QHBoxLayout(body);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget(body);
    inner->setMaximumWidth(px(scaleLength(kListPageMaxWidth)));
    column_ = new QVBoxLayout(inner);
    column_->setSpacing(px(scaleLength(12)));
    centring->addStretch(1);
    // Stretch 100 against 1 on each side gives the column nearly the whole width until it reaches
    // its maximum. At scale 1, a width of 408 splits into 4, 400 and 4, while 1000 leaves 760 in
    // the middle and 120 on each side.
    centring->addWidget(inner, 100);
    centring->addStretch(1);
    top_ = new QWidget(inner);
    topColumn_ = new QVBoxLayout(top_);
    topColumn_->setContentsMargins(0, 0, 0, 0);
    topColumn_->setSpacing(px(scaleLength(16)));
    column_->addWidget(top_);
    list_ = new shell::LazyList([this](int index, QWidget* at) { return makeRow(index, at); }, 0,
                                QMargins(0, 0, 0, px(scaleLength(24))));
    list_->setObjectName(QString::fromLatin1(key) + QStringLiteral("-list"));
    pull_ = new shell::PullToRefresh(
        list_, [this] { return flow_->refresh(); }, QStringLiteral("assets/logo.png"),
        shell::PullToRefresh::Indicator::logo, inner);
    column_->addWidget(pull_, 1);
    // The viewport also changes height when just the top part grows or shrinks, which no resize of
    // the page itself reports.
    list_->viewport()->installEventFilter(this);
    frame_ = new shell::PageFrame(body, std::nullopt, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

bool AccountListPage::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        if (!shown_) {
            shown_ = true;
            bind();
            refresh();
            QPointer<AccountListPage> self(this);
            shell::runAfterNextFrame(this, [self] {
                if (self)
                    self->firstFrame();
            });
        }
        break;
    case QEvent::ParentChange:
        // Before the first show there is nothing to rebind; the Show branch does the first
        // binding.
        if (shown_)
            bind();
        break;
    case QEvent::LanguageChange:
        scheduleRefresh();
        break;
    case QEvent::Resize: {
        // Comes first, since scaleLength() below works from these metrics. The column's bottom
        // margin is 0 because the list brings its own of 24.
        shell::updateResponsiveMetrics(this);
        const int side = px(scaleLength(width() >= 760 ? 28 : 16));
        column_->setContentsMargins(side, px(scaleLength(16)), side, 0);
        break;
    }
    default:
        break;
    }
    return handled;
}

bool AccountListPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize)
        fitState();
    return QWidget::eventFilter(watched, event);
}

// Takes off the list's bottom margin, so the state and the margin together just fill the viewport:
// at scale 1, a height of 600 gives 576. The lower bound covers a viewport that has no height yet.
void AccountListPage::fitState() {
    if (state_ != nullptr)
        state_->setMinimumHeight(std::max(0, list_->viewport()->height() - px(scaleLength(24))));
}

void AccountListPage::bind() {
    AccountListsPort* port = flow_->port();
    if (port != boundPort_.data()) {
        disconnect(portConnection_);
        boundPort_ = port;
        if (port != nullptr)
            portConnection_ =
                connect(port, &AccountListsPort::changed, this, &AccountListPage::scheduleRefresh);
    }
    if (!themeConnection_) {
        if (shell::Theme* theme = shell::findTheme(this))
            themeConnection_ =
                connect(theme, &shell::Theme::changed, this, &AccountListPage::scheduleRefresh);
    }
}

QWidget* AccountListPage::makeHeader(const QString& title, const AccountListsPort& port) {
    // The key needs a hyphen, as the text before it names the header's parts: "orders-page" would
    // give "orders". That prefix is a temporary which dies after the call, so its pointer must not
    // be kept.
    QPointer<AccountListPage> self(this);
    return makeListPageHeader(
        title, port.isLoading(), qs(texts().refresh()),
        [self] {
            if (self)
                self->flow_->leave();
        },
        [self] {
            if (self)
                platform::launch(self->flow_, self->flow_->refresh());
        },
        this, key_.left(key_.indexOf('-')).constData());
}

QWidget* AccountListPage::makeErrorState(const std::string& error) {
    QPointer<AccountListPage> self(this);
    return makeListErrorState(
        qs(texts().somethingWentWrong()), QString::fromStdString(error), qs(texts().retry()),
        [self] {
            if (self)
                self->flow_->retry();
        },
        this, (key_.left(key_.indexOf('-')) + "-error").constData());
}

void AccountListPage::firstFrame() {
    flow_->firstFrameLoad();
    entrance_->start();
}

void AccountListPage::scheduleRefresh() {
    queuedRefresh_.schedule();
}

void AccountListPage::refresh() {
    shell::updateResponsiveMetrics(this);
    AccountListsPort* port = flow_->port();
    // The builders below take the port by reference, so without one the refresh ends here. The
    // notice is made once and later refreshes leave it up.
    if (port == nullptr) {
        if (unavailable_ == nullptr) {
            frame_->hide();
            unavailable_ = makeServiceUnavailable(qs(texts().serviceUnavailable()), this,
                                                  (key_ + "-service-unavailable").constData());
            layout()->addWidget(unavailable_);
        }
        return;
    }
    // Deleting the layout item does not delete its widget, so each is hidden at once and released
    // later. buildTop() should add widgets directly: those inside a nested layout would be left
    // behind.
    while (QLayoutItem* item = topColumn_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    buildTop(*port, topColumn_);
    // The list may already have deleted the state together with its holder row; the QPointer is
    // then null.
    if (state_) {
        state_->deleteLater();
        state_ = nullptr;
    }
    const Body body = buildBody(*port);
    state_ = body.state;
    // Kept apart from state_, which turns null when the list drops the row, while makeRow() must
    // still know that the one item is a state.
    stateMode_ = state_ != nullptr;
    if (state_ != nullptr) {
        state_->hide();
        fitState();
    }
    // Last, because the list may now ask makeRow() for widgets. Three rows give 3; a state gives 1
    // whatever body.rows says.
    list_->setItemCount(stateMode_ ? 1 : body.rows);
}

QWidget* AccountListPage::makeRow(int index, QWidget* parent) {
    if (stateMode_) {
        if (state_ == nullptr) {
            // The list dropped the row that held it: make the state again.
            if (AccountListsPort* port = flow_->port())
                state_ = buildBody(*port).state;
            // The port may be gone, or its data may call for rows by now; an empty widget fills
            // the place.
            if (state_ == nullptr)
                return new QWidget(parent);
            fitState();
        }
        // The list deletes its rows when rebuilt: hand it a holder around the state.
        auto* holder = new QWidget(parent);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        state_->setParent(holder);
        state_->show();
        column->addWidget(state_);
        return holder;
    }
    QWidget* row = buildRow(index, parent);
    entrance_->attach(row, index);
    return row;
}

} // namespace corvalin::account
