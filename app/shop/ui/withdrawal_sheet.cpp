/*
 * Runs a withdrawal from the first check to the final message. startWithdrawal waits for the
 * preliminary checks, builds a WithdrawalForm and gives it a submit action bound to
 * submitWithdrawal. The form keeps two copies of the user's text, the live inputs in fields_ and
 * the stored entries_; collect() copies the first into the second, and buildForm() recreates the
 * inputs from the second, so collect() has to run before a rebuild. Submitting validates the
 * stored entries, marks the form busy and waits for the action. Code after a co_await checks a
 * QPointer first, because the page or the sheet may be gone by then.
 */
#include "shop/ui/withdrawal_sheet.h"

#include "platform/coroutines.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/buttons.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/titled_sheet.h"
#include "shop/product_helper.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"
#include "shop/ui/withdrawal_parts.h"
#include "shop/wallet_flow.h"
#include "shop/wallet_supply.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>

namespace corvalin::shop {
namespace {

using shell::ThemeColors;
using shell::withOpacity;

// The fields as the form names them in its element keys.
const char* fieldKey(WithdrawalField field) {
    // The postcode case leaves the switch so that the function ends in a return; a value outside
    // the listed cases would get the postcode key too.
    switch (field) {
    case WithdrawalField::name:
        return "withdrawal-field-name";
    case WithdrawalField::bank1:
        return "withdrawal-field-bank1";
    case WithdrawalField::bank2:
        return "withdrawal-field-bank2";
    case WithdrawalField::bank3:
        return "withdrawal-field-bank3";
    case WithdrawalField::address:
        return "withdrawal-field-address";
    case WithdrawalField::city:
        return "withdrawal-field-city";
    case WithdrawalField::region:
        return "withdrawal-field-region";
    case WithdrawalField::postcode:
        break;
    }
    return "withdrawal-field-postcode";
}

constexpr WithdrawalField kAllFields[] = {WithdrawalField::name,    WithdrawalField::bank1,
                                          WithdrawalField::bank2,   WithdrawalField::bank3,
                                          WithdrawalField::address, WithdrawalField::city,
                                          WithdrawalField::region,  WithdrawalField::postcode};

// Builds the box that says how to fill in the bank details, with the icon held at the top while
// the text beside it wraps over several lines. Colours are handed over as functions of
// ThemeColors, not as fixed values, so the box can work them out from the colours it is given.
QWidget* instructionBox(const CurrencySpec& spec, QWidget* parent) {
    const auto& texts = shopTexts(parent);
    const double r = shell::scaleLength(12);
    auto* box = new ThemedBox(
        {[](const ThemeColors& c) { return c.surfaceVariant; }, {}, {}, 1, {r, r, r, r}}, parent);
    box->setObjectName("withdrawal-instructions");
    auto* row = new QHBoxLayout(box);
    const int pad = px(shell::scaleLength(12));
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(px(shell::scaleLength(10)));
    auto* icon = iconLabel("info_outline", box, 18);
    box->tint(icon, [](const ThemeColors& c) { return c.primary; });
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(px(shell::scaleLength(4)));
    auto* text = plainLabel(qs(withdrawalInstructions(texts, spec.code)), box, 13);
    text->setObjectName("withdrawal-instructions-text");
    text->setWordWrap(true);
    box->tint(text, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.8); });
    column->addWidget(text);
    // HKD gets a second, smaller and fainter line under the instructions; other currencies show
    // the instruction text alone.
    if (spec.code == "HKD") {
        auto* codes = plainLabel(qs(texts.commonCodes004Hsbc024()), box, 11);
        codes->setWordWrap(true);
        box->tint(codes, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.6); });
        column->addWidget(codes);
    }
    row->addLayout(column, 1);
    return box;
}

