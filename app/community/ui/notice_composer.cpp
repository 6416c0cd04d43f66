#include "community/ui/notice_composer.h"

#include "community/notice_rules.h"
#include "community/ui/notice_overlay.h"
#include "platform/ascii_text.h"
#include "shell/responsive_metrics.h"
#include "shell/ui/icon_glyphs.h"
#include "shell/ui/responsive_update.h"
#include "shell/ui/route_pops.h"
#include "shell/ui/shared_paint.h"
#include "shell/ui/theme.h"
#include "shop/ui/shop_paint.h"
#include "shop/ui/shop_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace corvalin::community {
namespace {

using shell::scaleLength;
using shop::px;
using shop::qs;

QLabel* errorLabel(QWidget* parent, const char* key) {
    auto* label = shop::plainLabel({}, parent, 12);
    label->setObjectName(QString::fromLatin1(key));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, shell::themeOf(parent).colors().error);
    label->setPalette(palette);
    label->hide();
    return label;
}

// A field's label row: a Material icon and the label text.
QWidget* fieldLabel(const QString& icon, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(scaleLength(6)));
    layout->addWidget(shop::iconLabel(icon, row, 18), 0, Qt::AlignTop);
    layout->addWidget(shop::plainLabel(text, row, 13, 600), 1);
    return row;
}

} // namespace

NoticeComposer::NoticeComposer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("notice-composer"));
    shell::updateResponsiveMetrics(this);
    const auto& t = shop::shopTexts(this);
    auto* column = new QVBoxLayout(this);
    const int pad = px(scaleLength(24));
    column->setContentsMargins(pad, pad, pad, px(scaleLength(16)));
    column->setSpacing(px(scaleLength(8)));

    auto* header = new QHBoxLayout();
    header->setSpacing(px(scaleLength(10)));
    header->addWidget(shop::iconLabel(QStringLiteral("campaign"), this, 24));
    auto* heading = shop::plainLabel(qs(t.newNotice()), this, 20, 700);
    heading->setObjectName(QStringLiteral("notice-compose-heading"));
    header->addWidget(heading, 1);
    column->addLayout(header);
    column->addSpacing(px(scaleLength(8)));

    column->addWidget(fieldLabel(QStringLiteral("title"), qs(t.title()), this));
    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("notice-compose-title"));
    title_->setMaxLength(static_cast<int>(kNoticeTitleMax));
    column->addWidget(title_);
    auto* titleCounter = shop::plainLabel(QStringLiteral("0/100"), this, 11);
    titleCounter->setObjectName(QStringLiteral("notice-compose-title-counter"));
    column->addWidget(titleCounter, 0, Qt::AlignRight);
    connect(title_, &QLineEdit::textChanged, titleCounter, [titleCounter](const QString& text) {
        titleCounter->setText(QStringLiteral("%1/100").arg(text.size()));
    });
    titleError_ = errorLabel(this, "notice-compose-title-error");
    column->addWidget(titleError_);
    column->addSpacing(px(scaleLength(8)));

    column->addWidget(fieldLabel(QStringLiteral("notes"), qs(t.message()), this));
    content_ = new QPlainTextEdit(this);
    content_->setObjectName(QStringLiteral("notice-compose-content"));
    const int line = content_->fontMetrics().lineSpacing();
    content_->setMinimumHeight(line * 4 + 12);
    content_->setMaximumHeight(line * 8 + 12);
    column->addWidget(content_);
    contentCounter_ = shop::plainLabel(QStringLiteral("0/5000"), this, 11);
    contentCounter_->setObjectName(QStringLiteral("notice-compose-content-counter"));
    column->addWidget(contentCounter_, 0, Qt::AlignRight);
    // The field refuses input beyond 5000 characters.
    connect(content_, &QPlainTextEdit::textChanged, this, [this] {
        QString text = content_->toPlainText();
        const int max = static_cast<int>(kNoticeContentMax);
        if (text.size() > max) {
            const QSignalBlocker block(content_);
            text.truncate(max);
            content_->setPlainText(text);
            QTextCursor cursor = content_->textCursor();
            cursor.movePosition(QTextCursor::End);
            content_->setTextCursor(cursor);
        }
        contentCounter_->setText(QStringLiteral("%1/5000").arg(text.size()));
    });
    contentError_ = errorLabel(this, "notice-compose-content-error");
    column->addWidget(contentError_);
    connect(title_, &QLineEdit::returnPressed, content_, [this] { content_->setFocus(); });

    auto* actions = new QHBoxLayout();
    actions->addStretch();
    QPointer<NoticeComposer> self(this);
    auto* cancel = new shop::ShopButton(
        qs(t.cancel()), {}, shop::ShopButton::Style::text, {},
        [self] {
            if (self)
                shell::popCurrentRoute(self);
        },
        this);
    cancel->setObjectName(QStringLiteral("notice-compose-cancel"));
    actions->addWidget(cancel);
    auto* send = new shop::ShopButton(
        qs(t.sendToAllUsers()), QStringLiteral("send"), shop::ShopButton::Style::filled, {},
        [self] {
            if (!self)
                return;
            if (auto pair = self->validate())
                emit self->submitted(qs(pair->first), qs(pair->second));
        },
        this);
    send->setObjectName(QStringLiteral("notice-compose-submit"));
    actions->addWidget(send);
    column->addSpacing(px(scaleLength(8)));
    column->addLayout(actions);
}

std::optional<std::pair<std::string, std::string>> NoticeComposer::validate() {
    const std::string title = platform::trimmed(title_->text().toStdString());
    const std::string content = platform::trimmed(content_->toPlainText().toStdString());
    const QString rule = qs(shop::shopTexts(this).use5100CharactersTitle());
    const bool titleOk = isValidNoticeTitle(title);
    const bool contentOk = isValidNoticeContent(content);
    titleError_->setText(rule);
    titleError_->setVisible(!titleOk);
    contentError_->setText(rule);
    contentError_->setVisible(!contentOk);
    if (!titleOk || !contentOk)
        return std::nullopt;
    return std::make_pair(title, content);
}

QCoro::Task<std::optional<std::pair<std::string, std::string>>>
openNoticeComposer(QWidget* context) {
    QWidget* window = overlayWindowOf(context);
    if (window == nullptr)
        co_return std::nullopt;
    auto* overlay = new OverlayDialog(OverlayDialog::Placement::centredCard, window);
    overlay->setObjectName(QStringLiteral("notice-composer-overlay"));
    overlay->setCardLimits(480, 0.9);
    auto* layout = new QVBoxLayout(overlay->panel());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* composer = new NoticeComposer(overlay->panel());
    layout->addWidget(composer);
    auto result = std::make_shared<std::optional<std::pair<std::string, std::string>>>();
    QObject::connect(composer, &NoticeComposer::submitted, overlay,
                     [overlay, result](const QString& title, const QString& content) {
                         *result = std::make_pair(title.toStdString(), content.toStdString());
                         overlay->accept();
                     });
    auto closed = overlay->openOverlay();
    composer->titleField()->setFocus();
    co_await closed->wait();
    co_return std::optional<std::pair<std::string, std::string>>(*result);
}

} // namespace corvalin::community
