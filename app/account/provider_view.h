#pragma once

// How an account page finds its view of the provider: the provider layer's object is the view
// itself (a scripted stand-in), or holds one as a direct child (tests, the snapshot tool), or
// is the app's ApiProvider, over which the view is made at the first lookup as its child.

#include "api/api_provider.h"
#include "shell/app_providers.h"

#include <QObject>

namespace corvalin::account {

template <typename View, typename ProviderView> View* findProviderView(const QObject* place) {
    QObject* provider = shell::findAppObject(place, shell::AppObjectKind::apiProvider);
    if (provider == nullptr)
        return nullptr;
    if (auto* view = qobject_cast<View*>(provider))
        return view;
    if (auto* view = provider->findChild<View*>(QString(), Qt::FindDirectChildrenOnly))
        return view;
    auto* api = qobject_cast<api::ApiProvider*>(provider);
    return api != nullptr ? new ProviderView(*api) : nullptr;
}

} // namespace corvalin::account
