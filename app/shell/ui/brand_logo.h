#pragma once

#include <QWidget>

#include <optional>

namespace corvalin::shell {

// The app's logo: the logo art of the app's assets (shell/ui/brand_assets.h), else the brand
// mark drawn in the theme's colours; rounded corners of the theme's logo radius unless a
// radius is given.
class BrandLogo : public QWidget {
    Q_OBJECT

public:
    explicit BrandLogo(double size, QWidget* parent = nullptr,
                       std::optional<double> cornerRadius = std::nullopt);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    std::optional<double> cornerRadius_;
};

} // namespace corvalin::shell
