// The host program: starts the engine with the app from the "data" folder beside the
// program and shows the window once the app's first frame has been drawn.
#include <engine/engine.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The arguments after the program name go to the app, before Qt takes its own out.
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    QApplication application(argc, argv);

    engine::EngineProject project;
    project.dataFolder = "data";
    project.entryArguments = std::move(arguments);

    const int width = 1165;
    const int height = 720;
    auto controller = engine::ViewController::create(width, height, project);
    if (!controller->engine() || !controller->view()) {
        std::fprintf(stderr, "[host] cannot start: the engine or its view could not be created\n");
        return 1;
    }

    QWidget window;
    window.setObjectName("mainWindow");
    window.resize(width, height);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());

    // The window stays hidden until the app's first frame exists.
    controller->engine()->addNextFrameCallback([&window] {
        window.show();
        std::fprintf(stderr, "[host] main window shown\n");
    });
    controller->engine()->forceRedraw();

    application.exec();
    return 0;
}
