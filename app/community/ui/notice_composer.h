#pragma once

// The administrator's notice composer ("notice-composer"): the title
// ("notice-compose-title", 5 to 100 characters) and the message ("notice-compose-content", at
// least 10, at most 5000), both judged trimmed when "notice-compose-submit" is pressed;
// "notice-compose-cancel" closes it without a result.

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace corvalin::community {

class NoticeComposer : public QWidget {
    Q_OBJECT

public:
    explicit NoticeComposer(QWidget* parent = nullptr);

    // The trimmed title and message once both rules hold; none while one fails (its field
    // then shows the rule's message).
    std::optional<std::pair<std::string, std::string>> validate();

    QLineEdit* titleField() const { return title_; }
    QPlainTextEdit* contentField() const { return content_; }

signals:
    void submitted(QString title, QString content);

private:
    QLineEdit* title_;
    QPlainTextEdit* content_;
    QLabel* titleError_;
    QLabel* contentError_;
    QLabel* contentCounter_;
};

// Opens the composer over the window of `context`; answers the trimmed pair, or none when it
// was cancelled or dismissed.
QCoro::Task<std::optional<std::pair<std::string, std::string>>>
openNoticeComposer(QWidget* context);

} // namespace corvalin::community
