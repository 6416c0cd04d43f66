#include "snapshot_parts.h"

#include "shell/ui/brand_logo.h"
#include "shell/ui/landing_screen.h"
#include "shell/ui/shared_parts_gallery.h"
#include "shell/ui/shell_nav_button.h"
#include "shell/ui/sign_in_prompt.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvalin::snapshot {
namespace {

QWidget* centred(QWidget& stage, QWidget* part) {
    auto* row = new QHBoxLayout(&stage);
    row->addStretch();
    row->addWidget(part, 0, Qt::AlignVCenter);
    row->addStretch();
    return nullptr;
}

// One section of the shared parts' gallery, filling the stage.
PartFactory gallerySection(shell::GallerySection section) {
    return [section](QWidget& stage) -> QWidget* {
        auto* column = new QVBoxLayout(&stage);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new shell::SharedPartsGallery(&stage, section));
        return nullptr;
    };
}

} // namespace

const std::map<std::string, PartFactory>& snapshotParts() {
    static const std::map<std::string, PartFactory> parts{
        {"sign-in-prompt",
         [](QWidget& stage) -> QWidget* {
             shell::PromptDialog dialog;
             dialog.showSecondary = true;
             new shell::SignInPrompt(std::move(dialog), &stage);
             return nullptr;
         }},
        {"brand-logo",
         [](QWidget& stage) { return centred(stage, new shell::BrandLogo(88, &stage)); }},
        {"nav-button",
         [](QWidget& stage) {
             auto* button = new shell::ShellNavButton(shell::ShellNavButton::Style::headerPill,
                                                      QStringLiteral("shopping_bag"), &stage);
             button->setText(QStringLiteral("Shop"));
             button->setCurrent(true);
             button->setFixedSize(140, 44);
             return centred(stage, button);
         }},
        {"landing",
         [](QWidget& stage) -> QWidget* {
             // The scene part-way: two checks ready, two waiting; the stages do not run.
             shell::LandingScreen::Options options;
             options.runStages = false;
             auto* landing = new shell::LandingScreen(std::move(options), &stage);
             landing->showCheckDone(shell::LandingCheckId::app, false);
             landing->showCheckDone(shell::LandingCheckId::account, false);
             auto* fill = new QVBoxLayout(&stage);
             fill->setContentsMargins(0, 0, 0, 0);
             fill->addWidget(landing);
             return nullptr;
         }},
        {"shared-layouts", gallerySection(shell::GallerySection::layouts)},
        {"shared-messages", gallerySection(shell::GallerySection::messages)},
        {"shared-inputs", gallerySection(shell::GallerySection::inputs)},
        {"shared-painters", gallerySection(shell::GallerySection::painters)},
        {"shared-visual-parts", gallerySection(shell::GallerySection::visualParts)},
    };
    return parts;
}

} // namespace corvalin::snapshot
