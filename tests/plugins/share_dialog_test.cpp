/*
 * Drives the share dialog through its named child widgets and checks what it reports when it ends.
 * Each case builds a dialog from a text and an optional image, with a save callback or a null one.
 * A click or a rejection then fires shareFinished, which track copies into a Recorder. The outcome
 * tells copying, saving and dismissal apart. A save that throws is not an ending: the dialog shows
 * the reason and stays usable until it is closed.
 */
#include "share_dialog.h"
#include "test_helpers.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using testing_support::pngBytes;

using namespace corvalin::plugins;
using testing_support::findByName;

// The outcome stays empty until the signal fires, so "not finished yet" differs from every real
// result. The count catches a dialog that reports twice, which the outcome alone would hide.
struct Recorder {
    std::optional<ShareDialog::Outcome> outcome;
    int finishedCount = 0;
};

// Connect before the first click, since earlier signals are not replayed. The lambda holds the
// recorder by reference, so the recorder must be alive whenever the signal fires.
void track(ShareDialog& dialog, Recorder& recorder) {
    QObject::connect(&dialog, &ShareDialog::shareFinished, [&recorder](ShareDialog::Outcome o) {
        recorder.outcome = o;
        ++recorder.finishedCount;
    });
}

TEST(ShareDialog, CopyPutsTheTextOnTheClipboardAndCountsAsShared) {
    ShareDialog dialog({"Use my referral code <b>AB12</b>", std::nullopt}, nullptr);
    Recorder recorder;
    track(dialog, recorder);
    dialog.open();
    auto* text = findByName<QPlainTextEdit>(&dialog, "share-text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), "Use my referral code <b>AB12</b>"); // shown as plain text
    // Without an image the save button is not created at all, so the null save callback passed
    // above has nothing to trigger it.
    EXPECT_FALSE(findByName<QPushButton>(&dialog, "share-save-image"));
    findByName<QPushButton>(&dialog, "share-copy-text")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Use my referral code <b>AB12</b>");
    EXPECT_EQ(recorder.outcome, ShareDialog::Outcome::Copied);
    EXPECT_EQ(recorder.finishedCount, 1);
}

TEST(ShareDialog, SaveStoresTheImageAndCountsAsShared) {
    std::vector<std::uint8_t> saved;
    ShareDialog dialog({"link", pngBytes()}, [&](const std::vector<std::uint8_t>& bytes) {
        saved = bytes;
        return std::filesystem::path("/tmp/x.png");
    });
    Recorder recorder;
    track(dialog, recorder);
    dialog.open();
    EXPECT_TRUE(findByName<QLabel>(&dialog, "share-image-preview"));
    findByName<QPushButton>(&dialog, "share-save-image")->click();
    // The expected bytes come from a second encoding of the same image, so this compares content
    // and not identity.
    EXPECT_EQ(saved, pngBytes());
    EXPECT_EQ(recorder.outcome, ShareDialog::Outcome::Saved);
}

TEST(ShareDialog, AFailedSaveKeepsTheDialogOpenWithTheReason) {
    ShareDialog dialog({"", pngBytes()},
                       [](const std::vector<std::uint8_t>&) -> std::filesystem::path {
                           throw std::runtime_error("disk full");
                       });
    Recorder recorder;
    track(dialog, recorder);
    dialog.open();
    findByName<QPushButton>(&dialog, "share-save-image")->click();
    // An empty outcome shows that the throw was caught inside the dialog and that no signal was
    // sent.
    EXPECT_FALSE(recorder.outcome);
    auto* error = findByName<QLabel>(&dialog, "share-error");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->text().contains("disk full"));
    // The reason comes from an exception's text, so it must be shown literally and not read as
    // markup.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    findByName<QPushButton>(&dialog, "share-close")->click();
    EXPECT_EQ(recorder.outcome, ShareDialog::Outcome::Dismissed);
}

TEST(ShareDialog, ClosingIsADismissal) {
    ShareDialog dialog({"text", std::nullopt}, nullptr);
    Recorder recorder;
    track(dialog, recorder);
    dialog.open();
    dialog.reject(); // Escape or the window's close button
    EXPECT_EQ(recorder.outcome, ShareDialog::Outcome::Dismissed);
    EXPECT_EQ(recorder.finishedCount, 1);
}

TEST(ShareDialog, ABrokenImageStillSharesTheText) {
    ShareDialog dialog({"text", std::vector<std::uint8_t>{1, 2, 3}}, nullptr);
    // Three bytes that decode to no image drop the preview but leave the copy button. The dialog
    // is never opened, so both facts hold from construction.
    EXPECT_FALSE(findByName<QLabel>(&dialog, "share-image-preview"));
    EXPECT_TRUE(findByName<QPushButton>(&dialog, "share-copy-text"));
}

} // namespace
