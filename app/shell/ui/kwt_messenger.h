#pragma once

// The in-app messenger: floating messages of four kinds at the bottom of the window. A new
// message replaces the one showing; the rules of replacing and hiding live in `MessageBoard`.

#include "shell/message_board.h"

#include <QWidget>

#include <chrono>
#include <optional>
#include <string>

namespace corvalin::platform {
class Timers;
}

namespace corvalin::shell {

// Shows `text` as a message of `type` for `duration`, in the window of `context` (or of the
// root navigator when none is given). Without either, logs "[KwtMessenger] No context
// available to show message: <text>" and shows nothing.
void showKwtMessage(QWidget* context, const std::string& text, KwtMessengerType type,
                    std::chrono::milliseconds duration,
                    std::optional<MessageAction> action = std::nullopt);

void showSuccessMessage(QWidget* context, const std::string& text);
void showErrorMessage(QWidget* context, const std::string& text);
void showWarningMessage(QWidget* context, const std::string& text,
                        std::chrono::milliseconds duration = message_duration::kDefault);
void showInfoMessage(QWidget* context, const std::string& text,
                     std::chrono::milliseconds duration = message_duration::kInfo,
                     std::optional<MessageAction> action = std::nullopt);

// The floating message as the messenger shows it (the gallery shows all four kinds).
QWidget* makeFloatingMessage(const KwtMessage& message, QWidget* parent);

// The messenger of a window: its board and the floating message it shows.
class KwtMessenger : public QObject {
    Q_OBJECT

public:
    // The window's messenger, made at its first use.
    static KwtMessenger& of(QWidget* window);
    // The timers every messenger made from now on uses (tests pass virtual time); none: the
    // system's.
    static void setTimers(platform::Timers* timers);

    MessageBoard& board() { return board_; }
    // The floating message now shown, if any.
    QWidget* visibleMessage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KwtMessenger(QWidget* window);
    void showCurrent();
    void placeMessage();

    QWidget* window_;
    MessageBoard board_;
    QWidget* message_ = nullptr;
};

} // namespace corvalin::shell
