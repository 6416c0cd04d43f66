#pragma once

#include <QWidget>

#include <memory>

namespace corvalin::connection {
class KwtBridge;
}

namespace corvalin::shell {

// The app root over the process's own objects: the cache store over the shared preferences,
// protector and request routine; the engine's next-frame callbacks and branding channel; the
// request routine's unauthorized hook pointing at the root's sign-in prompt.
std::unique_ptr<QWidget> makeAppRoot(connection::KwtBridge& bridge);

} // namespace corvalin::shell
