#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

namespace corvalin::api {
class ApiProvider;
}
namespace corvalin::connection {
class KwtProvider;
}
namespace corvalin::backend {
class CacheStore;
}

namespace corvalin::shell {

// The app-wide state objects, from the outermost scope to the innermost.
enum class AppObjectKind { cacheStore = 0, kwtProvider = 1, apiProvider = 2 };

// One object made by a provider factory, and how the layer disposes of it when the root goes.
struct ProvidedObject {
    std::unique_ptr<QObject> object;
    std::function<void()> dispose; // may be empty
};

// The provider layer of the app root: the three app-wide state objects, each made by its
// factory at its first use and at most once, owned here and disposed (through the object's own
// dispose, innermost first) when the layer goes. The ApiProvider's factory obtains the other
// two from the layer, so it makes the KwtProvider when that does not exist yet.
class AppProviders : public QObject {
    Q_OBJECT

public:
    using Factory = std::function<ProvidedObject(AppProviders& layer)>;
    struct Factories {
        Factory createCacheStore;
        Factory createKwtProvider;
        Factory createApiProvider;
    };

    explicit AppProviders(Factories factories, QObject* parent = nullptr);
    ~AppProviders() override;

    // Obtains the object of that kind, making it when it does not exist yet. None when the
    // kind has no factory or the factory gave nothing.
    QObject* obtain(AppObjectKind kind);
    // The object when it already exists; never makes one.
    QObject* existing(AppObjectKind kind) const;

    // Disposes every object made so far (innermost first) and drops them; later lookups answer
    // none. Also run by the destructor.
    void disposeAll();

signals:
    // An object of that kind is being made: its factory starts (tests watch the order).
    void making(corvalin::shell::AppObjectKind kind);

private:
    struct Slot {
        Factory factory;
        ProvidedObject provided;
        bool creating = false;
    };
    std::array<Slot, 3> slots_;
    bool disposed_ = false;
};

// Walks from the place towards the root; at the first provider layer it obtains the objects
// from the innermost scope outwards (ApiProvider, KwtProvider, CacheStore) until the requested
// kind, as nested scopes would. None without a layer above the place. Never fails.
QObject* findAppObject(const QObject* place, AppObjectKind kind);

// The nearest provider layer above the place, or none.
AppProviders* findAppProviders(const QObject* place);

backend::CacheStore* findCacheStore(const QObject* place);

// Typed lookups of the objects that live in their own areas. The default argument is the
// area's class, so a caller that includes that class's header calls `findApiProvider(this)`.
template <class T = api::ApiProvider> T* findApiProvider(const QObject* place) {
    return qobject_cast<T*>(findAppObject(place, AppObjectKind::apiProvider));
}
template <class T = connection::KwtProvider> T* findKwtProvider(const QObject* place) {
    return qobject_cast<T*>(findAppObject(place, AppObjectKind::kwtProvider));
}

} // namespace corvalin::shell