// The mint shade is not part of the ThemeColors passed to the colour functions, so they capture a
// copy of the wallet colours. A reference would dangle, since the local is gone once the box is
// returned.
QWidget* noticeBox(QWidget* parent) {
    const shell::WalletColors wallet = shell::themeOf(parent).shapes().wallet;
    const double r = shell::scaleLength(12);
    auto* box =
        new ThemedBox({[wallet](const ThemeColors&) { return withOpacity(wallet.mint, 0.1); },
                       {},
                       [wallet](const ThemeColors&) { return withOpacity(wallet.mint, 0.3); },
                       1,
                       {r, r, r, r}},
                      parent);
    box->setObjectName("withdrawal-notice");
    auto* row = new QHBoxLayout(box);
    const int pad = px(shell::scaleLength(12));
    row->setContentsMargins(pad, pad, pad, pad);
    auto* text = plainLabel(qs(shopTexts(parent).withdrawEntireWalletBalanceAccount()), box, 13);
    text->setWordWrap(true);
    box->tint(text, [](const ThemeColors& c) { return withOpacity(c.onSurface, 0.8); });
    row->addWidget(text);
    return box;
}

// The sheet is still open: shown, not closed by its button, a tap outside or a success.
bool stillOpen(const QPointer<QWidget>& sheet) {
    // The pointer test comes first: QPointer turns null when the widget is deleted, and
    // isVisible() covers a sheet that is closed but not deleted yet.
    return sheet && sheet->isVisible();
}

// Sends the request of a valid form and says how it went while the sheet is open; the sheet
// closes only when the service accepted the withdrawal.
QCoro::Task<> submitWithdrawal(QPointer<WalletSupply> supply, QPointer<QWidget> sheet,
                               QPointer<QWidget> wallet, std::function<void()> onWithdrawn,
                               platform::Timers* timers, api::WithdrawalRequest request) {
    // The parameters are taken by value because this coroutine can outlive the call that started
    // it, and even the form. The timers are a plain pointer, so they must live until the send has
    // finished.
    auto send = sendWithdrawal(supply, std::move(request), *timers);
    const WithdrawalSendOutcome outcome = co_await std::move(send);
    if (!stillOpen(sheet))
        co_return; // closed meanwhile: no message and no reload
    const auto& texts = shopTexts(sheet);
    std::string error;
    // The accepted case finishes inside the switch; the other listed outcomes only choose a text
    // and share the error message at the end.
    switch (outcome.step) {
    case WithdrawalSend::serviceUnavailable:
        error = texts.serviceUnavailable();
        break;
    case WithdrawalSend::notSignedIn:
        error = texts.pleaseLoginToContinue();
        break;
    case WithdrawalSend::accepted:
        // The success message is attached to the wallet page because the sheet is closing. The
        // callback comes last and may be empty.
        shell::closeSheet(sheet);
        shell::showSuccessMessage(wallet,
                                  std::string(texts.withdrawalRequestSubmittedSuccessfully()));
        if (onWithdrawn)
            onWithdrawn();
        co_return;
    case WithdrawalSend::refused:
        // The message delivered with the outcome is preferred; the general text stands in when
        // there is none.
        error = outcome.message.value_or(std::string(texts.somethingWentWrong()));
        break;
    case WithdrawalSend::failed:
        error = outcome.message.value_or(std::string(texts.somethingWentWrong()));
        break;
    }
    // The sheet stays open with its entries, so the user can correct them or try again.
    shell::showErrorMessage(sheet, error);
}

} // namespace

