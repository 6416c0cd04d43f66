#pragma once

// Native side of the share plug-in: shows the share dialog and answers "success" once the
// user copied the text or saved the image, "dismissed" when the dialog was closed. It never
// answers "unavailable": the app would count that as a share.

#include "share_dialog.h"

#include <engine/channels.h>

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace corvalin::plugins {

class ShareSheetPlugin : public QObject {
    Q_OBJECT
public:
    // Saves a shared image under a file name (without extension) and answers where.
    using NamedImageSaver = std::function<std::filesystem::path(const std::vector<std::uint8_t>&,
                                                                const std::string& name)>;
    // Gives the widget the dialog is modal to; null shows it as an application-modal window.
    using ParentProvider = std::function<QWidget*()>;

    ShareSheetPlugin(engine::BinaryMessenger& messenger, QObject* context, NamedImageSaver saver,
                     ParentProvider parent);
    ~ShareSheetPlugin() override;

    // The open dialog, for tests; null when none is shown.
    ShareDialog* openDialog() const { return dialog_; }

private:
    void handleCall(const engine::MethodCall& call, engine::MethodReply reply);
    void finish(ShareDialog::Outcome outcome);

    NamedImageSaver saver_;
    ParentProvider parent_;
    engine::MethodChannel method_;
    QPointer<ShareDialog> dialog_;
    engine::MethodReply pending_;
};

} // namespace corvalin::plugins
