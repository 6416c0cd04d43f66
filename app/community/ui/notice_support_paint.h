#pragma once

// Small helpers the support, notice and rating widgets share: a service text out of a JSON map
// for a widget, and a label colour kept in step with the theme.

#include "platform/json.h"

#include <QColor>
#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace corvalin::community {

// The member as widget text: texts as they are, other values in their JSON form, empty when
// absent or null.
QString jsonText(const Json& object, const char* key);
// The member when it is a text.
std::optional<std::string> jsonString(const Json& object, const char* key);
// Sets the widget's text colour, only when it differs (a new palette repaints).
void tintText(QWidget* widget, QColor colour);
// A box with a spinner (32, stroke 3) in its centre, named `key`.
QWidget* centredSpinner(QWidget* parent, const char* key);

} // namespace corvalin::community