// Members are initialised in the order the class declares them, and this list relies on it:
// supported_ reads rules_, and selected_ reads specs_ and supported_. Reordering the declarations
// would read members before they exist. supported_ must use the member rules_, as the parameter
// has already been moved from.
WithdrawalForm::WithdrawalForm(std::int64_t balance, Json rules, SubmitAction onSubmit,
                               QWidget* parent)
    : QWidget(parent), balance_(balance), rules_(std::move(rules)), onSubmit_(std::move(onSubmit)),
      specs_(currencyMenuOrder()), supported_(supportedCurrencies(rules_)),
      selected_(initialCurrency(specs_, supported_)) {
    setObjectName("withdrawal-sheet");
    shell::updateResponsiveMetrics(this);
    const auto& texts = shopTexts(this);
    const shell::WalletColors wallet = shell::themeOf(this).shapes().wallet;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, px(shell::scaleLength(12)), 0, 0);
    column->setSpacing(0);
    // An empty widget that only reserves the place and size of the drag handle; paintEvent draws
    // the handle at its geometry.
    handle_ = new QWidget(this);
    handle_->setFixedSize(px(shell::scaleLength(40)), px(shell::scaleLength(4)));
    column->addWidget(handle_, 0, Qt::AlignHCenter);

    auto* header = new ThemedBox({}, this);
    auto* headerRow = new QHBoxLayout(header);
    const int side = px(shell::scaleLength(24));
    headerRow->setContentsMargins(side, px(shell::scaleLength(16)), px(shell::scaleLength(12)),
                                  px(shell::scaleLength(12)));
    headerRow->setSpacing(px(shell::scaleLength(12)));
    auto* icon = iconLabel("arrow_upward", header, 26);
    header->tint(icon, [wallet](const ThemeColors&) { return wallet.teal; });
    headerRow->addWidget(icon);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(px(shell::scaleLength(2)));
    auto* title = plainLabel(qs(texts.withdrawFunds()), header, 20, 700);
    header->tint(title, [](const ThemeColors& c) { return c.onSurface; });
    titles->addWidget(title);
    // The amount becomes a double for formatting, which is exact for whole numbers up to 2^53. The
    // balance is only displayed by this form; the request is built from the currency and the
    // entries.
    auto* available = plainLabel(
        qs(std::string(texts.availableAlt()) + ": " + ProductHelper::formatPrice(double(balance_))),
        header, 14, 600);
    available->setObjectName("withdrawal-available");
    header->tint(available, [wallet](const ThemeColors&) { return wallet.teal; });
    titles->addWidget(available);
    headerRow->addLayout(titles, 1);
    auto* close = new ShopButton(
        {}, "close", ShopButton::Style::text, [](const ThemeColors& c) { return c.onSurface; },
        [this] { shell::closeSheet(this); }, header);
    close->setObjectName("withdrawal-close");
    close->setDesignHeight(40);
    close->setFixedWidth(px(shell::scaleLength(44)));
    headerRow->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(header);

    auto* divider = new ThemedBox({[](const ThemeColors& c) { return c.divider; }}, this);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("withdrawal-scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    auto* body = new ThemedBox({});
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(side, px(shell::scaleLength(16)), side, side);
    bodyColumn->setSpacing(px(shell::scaleLength(10)));
    auto* currencyLabel = plainLabel(qs(texts.targetCurrency()), body, 14, 600);
    body->tint(currencyLabel, [](const ThemeColors& c) { return c.onSurface; });
    bodyColumn->addWidget(currencyLabel);
    // Choosing a currency calls selectCurrency, which replaces this very chooser while its
    // callback may still be running.
    chooser_ = new CurrencyChooser(
        specs_, selected_, [this](const CurrencySpec& spec) { selectCurrency(spec); }, body);
    bodyColumn->addWidget(chooser_);
    // This layout stays for the life of the sheet and marks the place of the form; buildForm swaps
    // the widget inside it. The stretch added after it keeps a short form at the top.
    formColumn_ = new QVBoxLayout();
    formColumn_->setContentsMargins(0, px(shell::scaleLength(6)), 0, 0);
    bodyColumn->addLayout(formColumn_);
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    // Must follow setWidget(), which switches background filling on for the widget it receives.
    // Together with the unfilled viewport this lets the surface drawn by paintEvent show through.
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // Comes after the column is set up, since buildForm inserts the form into formColumn_.
    buildForm();
    shell::followTheme(this);
}

// Draws the panel with rounded top corners and square bottom ones, then the handle as a pill: the
// radius is half its height, so a handle 4 high gets a radius of 2.
void WithdrawalForm::paintEvent(QPaintEvent*) {
    const auto& c = shell::themeOf(this).colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double r = shell::scaleLength(24);
    p.fillPath(shell::roundedPath(QRectF(rect()), {r, r, 0, 0}), c.surface);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(c.outline, 0.3));
    const QRectF handle(handle_->geometry());
    p.drawRoundedRect(handle, handle.height() / 2, handle.height() / 2);
}

