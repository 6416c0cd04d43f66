#include "shop/ui/checkout_sheet.h"

#include "api/api_provider.h"
#include "platform/coroutines.h"
#include "platform/haptics.h"
#include "platform/settings.h"
#include "shell/app_providers.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/titled_sheet.h"
#include "shop/card_token_client.h"
#include "shop/checkout_service.h"
#include "shop/product_helper.h"
#include "shop/ui/checkout_bodies.h"
#include "shop/ui/checkout_card_form.h"
#include "shop/ui/checkout_method_list.h"
#include "shop/ui/face_stack.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_sheets.h"
#include "shop/ui/shop_texts.h"
#include "texts/localization_scope.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace corvalin::shop {

namespace {

std::string_view titleFor(const texts::AppLocalizations& texts, PaymentState state) {
    switch (state) {
    case PaymentState::selectMethod:
        return texts.selectPaymentMethod();
    case PaymentState::processing:
        return texts.processing();
    case PaymentState::cardInput:
        return texts.enterCardDetails();
    case PaymentState::qrCode:
        return texts.scanToPay();
    case PaymentState::redirecting:
        return texts.redirecting();
    case PaymentState::polling:
        return texts.confirmingPayment();
    case PaymentState::success:
        return texts.paymentSuccessful();
    case PaymentState::error:
        return texts.paymentFailed();
    }
    return {};
}

QString stateKey(PaymentState state) {
    const std::string text = paymentStateText(state); // "_PaymentState.<name>"
    return QString::fromStdString("checkout-body-" + text.substr(text.find('.') + 1));
}

// Tells the user that the service does not take this method yet.
QCoro::Task<> showMethodRejectedDialog(QPointer<QWidget> context) {
    if (!context)
        co_return;
    const auto& texts = shopTexts(context);
    auto* message = plainLabel(qs(texts.paymentMethodNotAvailableYet()), nullptr, 15);
    message->setObjectName("checkout-method-rejected");
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setContentsMargins(px(shell::scaleLength(24)), px(shell::scaleLength(16)),
                                px(shell::scaleLength(24)), px(shell::scaleLength(16)));
    QPointer<QWidget> inside(message);
    shell::SheetAction ok{QStringLiteral("OK"),
                          [inside] {
                              if (inside)
                                  shell::closeSheet(inside);
                          },
                          std::nullopt, true, false};
    auto shown = shell::showTitledSheet(message, context, ok, QStringLiteral("schedule"),
                                        qs(texts.comingSoonTitle()));
    co_await std::move(shown);
}

// A part filled with the sheet's surface before it paints (the stack of faces, the title).
// Being opaque, a change inside it repaints it alone, not the sheet, the window's scrim and
// the window beneath them.
template <typename Base> class OnSurface : public Base {
public:
    explicit OnSurface(QWidget* parent) : Base(parent) {
        this->setAttribute(Qt::WA_OpaquePaintEvent);
        shell::followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter(this).fillRect(event->rect(), shell::themeOf(this).colors().surface);
        Base::paintEvent(event);
    }
};

} // namespace

