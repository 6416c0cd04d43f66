#pragma once

#include "shell/route_table.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>

namespace corvalin::shell {

// Makes the page of a route for a location (the query carries the page's arguments).
using PageFactory = std::function<std::unique_ptr<QWidget>(const Location& location)>;

// The page of a route's path; a placeholder for routes whose page is not built yet. None for a
// path without a route or a route that only redirects.
PageFactory pageFactoryFor(std::string_view path);

// The page shown for a path the route table does not know.
std::unique_ptr<QWidget> makeUnknownPathPage(const Location& location);

} // namespace corvalin::shell
