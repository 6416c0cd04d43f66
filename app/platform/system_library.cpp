#include "platform/system_library.h"

#include "platform/logging.h"

#include <dlfcn.h>

namespace corvalin::platform {

void* openSystemLibrary(const char* fileName, const QLoggingCategory& category) {
    void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        log::warn(category, "Cannot load ", fileName, ": ", reason ? reason : "unknown reason");
    }
    return handle;
}

void* systemLibraryFunction(void* handle, const char* library, const char* name,
                            const QLoggingCategory& category) {
    void* address = dlsym(handle, name);
    if (!address)
        log::warn(category, library, " has no ", name);
    return address;
}

} // namespace corvalin::platform
