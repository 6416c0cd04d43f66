#pragma once

// The route-mode sheet: two selectable cards, smart routing and global routing, with the
// stored mode marked. A tap closes the sheet and hands the chosen mode on (the dashboard's
// route-mode change does nothing for the mode already stored).

#include <QWidget>

#include <functional>

namespace corvalin::connection {

// One selectable card: a radio mark, the title and the description; the whole card is the tap.
class RouteModeOption : public QWidget {
public:
    RouteModeOption(const char* key, const QString& title, const QString& description,
                    bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
    bool selected() const { return selected_; }
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool selected_;
    std::function<void()> onTap_;
};

// Opens the sheet over the window of `context`; `choose` runs after the sheet has closed.
void openRouteModeSheet(QWidget* context, bool global, std::function<void(bool global)> choose);

} // namespace corvalin::connection
