#include "delivery_target.h"

#include <unordered_map>

namespace engine::detail {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<const QObject*, std::shared_ptr<DeliveryTarget>> targets;
};

// Never destroyed: context objects may die during static destruction at exit.
Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

} // namespace

std::shared_ptr<DeliveryTarget> DeliveryTarget::of(QObject* context) {
    if (!context)
        return nullptr;
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto& target = reg.targets[context];
    if (!target) {
        target = std::make_shared<DeliveryTarget>(context);
        std::weak_ptr<DeliveryTarget> weak = target;
        // Runs on the destroying thread, before Qt drops the object's posted events.
        QObject::connect(context, &QObject::destroyed, [weak, context] {
            auto& r = registry();
            std::lock_guard guard(r.mutex);
            if (auto t = weak.lock())
                t->markDestroyed();
            auto it = r.targets.find(context);
            if (it != r.targets.end() && it->second == weak.lock())
                r.targets.erase(it);
        });
    }
    return target;
}

} // namespace engine::detail
