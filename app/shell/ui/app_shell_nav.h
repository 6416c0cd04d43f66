#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

namespace corvalin::shell {

class BrandLogo;
class ElidedLabel;
class Router;
class ShellNavButton;

// The frame of the three shell pages (dashboard, shop, profile). At least 960 logical pixels
// wide: a header band (logo, brand, three navigation buttons) above the page; narrower: the
// page above a 68 px bottom bar. Its selection is derived from the router's location every
// time, so a navigation from anywhere moves it.
class AppShellNav : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWideMinWidth = 960;
    static constexpr int kBottomBarHeight = 68;

    explicit AppShellNav(Router& router, QWidget* parent = nullptr);
    ~AppShellNav() override;

    // Shows the page inside the frame, replacing the previous one.
    void setPage(std::unique_ptr<QWidget> page);
    QWidget* page() const { return page_; }

    int currentIndex() const;
    bool isWide() const;

    // Goes to the shell page of the index (0..2) unless it is the current one; a light haptic
    // tap goes with a change.
    void select(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    void refreshTexts();
    void refreshSelection();

    QPointer<Router> router_;
    QWidget* page_ = nullptr;
    QWidget* header_ = nullptr;
    BrandLogo* logo_ = nullptr;
    ElidedLabel* brandName_ = nullptr;
    ElidedLabel* tagline_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    std::array<ShellNavButton*, 3> headerButtons_{};
    std::array<ShellNavButton*, 3> barButtons_{};
};

} // namespace corvalin::shell
