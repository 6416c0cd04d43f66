#include "shell/app_providers.h"

#include <gtest/gtest.h>

#include <QObject>

#include <string>
#include <vector>

namespace {

using corvalin::shell::AppObjectKind;
using corvalin::shell::AppProviders;
using corvalin::shell::findAppObject;
using corvalin::shell::ProvidedObject;

// Three providers whose factories note what they make and dispose, in order; the ApiProvider's
// factory obtains the other two, as the real one does.
struct ProviderFixture {
    std::vector<std::string> events;
    QObject root;
    QObject* page = nullptr;
    AppProviders* layer = nullptr;

    ProviderFixture() {
        AppProviders::Factories factories;
        factories.createCacheStore = [this](AppProviders&) { return make("cache"); };
        factories.createKwtProvider = [this](AppProviders&) { return make("kwt"); };
        factories.createApiProvider = [this](AppProviders& providers) {
            ProvidedObject api = make("api");
            providers.obtain(AppObjectKind::cacheStore);
            providers.obtain(AppObjectKind::kwtProvider);
            return api;
        };
        layer = new AppProviders(std::move(factories), &root);
        page = new QObject(&root);
        new QObject(page); // a deeper place
    }

    ProvidedObject make(const std::string& name) {
        events.push_back("make " + name);
        ProvidedObject made{std::make_unique<QObject>(),
                            [this, name] { events.push_back("dispose " + name); }};
        made.object->setObjectName(QString::fromStdString(name));
        return made;
    }
};

TEST(AppProviders, FirstLookupOfAnyKindMakesTheApiProviderAndThroughItTheOthers) {
    for (AppObjectKind kind :
         {AppObjectKind::cacheStore, AppObjectKind::kwtProvider, AppObjectKind::apiProvider}) {
        ProviderFixture f;
        QObject* deep = f.page->children().front();
        QObject* found = findAppObject(deep, kind);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, f.layer->existing(kind));
        EXPECT_EQ(f.events, (std::vector<std::string>{"make api", "make cache", "make kwt"}));
        // A second lookup makes nothing.
        EXPECT_EQ(findAppObject(f.page, kind), found);
        EXPECT_EQ(f.events.size(), 3u);
    }
}

TEST(AppProviders, RootMakesTheCacheStoreAloneAtItsFirstBuild) {
    ProviderFixture f;
    f.layer->obtain(AppObjectKind::cacheStore);
    EXPECT_EQ(f.events, (std::vector<std::string>{"make cache"}));
    EXPECT_EQ(f.layer->existing(AppObjectKind::apiProvider), nullptr);
}

TEST(AppProviders, LookupWithoutAnEnclosingLayerAnswersNone) {
    QObject lonely;
    EXPECT_EQ(findAppObject(&lonely, AppObjectKind::apiProvider), nullptr);
    EXPECT_EQ(corvalin::shell::findCacheStore(&lonely), nullptr);
    EXPECT_EQ(findAppObject(nullptr, AppObjectKind::cacheStore), nullptr);
}

TEST(AppProviders, DisposesInnermostFirstAndAnswersNoneAfterwards) {
    ProviderFixture f;
    findAppObject(f.page, AppObjectKind::cacheStore);
    f.events.clear();
    f.layer->disposeAll();
    EXPECT_EQ(f.events, (std::vector<std::string>{"dispose api", "dispose kwt", "dispose cache"}));
    EXPECT_EQ(findAppObject(f.page, AppObjectKind::apiProvider), nullptr);
}

TEST(AppProviders, KindWithoutFactoryAnswersNoneAndTheOthersStillWork) {
    QObject root;
    AppProviders::Factories factories;
    factories.createCacheStore = [](AppProviders&) {
        return ProvidedObject{std::make_unique<QObject>(), {}};
    };
    auto* layer = new AppProviders(std::move(factories), &root);
    EXPECT_EQ(findAppObject(&root, AppObjectKind::apiProvider), nullptr);
    EXPECT_NE(findAppObject(&root, AppObjectKind::cacheStore), nullptr);
    EXPECT_EQ(layer->existing(AppObjectKind::kwtProvider), nullptr);
}

} // namespace
