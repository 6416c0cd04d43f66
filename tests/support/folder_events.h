#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Records what happens to the entries of one folder (inotify), so a test can tell how a file
// came to be: written in place, or written elsewhere and renamed onto its name.
class FolderEvents {
public:
    explicit FolderEvents(const std::string& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) {
            ::inotify_add_watch(fd_, folder.c_str(),
                                IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE);
        }
    }
    ~FolderEvents() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    bool valid() const { return fd_ >= 0; }

    // The events since the last call, each "<KIND> <name>" (CREATE, MODIFY, CLOSE_WRITE,
    // MOVED_FROM, MOVED_TO, DELETE).
    std::vector<std::string> take() {
        std::vector<std::string> events;
        alignas(inotify_event) char buffer[4096];
        while (fd_ >= 0) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t offset = 0; offset < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                const std::string name = event->len ? event->name : "";
                if (const char* kind = kindOf(event->mask))
                    events.push_back(std::string(kind) + " " + name);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return events;
    }

private:
    static const char* kindOf(std::uint32_t mask) {
        if (mask & IN_CREATE)
            return "CREATE";
        if (mask & IN_MODIFY)
            return "MODIFY";
        if (mask & IN_CLOSE_WRITE)
            return "CLOSE_WRITE";
        if (mask & IN_MOVED_FROM)
            return "MOVED_FROM";
        if (mask & IN_MOVED_TO)
            return "MOVED_TO";
        if (mask & IN_DELETE)
            return "DELETE";
        return nullptr;
    }

    int fd_;
};

} // namespace testing_support
