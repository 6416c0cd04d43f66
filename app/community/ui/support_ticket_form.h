#pragma once

// The support page's second tab: the subject ("support-subject-field", counter
// "support-subject-counter"), the message ("support-content-field", counter
// "support-content-counter"), the send button ("support-submit-button") and the response-time
// panel. The fields refuse input beyond 100 and 1000 characters.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace corvalin::shell {
class BusyButton;
}

namespace corvalin::community {

class SupportDesk;

class SupportTicketForm : public QWidget {
public:
    SupportTicketForm(SupportDesk& desk, QWidget* parent);
    void refresh();
    void clearFields();
    QLineEdit* subjectField() const { return subject_; }
    QPlainTextEdit* contentField() const { return content_; }

private:
    SupportDesk& desk_;
    QLineEdit* subject_;
    QPlainTextEdit* content_;
    QLabel* subjectCounter_;
    QLabel* contentCounter_;
    shell::BusyButton* send_;
};

// Sets a counter's text and colour: "<length>/<limit>", muted, orange or red.
void showCounter(QLabel* counter, std::size_t length, std::size_t limit, std::size_t orangeFrom,
                 std::size_t redFrom);

} // namespace corvalin::community
