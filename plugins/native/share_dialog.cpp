#include "share_dialog.h"

#include <corvalin/outside_text.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvalin::plugins {
namespace {
constexpr int kPreviewEdge = 280;
}

ShareDialog::ShareDialog(ShareContent content, ImageSaver saveImage, QWidget* parent)
    : QDialog(parent), content_(std::move(content)), saveImage_(std::move(saveImage)) {
    setObjectName("share-dialog");
    setWindowTitle(tr("Share"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    if (content_.image) {
        QImage image;
        image.loadFromData(content_.image->data(), static_cast<int>(content_.image->size()));
        if (!image.isNull()) {
            auto* preview = new QLabel(this);
            preview->setObjectName("share-image-preview");
            preview->setAlignment(Qt::AlignCenter);
            preview->setPixmap(QPixmap::fromImage(image.scaled(
                kPreviewEdge, kPreviewEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            layout->addWidget(preview);
        }
    }

    if (!content_.text.empty()) {
        auto* text = new QPlainTextEdit(this);
        text->setObjectName("share-text");
        text->setReadOnly(true);
        text->setPlainText(QString::fromStdString(content_.text));
        text->setMinimumWidth(360);
        text->setMaximumHeight(140);
        layout->addWidget(text);
    }

    error_ = new QLabel(this);
    error_->setObjectName("share-error");
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    if (!content_.text.empty()) {
        auto* copy = new QPushButton(tr("Copy text"), this);
        copy->setObjectName("share-copy-text");
        connect(copy, &QPushButton::clicked, this, &ShareDialog::copyText);
        buttons->addWidget(copy);
    }
    if (content_.image) {
        auto* save = new QPushButton(tr("Save image"), this);
        save->setObjectName("share-save-image");
        connect(save, &QPushButton::clicked, this, &ShareDialog::saveImage);
        buttons->addWidget(save);
    }
    buttons->addStretch();
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName("share-close");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

void ShareDialog::copyText() {
    QGuiApplication::clipboard()->setText(QString::fromStdString(content_.text));
    outcome_ = Outcome::Copied;
    accept();
}

void ShareDialog::saveImage() {
    try {
        saveImage_(*content_.image);
    } catch (const std::exception& error) {
        // The dialog stays open: the user can still copy the text or close it.
        // The reason names the file: isolated, so that a direction character in its name
        // cannot reorder the sentence around it.
        error_->setText(tr("The image could not be saved: %1")
                            .arg(QString::fromStdString(outside::isolatedText(error.what()))));
        error_->show();
        return;
    }
    outcome_ = Outcome::Saved;
    accept();
}

void ShareDialog::done(int result) {
    QDialog::done(result);
    if (finished_)
        return;
    finished_ = true;
    emit shareFinished(outcome_);
}

} // namespace corvalin::plugins
