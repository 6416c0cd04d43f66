#pragma once

// Shared callbacks that close what a screen opened, bound to the place they are called from,
// and the small text-field helper screens use.

class QLineEdit;
class QWidget;

namespace corvalin::shell {

// Closes the topmost route around `place`: the sheet or dialog it sits in, else the topmost
// sheet or dialog of its window; with no result. Nothing when none is open.
void popCurrentRoute(QWidget* place);
// Same as popCurrentRoute: closes the dialog or sheet `place` belongs to.
void popDialog(QWidget* place);
void dismissDialog(QWidget* place);

// Goes back one page in the app's router from `place`: the top page closes without a result.
// With no page under it (a page the app went to rather than pushed) the app goes home to the
// dashboard instead; on a shell page nothing happens.
void popRoute(QWidget* place);
// A light haptic tap, then the same as popRoute.
void popRouteWithHaptic(QWidget* place);

// Empties the field, with the caret at the start and no selection.
void clearTextController(QLineEdit* field);

} // namespace corvalin::shell
