#pragma once

#include <QWidget>

namespace corvalin::shell {

// The app's logo: "logo.png" from the app's assets when present, else the brand mark drawn in
// the theme's colours; rounded corners of the theme's logo radius.
class BrandLogo : public QWidget {
    Q_OBJECT

public:
    explicit BrandLogo(double size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
};

} // namespace corvalin::shell
