#pragma once

#include <QWidget>

#include <string>

namespace corvalin::shell {

// Stands in for a page that is not built yet, so that every route opens: the page's name on
// the theme's background. Its key is "placeholder-<route name>".
class PlaceholderPage : public QWidget {
    Q_OBJECT

public:
    PlaceholderPage(std::string routeName, std::string locationText, QWidget* parent = nullptr);

    const std::string& routeName() const { return routeName_; }
    const std::string& locationText() const { return locationText_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string routeName_;
    std::string locationText_;
};

} // namespace corvalin::shell
