#pragma once

// The dashboard's service-log panel: a section that opens to show the tunnel service's lines
// (oldest first, each coloured by its level marker) in a fixed-height box with their count,
// and, while open, a button that copies the export. Without a tunnel controller it is a
// single dimmed row.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;

namespace corvalin::shell {
class ExpandableTile;
class LazyList;
} // namespace corvalin::shell
namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::connection {

class ServiceLogPanel : public QWidget {
public:
    struct Actions {
        std::function<void()> toggle;
        std::function<void()> copy;
    };

    ServiceLogPanel(const texts::AppLocalizations& t, Actions actions, QWidget* parent = nullptr);

    // Without a controller the panel is the fallback row.
    void setControllerAvailable(bool available);
    void setOpen(bool open);
    bool isOpen() const { return open_; }
    void setLines(std::vector<std::string> lines);
    const std::vector<std::string>& lines() const { return lines_; }

private:
    const texts::AppLocalizations& texts_;
    QWidget* fallback_ = nullptr;
    shell::ExpandableTile* tile_ = nullptr;
    shell::LazyList* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* count_ = nullptr;
    std::vector<std::string> lines_;
    bool open_ = false;
};

} // namespace corvalin::connection
