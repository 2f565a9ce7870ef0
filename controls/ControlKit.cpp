#include "controls/ControlKit.h"

#include "controls/KitThread.h"
#include "controls/LoadFileImage.h"
#include "controls/ProjectTile.h"
#include "controls/QuickHelpBalloon.h"
#include "controls/QuickHelpIntro.h"
#include "core/model/HourvaneProject.h"
#include "platform/Fonts.h"

namespace {

// The 2× picture carries every look; drawn at 100 % it halves exactly.
QImage LoadGlyph(const char* name)
{
    QImage image(QStringLiteral(":/controls/%1@2x.png").arg(QLatin1String(name)));
    image.setDevicePixelRatio(2.0);
    return image;
}

} // namespace

// Outside any namespace: the resource initialiser is a global function.
static void InitKitResources()
{
    Q_INIT_RESOURCE(controls);
}

void InitControlKit()
{
    AssertKitThread();
    static bool done = false;
    if (done)
        return;
    done = true;
    InitKitResources();
    InstallFontSubstitutions();
    HamburgerPng1 = LoadGlyph("HAMBURGER1");
    HamburgerPng2 = LoadGlyph("HAMBURGER2");
    HamburgerPngW = LoadGlyph("HAMBURGERW");
    ProjectImageLoader() = [](const QString& fileName, int size) {
        return LoadIconFromImageFile(fileName, size);
    };
    // Fonts and objects: they need the application object, so they are made here and not
    // at load time.
    InitQuickHelpBalloon();
    GetGlobalCtrl();
    InitQuickHelpIntro();
}
