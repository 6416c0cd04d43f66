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

// Empties the field, with the caret at the start and no selection.
void clearTextController(QLineEdit* field);

} // namespace corvalin::shell