// Starts from the stored entries and overwrites those that have an input on the form. With no
// inputs, as on the panel of an unsupported currency, the stored entries come back unchanged.
WithdrawalEntries WithdrawalForm::entries() const {
    WithdrawalEntries current = entries_;
    for (const auto& [field, view] : fields_)
        current[field] = view->input()->text().toStdString();
    return current;
}

void WithdrawalForm::collect() {
    entries_ = entries();
}

// The typed name is collected before anything is torn down, then carried over the reset. It also
// survives a detour: with HKD, then an unsupported currency, then a third one, the middle step has
// no inputs, so collect() leaves the stored name alone and the third form is prefilled with it.
void WithdrawalForm::selectCurrency(const CurrencySpec& spec) {
    collect();
    const std::string name = entries_.name;
    entries_ = {};
    entries_.name = name;
    // Copied before the old chooser is dismantled, because the reference may point into it.
    selected_ = spec;
    auto* old = chooser_;
    chooser_ = new CurrencyChooser(
        specs_, selected_, [this](const CurrencySpec& next) { selectCurrency(next); },
        old->parentWidget());
    // replaceWidget() returns the layout item of the old widget and leaves it to the caller to
    // delete. It needs the old chooser still in its parent, so it runs before the parent is
    // cleared.
    delete old->parentWidget()->layout()->replaceWidget(old, chooser_);
    old->hide();
    old->setParent(nullptr);
    // Deletion waits for the event loop because this call can come from the old chooser's own
    // callback; a direct delete would destroy the object that is still executing.
    old->deleteLater();
    buildForm();
}

// Creates an input prefilled from entries_ and registers it in fields_, but does not put it in a
// layout; the caller must do that. The keyboard travels as an int because the header does not
// include the declaration of FieldKeyboard, and is cast back here.
LabeledField* WithdrawalForm::addField(WithdrawalField field, const std::string& label,
                                       const std::string& hint, int keyboard, QWidget* parent) {
    auto* view =
        new LabeledField(qs(label), qs(hint), FieldKeyboard(keyboard), qs(entries_[field]), parent);
    view->setObjectName(fieldKey(field));
    fields_[field] = view;
    return view;
}

// Puts two registered fields side by side, with the flex values as stretch factors: 2 and 3 aim at
// two fifths and three fifths of the shared width. Both fields must have gone through addField
// first, since at() throws for a missing one. The pair becomes their parent, so they are deleted
// along with it.
QWidget* WithdrawalForm::fieldPair(WithdrawalField first, WithdrawalField second, int firstFlex,
                                   int secondFlex, QWidget* parent) {
    auto* pair = new QWidget(parent);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(shell::scaleLength(12)));
    row->addWidget(fields_.at(first), firstFlex, Qt::AlignTop);
    row->addWidget(fields_.at(second), secondFlex, Qt::AlignTop);
    fields_.at(first)->setParent(pair);
    fields_.at(second)->setParent(pair);
    return pair;
}

