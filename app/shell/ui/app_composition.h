#pragma once

#include <QWidget>

#include <memory>

namespace corvalin::shell {

class ProcessObjects;

// The app root over the process's long-lived objects, which must outlive it: the cache store
// over their preferences, protector and request routine, the tunnel controller over their
// bridge, the ApiProvider over their service; the engine's next-frame callbacks and branding
// channel; the request routine's unauthorized hook pointing at the root's sign-in prompt.
std::unique_ptr<QWidget> makeAppRoot(ProcessObjects& objects);

} // namespace corvalin::shell
