#include "platform/developer_log.h"
#include "platform/haptics.h"
#include "platform/shown_text.h"
#include "platform/timers.h"
#include "shell/ui/kwt_messenger.h"
#include "shell/ui/titled_sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

namespace corvalin::shell {
namespace {

using namespace std::chrono_literals;

QString shownText(QWidget& window) {
    QWidget* message = KwtMessenger::of(&window).visibleMessage();
    if (message == nullptr)
        return {};
    return message->findChild<QLabel*>(QStringLiteral("kwt-message-text"))->text();
}

struct MessengerFixture : ::testing::Test {
    platform::ManualTimers timers;
    QWidget window;
    MessengerFixture() {
        KwtMessenger::setTimers(&timers);
        window.resize(800, 600);
        window.show();
    }
    ~MessengerFixture() override { KwtMessenger::setTimers(nullptr); }
};

TEST_F(MessengerFixture, ANewMessageReplacesTheShownOneAndHidesOnTime) {
    std::vector<platform::HapticFeedback> haptics;
    platform::setHapticSink([&](platform::HapticFeedback h) { haptics.push_back(h); });
    showErrorMessage(&window, "Failed to load orders");
    showWarningMessage(&window, "Low traffic");
    platform::setHapticSink({});
    // Messages may be the service's own: they are shown isolated.
    EXPECT_EQ(shownText(window), platform::shownOutsideText("Low traffic"));
    int visible = 0;
    for (QWidget* message : window.findChildren<QWidget*>(QStringLiteral("kwt-message")))
        visible += message->isVisible() ? 1 : 0;
    EXPECT_EQ(visible, 1) << "the replaced message is gone at once in test mode";
    EXPECT_EQ(haptics, (std::vector{platform::HapticFeedback::heavyImpact,
                                    platform::HapticFeedback::mediumImpact}));
    timers.advance(2500ms);
    EXPECT_EQ(KwtMessenger::of(&window).visibleMessage(), nullptr);
}

TEST_F(MessengerFixture, AnInfoMessageActionRunsItsCallback) {
    bool undone = false;
    showInfoMessage(&window, "Copied", 1500ms, MessageAction{"Undo", [&] { undone = true; }});
    auto* action = KwtMessenger::of(&window).visibleMessage()->findChild<QPushButton*>(
        QStringLiteral("kwt-message-action"));
    ASSERT_NE(action, nullptr);
    action->click();
    EXPECT_TRUE(undone);
}

TEST(Messenger, WithoutAnyContextItLogsAndShowsNothing) {
    std::vector<std::string> lines;
    platform::ScopedDeveloperLogSink sink([&](const platform::DeveloperLogRecord& r) {
        lines.push_back(r.logger + ": " + r.message);
    });
    showSuccessMessage(nullptr, "Saved");
    EXPECT_EQ(lines, std::vector<std::string>{
                         "KwtMessenger: No context available to show message: Saved"});
}

TEST(TitledSheet, InfoSheetClosesFromItsActionAndCompletes) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto task = showInfoSheet(&window, QString(400, QChar('x')), QStringLiteral("About"));
    auto* sheet = window.findChild<TitledSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->panel()->height(), 420) << "70 % of the window";
    auto* close = sheet->findChild<QPushButton*>(QStringLiteral("sheet-action"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    close->click();
    QApplication::processEvents();
    EXPECT_TRUE(task.isReady());
}

TEST(TitledSheet, InfoSheetShowsOutsideTextAsWrittenWithItsLineHeight) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    const QString message = QStringLiteral("<b>Terms</b> & <a href=\"x\">rules</a>\nline two");
    auto task = showInfoSheet(&window, message, QStringLiteral("About"));
    auto* label = window.findChild<QLabel*>(QStringLiteral("info-sheet-message"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->property("plainText").toString(), message);
    QTextDocument shown;
    shown.setHtml(label->text());
    EXPECT_EQ(shown.toPlainText(),
              QStringLiteral("<b>Terms</b> & <a href=\"x\">rules</a>\nline two"))
        << "markup in the text stays text";
    EXPECT_TRUE(label->text().contains(QStringLiteral("line-height:150%")));
    closeSheet(window.findChild<TitledSheet*>()->panel());
    QApplication::processEvents();
}

TEST(TitledSheet, EscapeAndATapOutsideDismissIt) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto byKey = showTitledSheet(new QLabel(QStringLiteral("body")), &window,
                                 SheetAction{QStringLiteral("OK"), {}, std::nullopt, true, false},
                                 QStringLiteral("info"), QStringLiteral("Title"));
    QTest::keyClick(window.findChild<TitledSheet*>(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(byKey.isReady());
    auto byTap = showTitledSheet(new QLabel(QStringLiteral("body")), &window,
                                 SheetAction{QStringLiteral("OK"), {}, std::nullopt, true, false},
                                 QStringLiteral("info"), QStringLiteral("Title"));
    TitledSheet* sheet = nullptr;
    for (auto* candidate : window.findChildren<TitledSheet*>())
        if (!candidate->isHidden())
            sheet = candidate;
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(400, 20)); // above the panel
    QApplication::processEvents();
    EXPECT_TRUE(byTap.isReady());
}

TEST(TitledSheet, ClosingTheWindowCompletesAnOpenSheet) {
    auto window = std::make_unique<QWidget>();
    window->resize(400, 400);
    auto task =
        showTitledSheet(new QLabel(QStringLiteral("body")), window.get(),
                        SheetAction{QStringLiteral("Delete"), [] {}, std::nullopt, false, true},
                        QStringLiteral("delete"), QStringLiteral("Delete account"));
    window.reset();
    QApplication::processEvents();
    EXPECT_TRUE(task.isReady());
}

} // namespace
} // namespace corvalin::shell
