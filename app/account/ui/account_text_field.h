#pragma once

// A labelled text field of the account forms: an icon in front, the field, an optional
// show/hide toggle for passwords, and the error or note line under it. Texts are plain.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QToolButton;

namespace corvalin::account {

class AccountTextField : public QWidget {
public:
    struct Options {
        QString key;  // object name of the field
        QString icon; // Material icon name
        bool secret = false;
        bool emailKeyboard = false;
        // Rewrites what was typed (input filters); none keeps it.
        std::function<std::string(std::string_view typed)> filter;
        std::function<void(const std::string&)> onEdited;
    };

    explicit AccountTextField(Options options, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    // Sets the text unless the field already shows it (the caret stays where it is).
    void setText(const std::string& text);
    std::string text() const;
    void setError(const std::optional<std::string>& error);
    // A note under the field (hint or bonus), hidden when empty.
    void setNote(const QString& note, const QString& noteKey = {});
    QLineEdit* lineEdit() const { return edit_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggleHidden();
    void onTextEdited(const QString& text);

    Options options_;
    QLabel* caption_ = nullptr;
    QLabel* iconLabel_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QToolButton* toggle_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* note_ = nullptr;
    QWidget* box_ = nullptr;
    bool hidden_ = true;
};

} // namespace corvalin::account
