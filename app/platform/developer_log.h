#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvalin::platform {

// The app's developer log: diagnostic records that carry the name of the logger that wrote
// them, kept apart from the plain console lines of the components. By default each record
// becomes one line "[<logger>] <message>" on standard error.
struct DeveloperLogRecord {
    std::string logger;
    std::string message;
};

using DeveloperLogSink = std::function<void(const DeveloperLogRecord&)>;

void writeDeveloperLog(std::string_view logger, std::string_view message);

// Routes the developer log to another sink for the life of this object (tests).
class ScopedDeveloperLogSink {
public:
    explicit ScopedDeveloperLogSink(DeveloperLogSink sink);
    ~ScopedDeveloperLogSink();
    ScopedDeveloperLogSink(const ScopedDeveloperLogSink&) = delete;
    ScopedDeveloperLogSink& operator=(const ScopedDeveloperLogSink&) = delete;

private:
    DeveloperLogSink previous_;
};

} // namespace corvalin::platform
