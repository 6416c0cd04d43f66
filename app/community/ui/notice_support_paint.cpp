#include "community/ui/notice_support_paint.h"

#include "shell/ui/loading_spinner.h"

#include <QVBoxLayout>
#include <QWidget>

namespace corvalin::community {

QString jsonText(const Json& object, const char* key) {
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return {};
    return QString::fromStdString(found->is_string() ? found->get<std::string>() : found->dump());
}

std::optional<std::string> jsonString(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

void tintText(QWidget* widget, QColor colour) {
    QPalette palette = widget->palette();
    if (palette.color(QPalette::WindowText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QWidget* centredSpinner(QWidget* parent, const char* key) {
    auto* box = new QWidget(parent);
    box->setObjectName(QString::fromLatin1(key));
    auto* column = new QVBoxLayout(box);
    column->addWidget(new shell::LoadingSpinner(32, std::nullopt, 3, box), 0, Qt::AlignCenter);
    return box;
}

} // namespace corvalin::community
