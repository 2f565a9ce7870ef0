// The tray popup: how long a showing takes (rebuilding the tiles, laying them out and the first
// paint) against the tiles' own painting, and what one frame of the tray icon's animation costs
// against a repaint of the whole window.

#include "BenchSupport.h"
#include "app/tray/HourvaneAlert.h"
#include "controls/ControlKit.h"
#include "controls/IconsUnit.h"
#include "controls/ProjectTile.h"
#include "core/model/HourvaneUnit.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// A root with Count projects, the second one running, and the real popup; every tile shows
// (the screen-height cut is lifted so that Count tiles are painted).
class TPopupFixture
{
public:
    explicit TPopupFixture(int count)
    {
        InitControlKit();
        SetIconLibraryFile(QStringLiteral(HV_ICL_FILE));
        DestroyHourvane();
        InstallHourvanePopup();
        fRoot = GetHourvane();
        for (int i = 0; i < count; ++i)
            fRoot->Projects().Add()->SetName(QStringLiteral("Project number %1").arg(i + 1));
        if (count > 1)
            fRoot->Projects().GetProject(1)->SetActive(true);
        fAlert = dynamic_cast<THourvaneAlert*>(&fRoot->DA());
        fAlert->Projects().ScreenHeight = [] { return 1 << 20; };
        fAlert->Desktop.CompositorPlaces = [] { return true; };
    }
    ~TPopupFixture()
    {
        fAlert->Close();
        Flush();
        DestroyHourvane();
        SetHourvanePopupFactory(nullptr);
    }
    TPopupFixture(const TPopupFixture&) = delete;
    TPopupFixture& operator=(const TPopupFixture&) = delete;

    THourvane& Root() { return *fRoot; }
    THourvaneAlert& Alert() { return *fAlert; }
    static void Flush()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private:
    THourvane* fRoot = nullptr;
    THourvaneAlert* fAlert = nullptr;
};

void BM_PopupExecute(benchmark::State& state)
{
    TPopupFixture fixture(static_cast<int>(state.range(0)));
    QImage image;
    for (auto _ : state) {
        fixture.Root().Execute();
        TJvFormDesktopAlert& form = fixture.Alert().Form();
        if (image.size() != form.size()) {
            image = QImage(form.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
        }
        form.render(&image);
        state.PauseTiming();
        fixture.Alert().Close();
        TPopupFixture::Flush();
        state.ResumeTiming();
    }
    state.counters["tiles"] = static_cast<double>(fixture.Alert().Projects().Count());
}
BENCHMARK(BM_PopupExecute)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The yardstick: the tiles' DrawProjectTile alone, into one image of the popup's size.
void BM_PopupTilesPaint(benchmark::State& state)
{
    TPopupFixture fixture(static_cast<int>(state.range(0)));
    fixture.Root().Execute();
    TProjectButtons& buttons = fixture.Alert().Projects();
    const QSize size = fixture.Alert().Form().size();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (auto _ : state) {
        for (int i = 0; i < buttons.Count(); ++i) {
            TProjectButton* tile = buttons.GetButton(i);
            DrawProjectTile(painter, *tile->Data(), tile->geometry(), ptlDefault, bsNormal,
                            tile->Color());
        }
    }
}
BENCHMARK(BM_PopupTilesPaint)->Arg(100)->Unit(benchmark::kMillisecond);

// One frame of the tray icon's animation while the popup shows, with the paint it asks for.
void BM_PopupIconFrame(benchmark::State& state)
{
    TPopupFixture fixture(static_cast<int>(state.range(0)));
    fixture.Root().Execute();
    fixture.Alert().StyleHandler().AbortAnimation();
    TPopupFixture::Flush();
    int frame = 0;
    for (auto _ : state) {
        fixture.Alert().SetIconImageIndex(++frame % 4);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PopupIconFrame)->Arg(100)->Unit(benchmark::kMicrosecond);

// A repaint of the whole window: what every frame would cost without the narrow update.
void BM_PopupRepaint(benchmark::State& state)
{
    TPopupFixture fixture(static_cast<int>(state.range(0)));
    fixture.Root().Execute();
    fixture.Alert().StyleHandler().AbortAnimation();
    TPopupFixture::Flush();
    TJvFormDesktopAlert& form = fixture.Alert().Form();
    for (auto _ : state) {
        form.RefreshHeader();
        fixture.Alert().Projects().RefreshButtons();
        form.update();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PopupRepaint)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
