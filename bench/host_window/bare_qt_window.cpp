// The reference for the host's start-up figures: a bare Qt window of the same size with one
// label, shown at once, reporting the moment it is shown the way the host does.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Corvalin");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("Corvalin", &window));
    window.setGeometry(431, 213, 1058, 654);
    window.show();
    std::fprintf(stderr, "[host] main window shown\n");
    return QApplication::exec();
}
