#pragma once

// Opening a system library on first use and looking its functions up, for the libraries the
// app opens rather than links (the crypto and the TLS library): a missing library or function
// is warned about once and reported as none.

#include <QLoggingCategory>

namespace corvalin::platform {

// The library's handle, never closed (its functions stay in use until the process ends); null,
// warned in `category`, when it cannot be loaded.
void* openSystemLibrary(const char* fileName, const QLoggingCategory& category);

// The address of `name` in the library of `handle` (or in one it depends on); null, warned in
// `category` as "<library> has no <name>", when there is none.
void* systemLibraryFunction(void* handle, const char* library, const char* name,
                            const QLoggingCategory& category);

// `systemLibraryFunction` into a typed pointer; false when it is missing.
template <class Function>
bool lookUpFunction(void* handle, const char* library, const char* name, Function& target,
                    const QLoggingCategory& category) {
    target = reinterpret_cast<Function>(systemLibraryFunction(handle, library, name, category));
    return target != nullptr;
}

} // namespace corvalin::platform