CheckoutPanel::CheckoutPanel(CheckoutOptions options, CheckoutEnvironment environment,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName("checkout-sheet");
    shell::updateResponsiveMetrics(parent != nullptr ? parent : this);
    QPointer<QWidget> self(this);
    if (!environment.texts) {
        environment.texts = [self]() -> const texts::AppLocalizations& { return shopTexts(self); };
    }
    controller_ = std::make_unique<CheckoutController>(std::move(options), std::move(environment));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, px(shell::scaleLength(28)), 0, 0);
    column->setSpacing(0);
    const int side = px(shell::scaleLength(24));
    auto* header = new QVBoxLayout();
    header->setContentsMargins(side, 0, side, px(shell::scaleLength(12)));
    header->setSpacing(px(shell::scaleLength(6)));
    title_ = asPlainLabel(new OnSurface<QLabel>(this), {}, 22, 600);
    title_->setObjectName("checkout-title");
    header->addWidget(title_);
    auto* amountRow = new QHBoxLayout();
    amountRow->setSpacing(px(shell::scaleLength(6)));
    amountLabel_ = plainLabel({}, this, 14);
    amountRow->addWidget(amountLabel_);
    amount_ = plainLabel(
        QString::fromStdString(ProductHelper::formatPrice(controller_->options().amount)), this, 15,
        700);
    amount_->setObjectName("checkout-amount");
    QPalette primary = amount_->palette();
    primary.setColor(QPalette::WindowText, shell::themeOf(this).colors().primary);
    amount_->setPalette(primary);
    amountRow->addWidget(amount_);
    amountRow->addStretch(1);
    header->addLayout(amountRow);
    column->addLayout(header);

    // The bodies are made when their state is first reached: opening the sheet builds only
    // the header, the waiting face and the action bar.
    bodies_ = new OnSurface<FaceStack>(this);
    bodies_->setObjectName("checkout-faces");
    column->addWidget(bodies_, 1);

    bar_ = new QWidget(this);
    auto* bar = new QHBoxLayout(bar_);
    bar->setContentsMargins(side, px(shell::scaleLength(12)), side, px(shell::scaleLength(16)));
    bar->setSpacing(px(shell::scaleLength(12)));
    left_ = new ShopButton(
        {}, {}, ShopButton::Style::outlined, nullptr,
        [this] { platform::launch(this, controller_->closeCheckout()); }, bar_);
    const ColourOf surface = [](const shell::ThemeColors& c) { return c.surface; };
    left_->setBackdrop(surface);
    left_->setObjectName("checkout-cancel");
    left_->setDesignHeight(52);
    auto* spinnerHolder = new QVBoxLayout(left_);
    spinnerHolder->setContentsMargins(0, 0, 0, 0);
    closingSpinner_ = new shell::LoadingSpinner(18, std::nullopt, 2, left_);
    closingSpinner_->setObjectName("checkout-closing");
    spinnerHolder->addWidget(closingSpinner_, 0, Qt::AlignCenter);
    bar->addWidget(left_, 1);
    right_ = new ShopButton(
        {}, {}, ShopButton::Style::filled, nullptr, [this] { pressRight(); }, bar_);
    right_->setBackdrop(surface);
    right_->setObjectName("checkout-action");
    right_->setDesignHeight(52);
    right_->setFontSize(16);
    bar->addWidget(right_, 2);
    column->addWidget(bar_);

    connect(controller_.get(), &CheckoutController::changed, this, [this] { refresh(); });
    refresh();
}

CheckoutPanel::~CheckoutPanel() {
    // Later answers find the checkout detached and change nothing.
    controller_->detach();
}

void CheckoutPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh(); // the header and buttons in the language of the place it is shown in
}

void CheckoutPanel::start() {
    // The order request goes out first; the waiting face is built and drawn while it is on
    // its way.
    controller_->open();
    started_ = true;
    refresh();
}

QWidget* CheckoutPanel::pageFor(PaymentState state) {
    // Processing, redirecting and polling share the waiting face.
    if (state == PaymentState::redirecting || state == PaymentState::polling)
        state = PaymentState::processing;
    if (auto found = pages_.find(state); found != pages_.end())
        return found->second.widget;
    // The face is made inside the sheet: a part finds its language table through the widgets
    // above it, so a face made apart would speak English.
    const int side = px(shell::scaleLength(24));
    auto* padded = new QWidget(bodies_);
    auto* layout = new QVBoxLayout(padded);
    layout->setContentsMargins(side, px(shell::scaleLength(8)), side, side);
    Page made;
    QWidget* body = nullptr;
    switch (state) {
    case PaymentState::selectMethod: {
        auto* methods = new MethodListBody(*controller_, padded);
        made.refresh = [methods] { methods->refresh(); };
        body = methods;
        break;
    }
    case PaymentState::cardInput:
        cardForm_ = new CardForm(*controller_, padded);
        made.refresh = [form = cardForm_] { form->refresh(); };
        body = cardForm_;
        break;
    case PaymentState::qrCode: {
        auto* qr = new QrBody(*controller_, padded);
        made.refresh = [qr] { qr->refresh(); };
        body = qr;
        break;
    }
    case PaymentState::success:
    case PaymentState::error: {
        auto* result = new ResultBody(*controller_, state == PaymentState::success, padded);
        made.refresh = [result] { result->refresh(); };
        body = result;
        break;
    }
    default: {
        auto* progress = new ProgressBody(*controller_, padded);
        made.refresh = [progress] { progress->refresh(); };
        body = progress;
        break;
    }
    }
    layout->addWidget(body);
    made.widget = scrollingSheetContent(padded);
    made.widget->setObjectName(stateKey(state));
    // The bodies sit on the sheet's own surface (a palette, not a style sheet: restyling the
    // whole face on every opening costs more than the requests behind it).
    QPalette clear = made.widget->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    made.widget->setPalette(clear);
    bodies_->addFace(made.widget);
    return pages_.emplace(state, std::move(made)).first->second.widget;
}

