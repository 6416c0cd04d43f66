#pragma once

// The open ticket in place of the tabs: the status line ("support-status-line"), the
// conversation ("support-thread", one bubble "support-message-<n>" per message, the user's on
// the right) and the reply bar ("support-reply-field", "support-reply-counter",
// "support-send-button").

#include "platform/json.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QAbstractButton;

namespace corvalin::shell {
class LazyList;
}

namespace corvalin::community {

class SupportDesk;

class SupportThreadView : public QWidget {
public:
    SupportThreadView(SupportDesk& desk, QWidget* parent);
    // Shows the desk's open ticket and conversation.
    void refresh();
    void clearReply();
    // Scrolls the conversation to its end (after the next frame).
    void scrollToEnd();

    shell::LazyList* thread() const { return thread_; }
    QPlainTextEdit* replyField() const { return reply_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void send();
    void refreshReplyBar();

    SupportDesk& desk_;
    QWidget* loading_;
    QWidget* body_;
    QWidget* statusLine_ = nullptr;
    shell::LazyList* thread_;
    QLabel* counter_;
    QPlainTextEdit* reply_;
    QAbstractButton* sendButton_;
    Json shownMessages_ = Json::array();
    Json shownTicket_;
};

} // namespace corvalin::community
