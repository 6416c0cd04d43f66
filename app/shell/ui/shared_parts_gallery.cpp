/*
 * Fills one scrolled column with sample widgets, grouped into sections, each sample with fixed
 * content or a fixed state. The constructor does all the work from top to bottom: it sets the
 * current section, then passes headings and widgets to a local helper that either puts them in the
 * column or keeps them hidden. The order of those calls is the order on the page. The height query
 * afterwards measures the same column.
 */
#include "shell/ui/shared_parts_gallery.h"

#include "shell/responsive_metrics.h"
#include "shell/ui/brand_assets.h"
#include "shell/ui/buttons.h"
#include "shell/ui/cards.h"
#include "shell/ui/code_input.h"
#include "shell/ui/expandable_tile.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/loading_spinner.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/page_layouts.h"
#include "shell/ui/pull_to_refresh.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/scene_views.h"
#include "shell/ui/scroll_lists.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shell/ui/titled_sheet.h"
#include "texts/app_localizations.h"
#include "texts/localization_scope.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <memory>

namespace corvalin::shell {

namespace {

QString q(std::string_view text) {
    // A string_view need not end in a zero byte, so the length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const texts::AppLocalizations& textsAt(const QObject* place) {
    if (const auto* found = texts::appTexts(place))
        return *found;
    // The static keeps the fallback table alive after the return, so the reference handed out
    // stays valid.
    static const auto english = texts::AppLocalizations::forTable("en");
    return *english;
}

QLabel* plain(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    // Markup in a text is shown literally instead of being read as rich text. Word wrap makes the
    // label's height depend on its width, which the height query at the end has to allow for.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QWidget* block(const QString& text, int height) {
    auto* label = plain(text);
    label->setMinimumHeight(height);
    label->setAlignment(Qt::AlignCenter);
    return new SurfaceCard(label);
}

} // namespace

SharedPartsGallery::SharedPartsGallery(QWidget* parent, std::optional<GallerySection> only)
    : QWidget(parent) {
    setObjectName(QStringLiteral("shared-parts-gallery"));
    updateResponsiveMetrics(parent != nullptr ? parent : this);
    // The lookup starts at the parent when there is one. The strings are read once and copied into
    // the widgets, so a later change of language does not reach a gallery that is already built.
    const auto& t = textsAt(parent != nullptr ? static_cast<QObject*>(parent) : this);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    column_ = new SpacedColumn(16);
    auto* column = static_cast<SpacedColumn*>(column_);
    column->setContentsMargins(16, 16, 16, 24);
    // Scrolled, so a section taller than the window keeps its parts at their full size.
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(column_);
    column_->setAutoFillBackground(false); // setWidget turns it on; the frame shows through
    auto* frame = new PageFrame(scroll, std::nullopt, this);
    page->addWidget(frame);
    GallerySection current = GallerySection::layouts;
    // `current` is captured by reference, so each assignment to it below switches the section for
    // the calls that follow. A widget added before its section is set would be filed under the
    // previous one.
    const auto add = [&](QWidget* w) {
        if (only && *only != current) {
            // Built all the same (later lines may still use it), but not shown.
            w->setParent(this);
            // Hidden explicitly, because Qt shows a child together with its parent unless the
            // child was hidden by a call. As a child of the gallery it is still deleted along with
            // it.
            w->hide();
            return w;
        }
        w->setParent(column_);
        column->addChild(w);
        return w;
    };
    const auto heading = [&](const char* name) { add(new SectionHeader(QString::fromUtf8(name))); };

    current = GallerySection::layouts;
    add(new LogoHeader(q(t.appName()), {new RoundBackButton({})}));
    heading("TwoPaneLayout 6 : 5 at 780");
    auto* panes = new QWidget();
    new TwoPaneLayout(block(q(t.accountInformation()), 60), block(q(t.membershipStatus()), 60), 6,
                      5, 780, panes);
    add(panes);
    heading("ResponsiveGrid");
    auto* grid = new QWidget();
    auto* gridLayout = new ResponsiveGridLayout(grid);
    const QString cells[] = {q(t.dailyPackage()), q(t.monthlyPackage()), q(t.annualPackage()),
                             q(t.bestValue()), q(t.greatDeal())};
    // The minimum heights run 50, 64, 78, 92 and 106, so the grid has to lay out cells of unequal
    // height.
    int height = 50;
    for (const QString& text : cells) {
        gridLayout->addWidget(block(text, height));
        height += 14;
    }
    add(grid);

    // Messages of all four kinds, and a titled sheet.
    current = GallerySection::messages;
    heading("KwtMessenger");
    for (const auto type : {KwtMessengerType::success, KwtMessengerType::error,
                            KwtMessengerType::warning, KwtMessengerType::info}) {
        std::optional<MessageAction> action;
        if (type == KwtMessengerType::info)
            action = MessageAction{std::string(t.close()), {}};
        // Created under column_ but placed by add(), which moves it to the gallery itself when the
        // messages section is not selected.
        add(makeFloatingMessage(
            KwtMessage{std::string(type == KwtMessengerType::error ? t.connectionFailed()
                                                                   : t.copiedToClipboard()),
                       type, message_duration::kDefault, action},
            column_));
    }
    heading("showTitledSheet");
    // The panel fills this box through the layout, so the sheet appears inline in the column at
    // 300 pixels instead of over the window.
    auto* sheetBox = new QWidget();
    sheetBox->setFixedHeight(300);
    auto* sheetLayout = new QVBoxLayout(sheetBox);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(
        makeTitledSheetPanel(plain(q(t.actionCannotUndoneAllData())),
                             SheetAction{q(t.deleteMyAccount()), {}, std::nullopt, true, true},
                             QStringLiteral("info"), q(t.deleteAccount()), std::nullopt, sheetBox));
    add(sheetBox);

    // Pull-to-refresh, mid-pull and at the release point.
    current = GallerySection::inputs;
    heading("PullToRefresh");
    for (const double offset : {70.0, 130.0}) {
        auto* list = new QScrollArea();
        list->setWidget(plain(q(t.earningsHistory())));
        auto* pull = new PullToRefresh(list, {}, kLogoAsset);
        pull->setFixedHeight(220);
        pull->showPullAt(offset);
        add(pull);
    }

    // Code input.
    heading("CodeInput");
    auto* code = new CodeInput({});
    code->setFixedHeight(90);
    add(code);
    // Filled after add(), which is why add() must leave widgets of unselected sections alive: this
    // call runs for them too.
    code->spreadPastedCode("4829");
    auto* failed = new CodeInput({{}, {}, std::nullopt, true});
    failed->setFixedHeight(90);
    add(failed);
    failed->spreadPastedCode("123456");

    current = GallerySection::painters;
    heading("ConnectionScenePainter / RingSpinnerPainter");
    auto* scene = new ConnectionSceneView();
    scene->setFixedHeight(220);
    add(scene);
    auto* ring = new RingSpinner();
    ring->setFixedHeight(90);
    // A spinner that stands still, as in test mode, is painted at this phase, so repeated
    // snapshots match.
    ring->setPhase(0.15);
    add(ring);

    current = GallerySection::visualParts;
    heading("SectionCard / InfoRow");
    add(new SectionCard(q(t.accountInformation()),
                        {new InfoRow(q(t.email()), QStringLiteral("user@example.org")),
                         new InfoRow(q(t.balance()), QStringLiteral("12.50")),
                         new InfoRow(q(t.membership()), {}, plain(q(t.gold())))},
                        QStringLiteral("person")));
    heading("ExpandableTile");
    // The values are matched by position, so a field inserted or reordered in the tile's options
    // shifts the meaning of those after it. The two tiles differ in their flags, and only the
    // second passes a widget in the sixth place.
    add(new ExpandableTile({QStringLiteral("devices"),
                            q(t.devices()),
                            false,
                            {},
                            plain(q(t.deviceDetails())),
                            nullptr,
                            true,
                            QStringLiteral("gallery-tile-badge")}));
    add(new ExpandableTile({QStringLiteral("language"),
                            q(t.language()),
                            true,
                            {},
                            plain(q(t.deviceInformation())),
                            plain(q(t.current())),
                            false,
                            {}}));
    heading("SurfaceCard / BusyButton / LoadingSpinner");
    add(new SurfaceCard(plain(q(t.brandSlogan())), [] {}));
    add(new BusyButton(q(t.createAccount()), {}, false, QStringLiteral("person_add"), 56));
    add(new BusyButton(q(t.createAccount()), {}, true, {}, 52));
    add(new LoadingSpinner(32));
    // The list calls the builder again while it is scrolled, long after this constructor has
    // returned, so the word is captured by value. At height 120 the list builds ahead by half a
    // view: at the top, rows 18 pixels high would give 10 widgets, not 10000.
    auto* list = new LazyList(
        [day = q(t.day())](int index, QWidget* parentWidget) -> QWidget* {
            return plain(day + QStringLiteral(" %1").arg(index + 1), parentWidget);
        },
        10000);
    list->setFixedHeight(120);
    heading("LazyList (10 000 rows)");
    add(list);
}

int SharedPartsGallery::contentHeightFor(int width) const {
    if (column_ == nullptr)
        return 0;
    // heightForWidth() returns -1 for a widget whose height does not depend on its width, and the
    // size hint then decides: -1 against 640 gives 640. Only the column is measured, including its
    // own margins, and nothing that PageFrame adds around it.
    const int forWidth = column_->heightForWidth(width);
    return std::max(forWidth, column_->sizeHint().height());
}

} // namespace corvalin::shell