void CheckoutPanel::showBody() {
    bodyPending_ = false;
    QWidget* page = pageFor(controller_->state());
    bodies_->setCurrentFace(page);
    // Only the face on show follows the state; another one catches up when shown.
    for (const auto& [kind, made] : pages_) {
        if (made.widget == page && made.refresh)
            made.refresh();
    }
    // A widget shown for the first time (a face, the method tiles) asks for its repaint in an
    // event of its own; taken now, the repaint joins this state's frame instead of drawing the
    // face a second time right after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    // While a request is on its way the face its answer usually leads to is made ahead, after
    // this frame: the method list while the order is created (only its tiles wait for the
    // answer), the QR face while a payment is sent (only its code waits).
    if (controller_->state() == PaymentState::processing) {
        const PaymentState next =
            controller_->hasSelectedMethod() ? PaymentState::qrCode : PaymentState::selectMethod;
        if (!pages_.contains(next)) {
            QMetaObject::invokeMethod(
                this,
                [this, next] {
                    if (controller_->state() == PaymentState::processing)
                        pageFor(next);
                },
                Qt::QueuedConnection);
        }
    }
}

void CheckoutPanel::pressRight() {
    switch (controller_->state()) {
    case PaymentState::selectMethod:
        if (!controller_->hasSelectedMethod())
            return;
        platform::playHaptic(platform::HapticFeedback::mediumImpact);
        platform::launch(this, controller_->createPayment());
        return;
    case PaymentState::cardInput:
        if (cardForm_ == nullptr || !controller_->cardComplete())
            return;
        platform::playHaptic(platform::HapticFeedback::mediumImpact);
        platform::launch(this, controller_->submitCard(cardForm_->takeCard()));
        return;
    case PaymentState::error:
        if (controller_->isClosing())
            return;
        platform::launch(this, controller_->restartCheckout());
        return;
    default:
        return;
    }
}

void CheckoutPanel::refresh() {
    const auto& texts = shopTexts(this);
    const PaymentState state = controller_->state();
    title_->setText(qs(titleFor(texts, state)));
    // Set here rather than when the sheet is made: only once it is placed does it find the
    // language table above it.
    amountLabel_->setText(qs(texts.amount()) + ":");
    // The body follows on the next turn of the event loop, so states passed within one turn
    // (an answer handled and the next request sent) never build or lay out their faces.
    if (started_ && !bodyPending_) {
        bodyPending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { showBody(); }, Qt::QueuedConnection);
    }

    const bool closing = controller_->isClosing();
    left_->setText(closing ? QString()
                           : qs(state == PaymentState::error ? texts.close() : texts.cancel()));
    closingSpinner_->setVisible(closing);
    left_->setEnabled(!closing && state != PaymentState::success);

    QString label;
    bool enabled = false;
    switch (state) {
    case PaymentState::selectMethod:
        label = qs(texts.continue_());
        enabled = controller_->hasSelectedMethod();
        break;
    case PaymentState::cardInput:
        label = qs(texts.payNow());
        enabled = controller_->cardComplete();
        break;
    case PaymentState::error:
        label = qs(texts.tryAgain());
        enabled = !closing;
        break;
    case PaymentState::qrCode:
    case PaymentState::redirecting:
    case PaymentState::polling:
        label = QString::fromStdString(texts.pleaseWaitSeconds(controller_->secondsToNextCheck()));
        break;
    case PaymentState::processing:
    case PaymentState::success:
        label = qs(texts.pleaseWait());
        break;
    }
    right_->setText(label);
    right_->setEnabled(enabled);
}

