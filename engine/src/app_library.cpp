#include "app_library.h"

#include <dlfcn.h>

#include <system_error>

namespace engine::detail {

std::variant<CorvalinAppEntry, std::string> loadAppEntry(const std::filesystem::path& path,
                                                         const std::string& entrySymbol) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return "app library not found: " + path.string();
    }
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        return "app library " + path.string() +
               " cannot be loaded: " + (reason ? reason : "unknown reason");
    }
    void* symbol = dlsym(handle, entrySymbol.c_str());
    if (!symbol) {
        dlclose(handle); // none of its code ran, so it can go again
        return "app library " + path.string() + " has no entry function \"" + entrySymbol + "\"";
    }
    return reinterpret_cast<CorvalinAppEntry>(symbol);
}

} // namespace engine::detail
