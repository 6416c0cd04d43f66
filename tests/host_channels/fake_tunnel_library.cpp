#include "fake_tunnel_library.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace fake_tunnel {
namespace {

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    Behaviour behaviour;
    bool held = false;
    bool released = false;
    std::vector<std::string> calls;
    int64_t nextHandle = 1;
};

State& state() {
    static State instance;
    return instance;
}

char* copyText(const std::optional<std::string>& text) {
    return text ? ::strdup(text->c_str()) : nullptr;
}

void record(const char* call) {
    std::lock_guard lock(state().mutex);
    state().calls.emplace_back(call);
}

char* setup(const char*, const char*, const char*, int64_t, int64_t) {
    return nullptr;
}
void setMemoryLimit(int64_t) {}

int64_t newService(const char*, int32_t, const QuillnetOptions*) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.calls.emplace_back("NewService");
    if (s.behaviour.holdNewService) {
        s.held = true;
        s.changed.notify_all();
        s.changed.wait(lock, [&] { return s.released; });
    }
    return s.behaviour.failNewService ? -1 : s.nextHandle++;
}

char* getLastError() {
    return copyText(std::string("no such node"));
}

char* serviceStart(int64_t) {
    record("ServiceStart");
    std::lock_guard lock(state().mutex);
    return copyText(state().behaviour.startError);
}

char* serviceClose(int64_t) {
    record("ServiceClose");
    std::lock_guard lock(state().mutex);
    return copyText(state().behaviour.closeError);
}

void freeString(char* text) {
    std::free(text);
}

} // namespace

void reset(Behaviour behaviour) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.behaviour = std::move(behaviour);
    s.held = false;
    s.released = false;
    s.calls.clear();
}

const corvalin::host::TunnelLibrary& library() {
    static const corvalin::host::TunnelLibrary table{&setup,        &setMemoryLimit, &newService,
                                                     &getLastError, &serviceStart,   &serviceClose,
                                                     &freeString};
    return table;
}

bool waitUntilHeld(std::chrono::milliseconds deadline) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, deadline, [&] { return s.held; });
}

void release() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.released = true;
    s.changed.notify_all();
}

std::vector<std::string> calls() {
    std::lock_guard lock(state().mutex);
    return state().calls;
}

} // namespace fake_tunnel
