// The host program: opens the main window with the engine and the app from the "data" folder beside
// the program, runs the event loop and ends the process. Started with "--tunnel-service" it is
// the windowless tunnel service instead (service/tunnel_service.h).

#include "console_lines.h"
#include "entry_arguments.h"
#include "host_window.h"
#include "platform/ui_language.h"
#include "service/tunnel_service.h"

#include <corvalin/version.h>
#include <engine/allocator.h>

#include <QApplication>
#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace {

bool asksForVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            return false;
        if (argument == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    using namespace corvalin::host;
    // The service mode decides first, before any thread starts: it takes the starting user's
    // file identity, which only threads started afterwards inherit.
    if (service::asksForServiceMode(argc, argv)) {
        if (argc != 2) {
            writeConsoleErrorLine("[TunnelService] The service mode takes no further arguments");
            return service::kServiceStartRefused;
        }
        return service::runTunnelServiceProgram();
    }
    engine::keepLargeBlocksForReuse();

    if (asksForVersion(argc, argv)) {
        std::cout << corvalin::kVersionText << std::endl;
        return 0;
    }
    if (::geteuid() == 0) {
        writeConsoleErrorLine("[host] Corvalin need not run as root: the tunnel runs in a "
                              "service of its own, the window needs no raised rights");
    }

    engine::EngineProject project;
    project.dataFolder = "data";
    project.entryArguments = entryArgumentsUtf8(argc, argv);
    engine::startLoadingApp(project);

    // fontconfig reads its configuration and font caches (some 3-5 ms) at its first use, the
    // system font list read below once the toolkit has started; begun here, that overlaps the
    // toolkit's own start instead.
    std::jthread fontconfigStart([] { FcInit(); });

    QApplication application(argc, argv);
    // The app's first frame draws text, and the first use of a font reads the system's font
    // list (some 5 ms). It is read on a thread of its own while the app module loads and
    // starts; the first frame then finds it ready (or waits for the rest).
    std::jthread fontList([&fontconfigStart] {
        fontconfigStart.join();
        QFontDatabase::families();
    });
    // Closing the main window ends the program, also while a dialog of the app is open.
    QApplication::setQuitOnLastWindowClosed(false);

    auto window = std::make_unique<HostWindow>(project);
    const auto title = platform::windowTitleFromEnvironment(platform::processEnvironment());
    if (!window->openWindow(QString::fromStdString(title))) {
        // The engine already said why on standard error; no dialog.
        window.reset();
        return 1;
    }
    window->setQuitOnClose(true);
    QApplication::exec();

    // Detached workers (a tunnel start, a permission check) may still run: end here without waiting
    // for them and without static clean-up.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}