// Replaces the form with one for selected_, prefilled from entries_. Text that was typed but not
// collected is lost. The pointers to the old form's children are cleared first, so none is left
// pointing at a widget awaiting deletion.
void WithdrawalForm::buildForm() {
    fields_.clear();
    submit_ = nullptr;
    notice_ = nullptr;
    if (form_ != nullptr) {
        form_->hide();
        form_->setParent(nullptr);
        form_->deleteLater();
    }
    form_ = new ThemedBox({});
    form_->setObjectName("withdrawal-form");
    formColumn_->addWidget(form_);
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(shell::scaleLength(14)));
    const auto& texts = shopTexts(this);
    const CurrencySpec& spec = selected_;
    // Ends here with fields_ empty and submit_ and notice_ null, which is why refreshBusy tests
    // both pointers.
    if (supported_.count(std::string(spec.code)) == 0) {
        column->addWidget(makeUnsupportedCurrencyPanel(spec, form_));
        return;
    }
    column->addWidget(makeWithdrawalSummaryCard(balance_, rules_, spec, form_));
    column->addWidget(instructionBox(spec, form_));
    column->addWidget(addField(WithdrawalField::name, std::string(texts.accountHolderName()),
                               accountHolderHint(texts, spec), int(FieldKeyboard::text), form_));

    const int banks = spec.bankFieldCount();
    // A currency with a single bank field gets the email keyboard for it; with two or three they
    // all get the number keyboard.
    const FieldKeyboard bankKeyboard = banks == 1 ? FieldKeyboard::email : FieldKeyboard::number;
    const auto bank = [&](WithdrawalField field, std::string_view key, std::string_view hint) {
        return addField(field, withdrawalFieldLabel(texts, key), withdrawalFieldHint(texts, hint),
                        int(bankKeyboard), form_);
    };
    // These calls only create the bank fields; the branches below place them. A spec that sets a
    // second or third field key must set the matching hint key too, as the hint is dereferenced
    // without a test.
    bank(WithdrawalField::bank1, spec.fieldKey1, spec.hintKey1);
    if (spec.fieldKey2)
        bank(WithdrawalField::bank2, *spec.fieldKey2, *spec.hintKey2);
    if (spec.fieldKey3)
        bank(WithdrawalField::bank3, *spec.fieldKey3, *spec.hintKey3);
    // The count has to agree with the keys set in the spec, because at() throws for a field that
    // was not created. One field fills the row, two share it 2 to 3, and with three the first two
    // share a row equally above the third.
    if (banks == 1) {
        column->addWidget(fields_.at(WithdrawalField::bank1));
    } else if (banks == 2) {
        column->addWidget(fieldPair(WithdrawalField::bank1, WithdrawalField::bank2, 2, 3, form_));
    } else {
        column->addWidget(fieldPair(WithdrawalField::bank1, WithdrawalField::bank2, 1, 1, form_));
        column->addWidget(fields_.at(WithdrawalField::bank3));
    }

    if (spec.needsAddress) {
        column->addWidget(addField(WithdrawalField::address, std::string(texts.streetAddress()),
                                   std::string(texts.enterStreetAddress()),
                                   int(FieldKeyboard::text), form_));
    }
    if (spec.needsCityAndPostal) {
        column->addWidget(addField(WithdrawalField::city, std::string(texts.city()),
                                   std::string(texts.enterCity()), int(FieldKeyboard::text),
                                   form_));
        // Created but not placed yet, because its place depends on the postcode: beside it in
        // equal halves when the currency has one, otherwise on a row of its own.
        addField(WithdrawalField::region, withdrawalFieldLabel(texts, spec.regionKey),
                 withdrawalFieldHint(texts, spec.regionHintKey), int(FieldKeyboard::text), form_);
        if (spec.postcodeKey) {
            addField(WithdrawalField::postcode, withdrawalFieldLabel(texts, *spec.postcodeKey),
                     withdrawalFieldHint(texts, *spec.postcodeHintKey), int(FieldKeyboard::number),
                     form_);
            column->addWidget(
                fieldPair(WithdrawalField::region, WithdrawalField::postcode, 1, 1, form_));
        } else {
            column->addWidget(fields_.at(WithdrawalField::region));
        }
    }
    // Shown when the form stands filled in as it is built; typing alone does not bring it.
    notice_ = noticeBox(form_);
    // The stored entries can stand in for the live texts here, since the inputs have just been
    // filled from them.
    notice_->setVisible(allRequiredFieldsFilled(spec, entries_));
    column->addWidget(notice_);

    const shell::WalletColors wallet = shell::themeOf(this).shapes().wallet;
    // The current busy state is passed in, so a form rebuilt by a currency change during a send
    // starts with a busy button.
    submit_ = new shell::BusyButton(
        qs(texts.withdrawAction()), [this] { platform::launch(this, submitWithdrawalForm()); },
        submitting_, {}, 52, form_);
    submit_->setObjectName("withdrawal-submit");
    submit_->setColors(wallet.deepGreen, wallet.onCard);
    column->addWidget(submit_);
}

// Goes through the fields on the form, not through the messages, so a field without a message gets
// an empty one and an earlier complaint disappears. A message for a field that is not on the form
// is not shown.
void WithdrawalForm::showMessages(const std::map<WithdrawalField, std::string>& messages) {
    for (const auto& [field, view] : fields_) {
        const auto found = messages.find(field);
        view->setMessage(found == messages.end() ? QString() : qs(found->second));
    }
}

