#pragma once

#include <QWidget>

namespace corvalin::shell {

// One line of plain text cut with an ellipsis when it does not fit; its colour and size come
// from the theme through the owner.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setPixelSize(double size);
    void setBold(bool bold);
    void setMuted(bool muted);
    // A weight other than normal or bold (100..900).
    void setWeight(int weight);
    // A colour of the owner's choosing instead of the theme's text colour.
    void setColour(QColor colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString text_;
    double pixelSize_ = 14;
    bool bold_ = false;
    bool muted_ = false;
    int weight_ = 0;
    QColor colour_;
};

} // namespace corvalin::shell
