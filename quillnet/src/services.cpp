#include "services.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillnet {
namespace {

// Log lines as the engine writes them: a level word, sometimes wrapped in colour escapes.
constexpr const char* kColourInfo = "\x1b[36mINFO\x1b[0m";
constexpr const char* kColourDebug = "\x1b[90mDEBUG\x1b[0m";

struct Service {
    int64_t handle = 0;
    QuillnetLogCallback logCallback = nullptr;
    std::string summary;

    std::mutex lock;
    std::condition_variable changed;
    bool startLinesWritten = false;
    bool closeRequested = false;
    bool starting = false; // a start waits for the start lines; close waits for it
    std::thread worker;

    void log(const std::string& text) const {
        if (logCallback)
            logCallback(text.c_str());
    }

    // The service's own thread: announces the start, idles until closed, announces the close.
    void run() {
        const std::string name = "service " + std::to_string(handle);
        log(std::string(kColourInfo) + "[0000] router: " + name + " uses " + summary);
        log(std::string(kColourDebug) + "[0000] dns: cache ready");
        log("TRACE[0000] inbound/tun: polling device");
        log(std::string(kColourInfo) + "[0000] inbound/tun: " + name + " started");
        std::unique_lock guard(lock);
        startLinesWritten = true;
        changed.notify_all();
        changed.wait(guard, [this] { return closeRequested; });
        guard.unlock();
        log(std::string(kColourInfo) + "[0001] inbound/tun: " + name + " closed");
    }
};

struct Registry {
    std::mutex lock;
    int64_t nextHandle = 1;
    std::map<int64_t, std::shared_ptr<Service>> services;
};

Registry& registry() {
    static auto* instance = new Registry; // never destroyed: services may run at exit
    return *instance;
}

std::shared_ptr<Service> find(int64_t handle) {
    std::lock_guard guard(registry().lock);
    const auto found = registry().services.find(handle);
    return found == registry().services.end() ? nullptr : found->second;
}

std::string unknown(int64_t handle) {
    return "unknown service handle " + std::to_string(handle);
}

} // namespace

int64_t Services::create(QuillnetLogCallback logCallback, const std::string& summary) {
    auto service = std::make_shared<Service>();
    service->logCallback = logCallback;
    service->summary = summary;
    std::lock_guard guard(registry().lock);
    service->handle = registry().nextHandle++;
    registry().services.emplace(service->handle, service);
    return service->handle;
}

std::optional<std::string> Services::start(int64_t handle) {
    const auto service = find(handle);
    if (!service)
        return unknown(handle);
    std::unique_lock guard(service->lock);
    // Closed between the look-up and here: the handle is gone.
    if (service->closeRequested)
        return unknown(handle);
    if (service->worker.joinable())
        return "service " + std::to_string(handle) + " is already running";
    service->starting = true;
    service->worker = std::thread([service] { service->run(); });
    service->changed.wait(guard, [&] { return service->startLinesWritten; });
    service->starting = false;
    service->changed.notify_all();
    return std::nullopt;
}

std::optional<std::string> Services::close(int64_t handle) {
    std::shared_ptr<Service> service;
    {
        std::lock_guard guard(registry().lock);
        const auto found = registry().services.find(handle);
        if (found == registry().services.end())
            return unknown(handle);
        service = found->second;
        registry().services.erase(found);
    }
    std::thread worker;
    {
        // A start in progress on another thread is waited for, so its thread object is never
        // left running when the service goes (which would abort the process).
        std::unique_lock guard(service->lock);
        service->closeRequested = true;
        service->changed.notify_all();
        service->changed.wait(guard, [&] { return !service->starting; });
        worker = std::move(service->worker);
    }
    if (worker.joinable())
        worker.join();
    return std::nullopt;
}

} // namespace quillnet
