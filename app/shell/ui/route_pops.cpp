/*
 * Closes sheets, dialogs and pages on behalf of the widget that asks. Sheets and dialogs are
 * searched for in the widget tree, first upwards from the caller and then across its window, while
 * pages go through the router. The two paths are separate: popRoute does not look for an open
 * sheet or dialog.
 */
#include "shell/ui/route_pops.h"

#include "platform/haptics.h"
#include "shell/router.h"
#include "shell/ui/titled_sheet.h"

#include <QDialog>
#include <QLineEdit>

namespace corvalin::shell {

namespace {
// The nearest open sheet or dialog at or above the place.
bool closeEnclosing(QWidget* place) {
    // The walk starts at the place itself, so a sheet or dialog may pass itself.
    for (QWidget* node = place; node != nullptr; node = node->parentWidget()) {
        if (auto* sheet = qobject_cast<TitledSheet*>(node)) {
            sheet->close();
            return true;
        }
        if (auto* dialog = qobject_cast<QDialog*>(node)) {
            dialog->reject();
            return true;
        }
    }
    return false;
}
} // namespace

void popCurrentRoute(QWidget* place) {
    if (place == nullptr || closeEnclosing(place))
        return;
    // Called from the page under it: the topmost open sheet or dialog of the window goes.
    QWidget* window = place->window();
    const auto sheets = window->findChildren<TitledSheet*>(Qt::FindDirectChildrenOnly);
    // Children are listed in order, so going backwards meets the last one first.
    for (auto it = sheets.rbegin(); it != sheets.rend(); ++it) {
        // isHidden is true only for a sheet hidden itself, so one in a window that is not on
        // screen still counts as open.
        if (!(*it)->isHidden()) {
            (*it)->close();
            return;
        }
    }
    // Searched at every depth, as a dialog's parent may be a widget deep inside a page.
    const auto dialogs = window->findChildren<QDialog*>();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        if ((*it)->isVisible()) {
            (*it)->reject();
            return;
        }
    }
}

void popDialog(QWidget* place) {
    popCurrentRoute(place);
}

void dismissDialog(QWidget* place) {
    popCurrentRoute(place);
}

void popRoute(QWidget* place) {
    Router* router = findRouter(place);
    if (router == nullptr || router->pop())
        return;
    // Reached only when the router had nothing to pop. A path without a route is treated like a
    // page outside the shell and leads to the first shell route.
    const RouteSpec* route = findRoute(router->location().path);
    if (route == nullptr || !route->inShell)
        router->go(shellRoutes().front());
}

void popRouteWithHaptic(QWidget* place) {
    platform::playHaptic(platform::HapticFeedback::lightImpact);
    popRoute(place);
}

void clearTextController(QLineEdit* field) {
    if (field == nullptr)
        return;
    field->clear();
    field->setCursorPosition(0);
    field->deselect();
}

} // namespace corvalin::shell
