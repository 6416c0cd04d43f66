#pragma once

// Native side of the gallery plug-in: access test and image saving into the pictures folder.

#include "gallery_store.h"

#include <engine/channels.h>

#include <QObject>

namespace corvalin::plugins {

class GalleryPlugin : public QObject {
    Q_OBJECT
public:
    GalleryPlugin(engine::BinaryMessenger& messenger, QObject* context, GalleryStore store);
    ~GalleryPlugin() override;

private:
    void handleCall(const engine::MethodCall& call, engine::MethodReply reply);

    GalleryStore store_;
    engine::MethodChannel method_;
};

} // namespace corvalin::plugins
