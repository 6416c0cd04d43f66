#pragma once

// Our own share dialog, as Linux desktops have no system share sheet: it shows the text to
// share (and a preview of a shared image) and offers to copy the text or save the image.

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace corvalin::plugins {

struct ShareContent {
    std::string text;
    std::optional<std::vector<std::uint8_t>> image;
};

class ShareDialog : public QDialog {
    Q_OBJECT
public:
    enum class Outcome { Copied, Saved, Dismissed };

    // Saves the image and answers where; throws std::exception with a readable message.
    using ImageSaver = std::function<std::filesystem::path(const std::vector<std::uint8_t>&)>;

    ShareDialog(ShareContent content, ImageSaver saveImage, QWidget* parent = nullptr);

    Outcome outcome() const { return outcome_; }

signals:
    void shareFinished(plugins::ShareDialog::Outcome outcome);

protected:
    void done(int result) override;

private:
    void copyText();
    void saveImage();

    ShareContent content_;
    ImageSaver saveImage_;
    QLabel* error_ = nullptr;
    Outcome outcome_ = Outcome::Dismissed;
    bool finished_ = false;
};

} // namespace corvalin::plugins
