#pragma once

// Cards and rows the account, shop and community pages are assembled from.

#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace corvalin::shell {

// A card with a header row (optional Material icon and the title) over its children.
class SectionCard : public QWidget {
public:
    SectionCard(const QString& title, const std::vector<QWidget*>& children,
                const QString& icon = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* header_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
};

// A label-value row: the label (flex 2) and the value view, or else the value text in weight
// 500 aligned to the end (flex 3).
class InfoRow : public QWidget {
public:
    InfoRow(const QString& label, const QString& value, QWidget* valueView = nullptr,
            QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_ = nullptr;
    QLabel* value_ = nullptr;
};

// A short accent bar followed by a bold section title.
class SectionHeader : public QWidget {
public:
    explicit SectionHeader(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
};

// A raised card around its child; with a tap callback it plays a light haptic and runs it.
class SurfaceCard : public QWidget {
public:
    SurfaceCard(QWidget* child, std::function<void()> onTap = {}, int margin = 0,
                QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPainterPath cardOutline() const;

    std::function<void()> onTap_;
    int margin_;
};

} // namespace corvalin::shell