void CheckoutPanel::paintEvent(QPaintEvent* event) {
    const auto& colors = shell::themeOf(this).colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only the band of the rounded corners needs a path; below it the surface is a plain
    // rectangle, which fills at a fraction of a path's cost on every frame.
    const double r = shell::scaleLength(24);
    const int band = static_cast<int>(std::ceil(r));
    if (event->rect().top() < band) {
        p.fillPath(
            shell::roundedPath(QRectF(0, 0, width(), band + r), shell::CornerRadii{r, r, 0, 0}),
            colors.surface);
    }
    p.fillRect(QRect(0, band, width(), height() - band).intersected(event->rect()), colors.surface);
    // The drag handle, then the hairline over the action bar.
    const QSizeF handle(shell::scaleLength(40), shell::scaleLength(4));
    p.setPen(Qt::NoPen);
    p.setBrush(colors.divider);
    p.drawRoundedRect(
        QRectF(QPointF((width() - handle.width()) / 2, shell::scaleLength(12)), handle),
        handle.height() / 2, handle.height() / 2);
    p.fillRect(QRect(0, bar_->y(), width(), 1), colors.divider);
}

CheckoutEnvironment appCheckoutEnvironment(QWidget* context) {
    CheckoutEnvironment environment;
    environment.service =
        std::make_shared<ProviderCheckoutService>(shell::findApiProvider(context));
    environment.cards = std::make_shared<HttpCardTokenClient>(cardTokenTransportFactory());
    environment.timers = &platform::systemTimers();
    const auto& settings = platform::appSettings();
    environment.cardTokenUrl = settings.cardTokenUrl;
    environment.fallbackPublishableKey = settings.cardProviderKey;
    environment.fixedPromoCode = settings.promoCode.value_or("");
    environment.isPhone = false; // a desktop shows every redirect as a QR code
    return environment;
}

CheckoutEnvironmentFactory& checkoutEnvironmentFactory() {
    static CheckoutEnvironmentFactory factory = appCheckoutEnvironment;
    return factory;
}

QCoro::Task<std::optional<Json>> openCheckoutSheet(QWidget* context, CheckoutOptions options) {
    QPointer<QWidget> place(context);
    if (context == nullptr || context->window() == nullptr)
        co_return std::nullopt;
    auto* panel = new CheckoutPanel(std::move(options), checkoutEnvironmentFactory()(context));
    QPointer<CheckoutPanel> sheet(panel);
    CheckoutController& controller = panel->controller();
    controller.onCloseRequested = [sheet](std::optional<Json> result) {
        if (sheet)
            closeSheetWith(sheet,
                           result ? QVariant(QString::fromStdString(result->dump())) : QVariant());
    };
    controller.onMethodRejected = [place] {
        if (place)
            platform::launch(place, showMethodRejectedDialog(place));
    };
    controller.onErrorMessage = [sheet](const std::string& text) {
        if (sheet)
            shell::showErrorMessage(sheet, text);
    };
    // A tap outside or Escape runs the close, which cancels the pending order first.
    auto dismiss = [sheet] {
        if (sheet)
            platform::launch(sheet, sheet->controller().closeCheckout());
    };
    panel->start();
    auto shown = shell::showModalSheet(panel, context, 0.8, dismiss);
    const QVariant result = co_await std::move(shown);
    if (!result.isValid())
        co_return std::nullopt;
    Json parsed = readJson(result.toString().toStdString());
    if (parsed.is_discarded())
        co_return std::nullopt;
    co_return parsed;
}

} // namespace corvalin::shop
