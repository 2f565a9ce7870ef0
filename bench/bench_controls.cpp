// The control kit's hot paths: a project tile repaints every second for the running project
// and for every visible row; a project picture becomes an icon without a full-size decode.

#include "BenchSupport.h"
#include "controls/ControlKit.h"
#include "controls/LoadFileImage.h"
#include "controls/ProjectTile.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

class TBenchProject : public TProjectData
{
public:
    QString GetName() const override { return QStringLiteral("Website relaunch, phase two"); }
    QString GetTotalTimeStr(THVanLayout) const override { return QStringLiteral("12:34:56"); }
    bool GetActive() const override { return true; }
    TColor GetColor() const override { return 0x3C8CE6; }
    TProjectFlagList* GetFlags() override { return &Flags; }
    QString GetAttrText() const override { return QStringLiteral("Fixed price"); }

    TProjectFlagList Flags{{u'\xF005', clNone, QStringLiteral("star")}};
};

void BM_DrawProjectTile(benchmark::State& state, THVanLayout layout)
{
    InitControlKit();
    TBenchProject project;
    // Image and painter are made once, outside the loop, so the timing holds the drawing alone.
    QImage image(400, 44, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (auto _ : state)
        DrawProjectTile(painter, project, QRect(0, 0, 400, 44), layout, bsNormal, clWhite);
}
BENCHMARK_CAPTURE(BM_DrawProjectTile, Default, ptlDefault);
BENCHMARK_CAPTURE(BM_DrawProjectTile, Compact, ptlCompact);
BENCHMARK_CAPTURE(BM_DrawProjectTile, None, ptlNone);

// A 4000 × 3000 photograph, made once.
const QString& PhotoFile()
{
    // The folder is declared before the path because building the path writes into it; it is
    // removed when the program exits.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("photo.jpg"));
        QImage photo(4000, 3000, QImage::Format_RGB32);
        QPainter p(&photo);
        QLinearGradient gradient(0, 0, 4000, 3000);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        p.fillRect(photo.rect(), gradient);
        // The remainders keep each 100-pixel square inside the photo: i = 1 gives x = 7919 % 3900
        // = 119 and y = 104729 % 2900 = 329.
        for (int i = 0; i < 200; ++i)
            p.fillRect((i * 7919) % 3900, (i * 104729) % 2900, 100, 100,
                       QColor::fromHsv(i, 200, 200));
        p.end();
        photo.save(file, "JPEG", 90);
        return file;
    }();
    return path;
}

void BM_LoadIconFromImageFile(benchmark::State& state)
{
    // Fetched before the loop, so making the photo is not timed.
    const QString file = PhotoFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadIconFromImageFile(file, 32));
}
BENCHMARK(BM_LoadIconFromImageFile)->Unit(benchmark::kMillisecond);

void BM_JpegFullDecode(benchmark::State& state)
{
    // The file is read into memory first, so the loop times decoding without disk reads, unlike
    // the icon benchmark, which passes a path.
    QFile file(PhotoFile());
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeJpeg(bytes, 1));
}
BENCHMARK(BM_JpegFullDecode)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which picks the platform plugin; a value
    // from the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
