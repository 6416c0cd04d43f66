// Keeps the widget library non-empty while it has no screens of its own.
namespace corvalin::ui {
int uiAnchor() {
    return 0;
}
} // namespace corvalin::ui
