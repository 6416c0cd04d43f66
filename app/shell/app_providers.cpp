#include "shell/app_providers.h"

#include "backend/cache_store.h"

namespace corvalin::shell {
namespace {

std::size_t indexOf(AppObjectKind kind) {
    return static_cast<std::size_t>(kind);
}

} // namespace

AppProviders::AppProviders(Factories factories, QObject* parent) : QObject(parent) {
    slots_[indexOf(AppObjectKind::cacheStore)].factory = std::move(factories.createCacheStore);
    slots_[indexOf(AppObjectKind::kwtProvider)].factory = std::move(factories.createKwtProvider);
    slots_[indexOf(AppObjectKind::apiProvider)].factory = std::move(factories.createApiProvider);
}

AppProviders::~AppProviders() {
    disposeAll();
}

QObject* AppProviders::obtain(AppObjectKind kind) {
    Slot& slot = slots_[indexOf(kind)];
    if (slot.provided.object || disposed_ || !slot.factory || slot.creating) {
        return slot.provided.object.get();
    }
    // A factory that asks for its own kind again (directly or through another factory) gets
    // none instead of recursing.
    slot.creating = true;
    emit making(kind);
    ProvidedObject made = slot.factory(*this);
    slot.creating = false;
    if (!made.object) {
        return nullptr;
    }
    slot.provided = std::move(made);
    return slot.provided.object.get();
}

QObject* AppProviders::existing(AppObjectKind kind) const {
    return slots_[indexOf(kind)].provided.object.get();
}

void AppProviders::disposeAll() {
    disposed_ = true;
    // Innermost first: the ApiProvider still holds the other two while it disposes.
    for (AppObjectKind kind :
         {AppObjectKind::apiProvider, AppObjectKind::kwtProvider, AppObjectKind::cacheStore}) {
        Slot& slot = slots_[indexOf(kind)];
        if (slot.provided.object && slot.provided.dispose) {
            slot.provided.dispose();
        }
    }
    for (AppObjectKind kind :
         {AppObjectKind::apiProvider, AppObjectKind::kwtProvider, AppObjectKind::cacheStore}) {
        slots_[indexOf(kind)].provided = {};
    }
}

AppProviders* findAppProviders(const QObject* place) {
    for (const QObject* node = place; node != nullptr; node = node->parent()) {
        if (auto* layer = qobject_cast<AppProviders*>(const_cast<QObject*>(node))) {
            return layer;
        }
        if (auto* layer = node->findChild<AppProviders*>(QString(), Qt::FindDirectChildrenOnly)) {
            return layer;
        }
    }
    return nullptr;
}

QObject* findAppObject(const QObject* place, AppObjectKind kind) {
    AppProviders* layer = findAppProviders(place);
    if (layer == nullptr) {
        return nullptr;
    }
    // The ApiProvider's scope is the innermost: every lookup passes it first and makes it.
    for (AppObjectKind scope :
         {AppObjectKind::apiProvider, AppObjectKind::kwtProvider, AppObjectKind::cacheStore}) {
        QObject* object = layer->obtain(scope);
        if (scope == kind) {
            return object;
        }
    }
    return nullptr;
}

backend::CacheStore* findCacheStore(const QObject* place) {
    return qobject_cast<backend::CacheStore*>(findAppObject(place, AppObjectKind::cacheStore));
}

} // namespace corvalin::shell
