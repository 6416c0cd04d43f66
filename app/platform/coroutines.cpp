#include "platform/coroutines.h"

#include "platform/logging.h"

#include <QMetaObject>
#include <corvalin/outside_text.h>

namespace corvalin::platform {

namespace detail {
std::string describeOwner(const QObject* owner) {
    if (!owner)
        return "the app";
    std::string name = owner->metaObject()->className();
    if (!owner->objectName().isEmpty())
        name += " \"" + owner->objectName().toStdString() + "\"";
    return name;
}
} // namespace detail

void logEscapedFailure(const std::string& ownerName, const std::exception_ptr& error) {
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const OwnerGone&) {
        // The flow's owner went away; ending quietly is what the guard is for.
    } catch (const std::exception& e) {
        qCWarning(log::coroutine, "A flow of %s ended with an error: %s", ownerName.c_str(),
                  outside::escapeControlCharacters(e.what()).c_str());
    } catch (...) {
        qCWarning(log::coroutine, "A flow of %s ended with an unknown error", ownerName.c_str());
    }
}

} // namespace corvalin::platform
