// Renders the shared parts' gallery page to PNG: one file per theme, width and language.
//   corvalin-gallery OUT_DIR [--width W ...] [--lang TAG ...] [--theme light|dark ...]
// Defaults: widths 390 and 1440, languages en, ar and zh, both themes.

#include "shell/responsive_metrics.h"
#include "shell/ui/shared_parts_gallery.h"
#include "shell/ui/theme.h"
#include "texts/app_locale.h"
#include "texts/localization_scope.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace corvalin;

namespace {

// The tag is cut at its first underscore, so "ar_EG" is judged as "ar"; a tag without one is used
// whole.
bool isRightToLeft(const std::string& tag) {
    const std::string language = tag.substr(0, tag.find('_'));
    return language == "ar" || language == "fa" || language == "ur";
}

// Returns 0 when the picture is written and 1 when it is not, so the caller can add the results
// up. The root widget is local and owns the theme, scope and gallery, so each picture starts from
// new ones.
int render(const QString& outDir, int width, const std::string& tag, bool dark) {
    QWidget root;
    auto* theme = new shell::Theme(&root);
    theme->setBrightness(dark ? shell::Brightness::dark : shell::Brightness::light, false);
    auto* scope = new texts::LocalizationScope(&root);
    scope->setLocale(texts::AppLocale::fromTag(tag));
    root.setLayoutDirection(isRightToLeft(tag) ? Qt::RightToLeft : Qt::LeftToRight);
    root.setPalette(theme->palette());
    // The window height decides the metrics; the page is then rendered in one piece.
    const int windowHeight = width < 600 ? 844 : 900;
    root.resize(width, windowHeight);
    // The metrics are set from the window height and not updated again in this function, so the
    // taller page below still uses the layout of a 844 or 900 pixel window.
    shell::ResponsiveMetrics::update(width, windowHeight);
    auto* gallery = new shell::SharedPartsGallery(&root);
    gallery->setGeometry(0, 0, width, windowHeight);
    root.setAttribute(Qt::WA_DontShowOnScreen);
    root.show();
    // Lets pending layout work finish before the content height is asked for.
    QApplication::processEvents();
    // The whole page in one piece: as tall as its content.
    const int full = std::max(windowHeight, gallery->contentHeightFor(width));
    // A page shorter than the window keeps the window height: content of 700 at width 390 still
    // gives a picture 844 high.
    root.resize(width, full);
    gallery->setGeometry(0, 0, width, full);
    QApplication::processEvents();
    const QImage image = root.grab().toImage();
    // Dark, 390 wide and Arabic gives "gallery-dark-390-ar.png" in the output folder.
    const QString name = QStringLiteral("%1/gallery-%2-%3-%4.png")
                             .arg(outDir, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                             .arg(width)
                             .arg(QString::fromStdString(tag));
    if (!image.save(name)) {
        std::fprintf(stderr, "[gallery] cannot write %s\n", name.toUtf8().constData());
        return 1;
    }
    std::printf("%s\n", name.toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Qt reads the platform name when QApplication is constructed, so this has to come first. The
    // final 0 keeps a value the caller has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("CORVALIN_TEST_MODE", "1", 0); // no animations: every part at rest
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvalin-gallery OUT_DIR [--width W] [--lang TAG] "
                             "[--theme light|dark]\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    std::vector<int> widths;
    std::vector<std::string> tags;
    std::vector<bool> themes;
    // Options are read in pairs; a last option without a value is left out, and an unknown one is
    // skipped together with its value.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--width")
            widths.push_back(std::atoi(value.c_str()));
        else if (option == "--lang")
            tags.push_back(value);
        else if (option == "--theme")
            themes.push_back(value == "dark");
    }
    // Each default applies on its own: no options give 2 x 2 x 3 = 12 pictures, and "--width 390"
    // alone gives 6.
    if (widths.empty())
        widths = {390, 1440};
    if (tags.empty())
        tags = {"en", "ar", "zh"};
    if (themes.empty())
        themes = {false, true};
    // A failed picture does not stop the rest; it only turns the exit code into 1.
    int failures = 0;
    for (const bool dark : themes)
        for (const int width : widths)
            for (const auto& tag : tags)
                failures += render(outDir, width, tag, dark);
    return failures == 0 ? 0 : 1;
}
