// The reference for the host's start-up figures: a bare Qt window of the same size with one
// label, shown at once, reporting the moment its first frame is on screen the way the host does.
#include "first_paint.h"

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
    corvalin::host::afterFirstPaint(&window,
                                    [] { std::fprintf(stderr, "[host] main window shown\n"); });
    window.show();
    return QApplication::exec();
}