void WithdrawalForm::refreshBusy() {
    // The busy state changes what the sheet shows, as a rebuild would: the notice follows the
    // fields as they stand.
    if (notice_ != nullptr)
        notice_->setVisible(allRequiredFieldsFilled(selected_, entries()));
    if (submit_ != nullptr) {
        submit_->setBusy(submitting_);
        submit_->setEnabled(!submitting_);
    }
}

// Collects, validates and sends, with submitting_ as the guard: a second tap during a send returns
// at once. Nothing suspends between that test and setting the flag, so two calls on the same
// thread cannot both get through.
QCoro::Task<> WithdrawalForm::submitWithdrawalForm() {
    if (submitting_)
        co_return;
    collect();
    const auto messages = validateWithdrawal(shopTexts(this), selected_, entries_);
    // Runs before the early exit and also with an empty map, so corrected fields lose their old
    // messages.
    showMessages(messages);
    if (!messages.empty() || !onSubmit_)
        co_return;
    submitting_ = true;
    refreshBusy();
    // The form may be deleted while the action is awaited, for instance once an accepted
    // withdrawal has closed the sheet. Members may be touched after the await only if this pointer
    // is still set.
    QPointer<WithdrawalForm> self(this);
    try {
        auto sent = onSubmit_(withdrawalRequestFor(selected_, entries_));
        co_await std::move(sent);
    } catch (...) {
        // A failure must also release the button, or the guard would block later attempts; the
        // exception then goes on to the caller.
        if (self) {
            submitting_ = false;
            refreshBusy();
        }
        throw;
    }
    if (self) {
        submitting_ = false;
        refreshBusy();
    }
}

// Each outcome other than open ends the coroutine, and abandoned does so without a message. The
// timers are held by reference across the waits and passed on to the submit action, so they must
// outlive both this coroutine and a running send.
QCoro::Task<> startWithdrawal(QWidget* context, std::int64_t available,
                              std::function<void()> onWithdrawn, platform::Timers& timers) {
    if (context == nullptr)
        co_return;
    // The page can be closed during the checks, so it is held weakly and tested again before any
    // text or message uses it.
    QPointer<QWidget> place(context);
    QPointer<WalletSupply> supply(findWalletSupply(context));
    auto prepare = prepareWithdrawal(supply, available, place.data(), timers);
    const WithdrawalStartOutcome outcome = co_await std::move(prepare);
    if (!place)
        co_return;
    const auto& texts = shopTexts(place);
    switch (outcome.step) {
    case WithdrawalStart::notSignedIn:
        shell::showErrorMessage(place, std::string(texts.pleaseLoginToContinue()));
        co_return;
    case WithdrawalStart::rulesUnavailable:
        shell::showErrorMessage(place, std::string(texts.withdrawalFeeInformationNotAvailable()));
        co_return;
    case WithdrawalStart::belowMinimum:
        shell::showErrorMessage(place, std::string(texts.minimumWithdrawalBalance()) + ": " +
                                           ProductHelper::formatPrice(double(outcome.minimum)));
        co_return;
    case WithdrawalStart::abandoned:
        co_return;
    case WithdrawalStart::open:
        break;
    }
    // The form starts with an empty action because the real one needs a pointer to the finished
    // form; setOnSubmit supplies it before the sheet is shown.
    auto* form = new WithdrawalForm(available, outcome.rules, {}, place);
    QPointer<QWidget> sheet(form);
    // The form is made inside the page so that it finds the language and the theme; the sheet
    // then takes it over.
    form->hide();
    // Captures weak pointers by value, so a stored action does not keep the page, the sheet or the
    // supply alive. The timers are captured by address, which stays valid after this coroutine's
    // own reference is gone.
    const WithdrawalForm::SubmitAction submit = [supply, sheet, place, onWithdrawn,
                                                 timers = &timers](api::WithdrawalRequest request) {
        return submitWithdrawal(supply, sheet, place, onWithdrawn, timers, std::move(request));
    };
    form->setOnSubmit(submit);
    auto shown = shell::showModalSheet(form, place, 0.85);
    co_await std::move(shown);
}

} // namespace corvalin::shop
