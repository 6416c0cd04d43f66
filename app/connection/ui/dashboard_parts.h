#pragma once

// The dashboard's smaller parts: the rounded panels of the connection stage, the status card,
// the server card, the usage line and the guest banner. Each shows what the screen hands it
// and forwards its taps; none of them looks anything up on its own.

#include "connection/probing/node_probe.h"
#include "shell/ui/shared_paint.h"

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace corvalin::texts {
class AppLocalizations;
}

namespace corvalin::connection {

class LatencyBadge;

// A compact icon button: a Material glyph in the theme's text colour (or the given colour),
// dimmed while disabled, without a frame.
class GlyphButton : public QPushButton {
public:
    GlyphButton(const QString& glyph, double size, QWidget* parent = nullptr);
    void setColour(std::optional<QColor> colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    std::optional<QColor> colour_;
};

// A rounded box with the thin outline border: the surface panel, the narrow layout's status
// panel in the primary container colour, or the scene with the brand picture behind it.
class DashboardPanel : public QWidget {
public:
    enum class Fill { surface, primaryContainer, scene };

    DashboardPanel(const char* key, Fill fill, std::function<void()> onTap = {},
                   QWidget* parent = nullptr);
    void setFill(Fill fill);
    void setRadii(shell::CornerRadii radii);
    Fill fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Fill fill_;
    shell::CornerRadii radii_{12, 12, 12, 12};
    std::function<void()> onTap_;
};

// The three texts of the status card: the caption, the value and the controller's label.
class StatusCardTexts : public QWidget {
public:
    explicit StatusCardTexts(const texts::AppLocalizations& t, QWidget* parent = nullptr);
    void show(const std::string& value, const std::string& label);

private:
    QLabel* value_;
    QLabel* label_;
};

// The chosen server: sparkles and "Smart selection" with the dashboard's latency badge for the
// automatic choice, else the country's flag and name; a tap opens the server list.
class ServerCardRow : public QWidget {
public:
    ServerCardRow(const texts::AppLocalizations& t, QWidget* parent = nullptr);
    void show(bool automatic, const std::string& flag, const std::string& name,
              const std::optional<CountryProbeProgress>& progress);

private:
    QLabel* flag_;
    QLabel* name_;
    LatencyBadge* badge_;
};

// The month's usage against the cap with an info button; in the error colour while over quota.
class UsageLimitLine : public QWidget {
public:
    explicit UsageLimitLine(std::function<void()> onInfo, QWidget* parent = nullptr);
    // None hides the line (no warning from the service).
    void show(std::optional<std::string> text, bool overQuota);

private:
    QLabel* text_;
    GlyphButton* info_;
};

// The banner of a guest account: the note and a pill that leads to registration.
class GuestBanner : public QWidget {
public:
    GuestBanner(const texts::AppLocalizations& t, std::function<void()> onRegister,
                QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace corvalin::connection
