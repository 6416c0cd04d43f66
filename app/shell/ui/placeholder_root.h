#pragma once

#include <QWidget>

#include <memory>

namespace corvalin::shell {

// The root the app shows until the app root with its screens exists: the product name.
std::unique_ptr<QWidget> makePlaceholderRoot();

} // namespace corvalin::shell
