#pragma once

// The referral screen's tab bar: the tabs side by side from the start, the selected one in
// white on a primary-coloured indicator with corner radius 8, the others in the text colour
// at 60 %; it scrolls sideways when the window is too narrow for all of them.

#include <QAbstractButton>
#include <QScrollArea>
#include <QStringList>

#include <functional>
#include <vector>

namespace corvalin::community {

class ReferralTabButton : public QAbstractButton {
public:
    ReferralTabButton(const QString& label, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};

class ReferralTabBar : public QScrollArea {
public:
    // `onSelect` runs with the index of a tapped tab.
    ReferralTabBar(const QStringList& labels, std::function<void(int)> onSelect,
                   QWidget* parent = nullptr);
    void setCurrent(int index);
    ReferralTabButton* tab(int index) const { return tabs_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<ReferralTabButton*> tabs_;
};

} // namespace corvalin::community
