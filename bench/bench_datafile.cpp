// The whole model to and from the bytes of the data file in both forms, one report over every
// activity, and the yardsticks: the same activities read from an SQLite table into plain
// structs, as a tracker built on an embedded database loads its entries; pugixml parsing the
// XML data file's own bytes; libdeflate inflating the binary data file in one call (the floor
// under any binary load) and zlib inflating it in pieces, as a load that streams does. The binary
// load also reports the memory the loaded model holds per activity, and a load in a fresh process
// its peak memory over what the model keeps. The program's start-up to its tray icon (the main
// window made offscreen with that load) is measured beside the load it is built on.

#include "BenchModel.h"
#include "BenchSupport.h"
#include "app/datafile/MainFormDataFile.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/shell/ProgramVersion.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFilter.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFilerDeflate.h"
#include "core/storage/TreeFilerDeflateEncoder.h"
#include "platform/AppFolders.h"
#include "platform/AtomicFile.h"
#include "platform/DateTimeSerial.h"
#include "platform/NumberText.h"
#include "platform/ProcessMemory.h"
#include "reports/HourvaneExportHTML.h"
#include "reports/HourvanePrintTemplates.h"
#include "reports/ReportBuilders.h"
#include "reports/ui/HourvanePrint.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <libdeflate.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <sqlite3.h>
#include <sys/resource.h>
#include <vector>
#include <zlib.h>

namespace {

THourvane& Root()
{
    return *GetHourvane();
}

// The generated data file in one form, made once per size.
const QByteArray& Input(int activities, bool binary)
{
    static std::map<std::pair<int, bool>, QByteArray> cache;
    auto [it, added] = cache.try_emplace({activities, binary});
    if (added) {
        auto root = std::make_unique<THourvane>();
        BuildModel(*root, activities);
        if (!SaveHourvaneDataBytes(*root, binary, it->second))
            std::abort();
    }
    return it->second;
}

// The model loaded into the one root of the process.
void LoadInto(THourvane& root, const QByteArray& bytes)
{
    TTreeFilerNode document;
    if (!LoadHourvaneDataBytes(root, bytes, document))
        std::abort();
}

void Load(benchmark::State& state, bool binary)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Input(activities, binary);
    TCpuCounter cpu(state);
    for (auto _ : state)
        LoadInto(Root(), bytes);
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    state.counters["FileBytes"] = static_cast<double>(bytes.size());
    if (binary) {
        // The heap the loaded model holds, from an empty root.
        DestroyHourvane();
        malloc_trim(0);
        const size_t before = HeapInUse();
        LoadInto(Root(), bytes);
        malloc_trim(0);
        const double model = static_cast<double>(HeapInUse() - before);
        state.counters["ModelBytesPerActivity"] = model / activities;
    }
    DestroyHourvane();
}

// Page faults of this process so far: a save that touches fresh memory pays for each page,
// which on a busy or virtual machine can cost more than the work itself.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The CPU time this process has spent in the kernel so far, in milliseconds: a save's part of
// it is mostly the clearing of fresh pages, which depends on how the machine hands memory out
// (a virtual machine may have taken freed blocks back) more than on the save.
double KernelMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_stime.tv_usec) * 1e-3;
}

void Save(benchmark::State& state, bool binary)
{
    const int activities = static_cast<int>(state.range(0));
    LoadInto(Root(), Input(activities, true));
    QByteArray bytes;
    const long faults = MinorFaults();
    const double kernelMs = KernelMs();
    TCpuCounter cpu(state);
    for (auto _ : state) {
        if (!SaveHourvaneDataBytes(Root(), binary, bytes))
            std::abort();
        benchmark::DoNotOptimize(bytes.data());
    }
    cpu.Report();
    state.counters["KernelMs"] = (KernelMs() - kernelMs) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * activities);
    state.counters["FileBytes"] = static_cast<double>(bytes.size());
    state.counters["FaultsPerActivity"] = static_cast<double>(MinorFaults() - faults) /
                                          static_cast<double>(state.iterations() * activities);
    DestroyHourvane();
}

// A data folder for the life of one benchmark: the program's folder as the program finds it,
// in the temporary folder or, for saves that go through to the disk, beside the benchmark.
class TBenchDataFolder
{
public:
    TBenchDataFolder(bool binary, bool onBuildDisk)
        : fDir((onBuildDisk ? QCoreApplication::applicationDirPath() : QDir::tempPath()) +
               QStringLiteral("/hv-data-XXXXXX")),
          fExecutable(fDir.path() + QStringLiteral("/hourvane"))
    {
        ResetFolderCache();
        ResetStorageFormCache();
        SetBinaryFileMode(binary);
    }
    ~TBenchDataFolder()
    {
        ResetFolderCache();
        ResetStorageFormCache();
    }
    QString Path(const QString& name) const { return fDir.path() + QLatin1Char('/') + name; }

private:
    QTemporaryDir fDir;
    TScopedExecutablePath fExecutable;
};

// The main window made as the program makes it, every creation step with the load of the
// generated file from disk, until the tray icon shows. Offscreen there is no notification area,
// so the window shows as well.
void StartupToTrayIcon(benchmark::State& state, bool binary)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Input(activities, binary);
    const TBenchDataFolder folder(binary, false);
    DestroyHourvane();
    // Written by this version, as the program finds its file on every start but the first
    // after an update.
    LoadInto(Root(), bytes);
    if (!SaveHourvaneData(
            Root(), THourvane::GetProjectFileName(), binary, [](TTreeFilerNode& document) {
                document.WriteString(QStringLiteral("HVANVersion"), ProgramVersionInfo.BuildNr);
            }))
        std::abort();
    DestroyHourvane();
    TCpuCounter cpu(state);
    for (auto _ : state) {
        auto form = std::make_unique<THourvaneMainForm>(*GetHourvane());
        if (form->Terminating() || !form->TrayIcon() ||
            GetHourvane()->Projects().Count() != ProjectCount)
            std::abort();
        cpu.Pause();
        form.reset();
        DestroyHourvane();
        cpu.Resume();
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    state.counters["FileBytes"] = static_cast<double>(bytes.size());
}

void BM_StartupToTrayIconXml(benchmark::State& state)
{
    StartupToTrayIcon(state, false);
}

void BM_StartupToTrayIconBinary(benchmark::State& state)
{
    StartupToTrayIcon(state, true);
}

void BM_DataFileLoadXml(benchmark::State& state)
{
    Load(state, false);
}

void BM_DataFileLoadBinary(benchmark::State& state)
{
    Load(state, true);
}

void BM_DataFileSaveXml(benchmark::State& state)
{
    Save(state, false);
}

void BM_DataFileSaveBinary(benchmark::State& state)
{
    Save(state, true);
}

// One overview over every activity by task and month.
void BM_ReportRows(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    LoadInto(Root(), Input(activities, true));
    int rows = 0;
    TCpuCounter cpu(state);
    for (auto _ : state) {
        rows = BuildReportRows(Root());
        benchmark::DoNotOptimize(rows);
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    state.counters["Rows"] = rows;
    DestroyHourvane();
}

// --- Reports: every option on, over the same activities ---

TReportOptions AllOptions(THourvane& root, bool overview, bool details, bool timeline)
{
    TReportOptions options;
    for (THourvaneProject* project : root.Projects())
        options.Projects.push_back(project);
    options.Overview = overview;
    options.Details = details;
    options.Timeline = timeline;
    options.PeriodType = ptMonth;
    options.ShowInOutTimes = true;
    options.ShowPrices = true;
    options.ShowDecimalTimes = true;
    options.DisplayUsers = true;
    options.ShowBudgets = true;
    return options;
}

void ReportBuild(benchmark::State& state, bool overview, bool details, bool timeline)
{
    const int activities = static_cast<int>(state.range(0));
    LoadInto(Root(), Input(activities, true));
    const TReportOptions options = AllOptions(Root(), overview, details, timeline);
    TCpuCounter cpu(state);
    for (auto _ : state) {
        TReportDocument document;
        BuildReport(options, document);
        benchmark::DoNotOptimize(document.Count());
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

void BM_ReportBuildOverview(benchmark::State& state)
{
    ReportBuild(state, true, false, false);
}
void BM_ReportBuildDetails(benchmark::State& state)
{
    ReportBuild(state, false, true, false);
}
void BM_ReportBuildTimeline(benchmark::State& state)
{
    ReportBuild(state, false, false, true);
}

// The details report written to memory by one export document.
template <class TDocument>
void ReportExport(benchmark::State& state, const std::function<std::unique_ptr<TDocument>()>& make)
{
    const int activities = static_cast<int>(state.range(0));
    LoadInto(Root(), Input(activities, true));
    TReportDocument document;
    BuildReport(AllOptions(Root(), false, true, false), document);
    TCpuCounter cpu(state);
    for (auto _ : state) {
        const std::unique_ptr<TDocument> exporter = make();
        exporter->Execute(document);
        benchmark::DoNotOptimize(exporter->FileContent().size());
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

void BM_ReportExportCsv(benchmark::State& state)
{
    ReportExport<TCSVDocument>(state, [] { return std::make_unique<TCSVDocument>(); });
}
void BM_ReportExportHtml(benchmark::State& state)
{
    ReportExport<THTMLDocument>(state, [] { return std::make_unique<THTMLDocument>(); });
}
void BM_ReportExportXml(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    LoadInto(Root(), Input(activities, true));
    TReportDocument document;
    BuildReport(AllOptions(Root(), false, true, false), document);
    TCpuCounter cpu(state);
    for (auto _ : state) {
        TTreeFilerNode data;
        BuildReportTemplateData(document, data);
        QByteArray bytes;
        data.SaveToXMLBytes(bytes);
        benchmark::DoNotOptimize(bytes.size());
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

// The yardstick: each matching activity's nine texts appended as a line to one text.
void BM_BaselineReportText(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    LoadInto(Root(), Input(activities, true));
    TCpuCounter cpu(state);
    for (auto _ : state) {
        QString text;
        for (const THourvaneProject* project : Root().Projects())
            for (const THourvaneActivity* a : project->Activities()) {
                if (a->Deleted())
                    continue;
                text += FormatDateTimeText(QStringLiteral("yyyy-mm-dd hh:nn"), a->StartTime());
                text += FormatDateTimeText(QStringLiteral("yyyy-mm-dd hh:nn"), a->EndTime());
                text += a->TaskName();
                text += a->Description();
                text += a->Status();
                text += a->UserName();
                text += FloatToUserText(a->Duration() * 24, 2);
                text += FloatToUserText(a->Price(), 2);
                text += FloatToUserText(a->Euro(), 2);
                text += QLatin1Char('\n');
            }
        benchmark::DoNotOptimize(text.size());
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

// --- The print preview and PDFs of the standard layout ---

// A program folder whose Templates hold the standard report layout, for as long as it lives.
class TBenchTemplates
{
public:
    TBenchTemplates() : fProgram(fFolder.filePath(QStringLiteral("hourvane")))
    {
        QFile::setPermissions(fFolder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther);
        QDir().mkpath(TemplatesFolder());
        QFile::setPermissions(TemplatesFolder(), QFile::permissions(fFolder.path()));
        QFile::copy(QStringLiteral(HV_TEMPLATES_BUILD_DIR "/reportStandard.so"),
                    TemplatesFolder() + QStringLiteral("reportStandard.so"));
        QFile::setPermissions(TemplatesFolder() + QStringLiteral("reportStandard.so"),
                              QFile::permissions(fFolder.path()));
        RefreshDLLList();
    }
    ~TBenchTemplates() { UnloadTemplateLibrary(); }
    int Standard() const
    {
        return static_cast<int>(TemplateFiles().indexOf(QStringLiteral("reportStandard")));
    }

private:
    QTemporaryDir fFolder;
    TScopedExecutablePath fProgram;
};

// From the click to page 1 in the preview: the template data, the layout loaded and the
// first slice of pages drawn (the rest follows on the event loop, not measured).
void BM_PrintPreviewFirstPage(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    LoadInto(Root(), Input(activities, true));
    TReportDocument document;
    BuildReport(AllOptions(Root(), false, true, false), document);
    TBenchTemplates templates;
    QWidget page;
    page.resize(1000, 800);
    TCpuCounter cpu(state);
    for (auto _ : state) {
        TPrintPreviewFrame* frame = ShowReportPreview(document, &page);
        if (frame->PageCount() < 1) {
            state.SkipWithError("no page");
            break;
        }
        cpu.Pause();
        // The next click starts anew: the running rendering ends with the frame.
        delete frame;
        cpu.Resume();
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

// A whole report as a PDF through the standard layout.
void BM_ReportPdf(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    LoadInto(Root(), Input(activities, true));
    TReportDocument document;
    BuildReport(AllOptions(Root(), false, true, false), document);
    TBenchTemplates templates;
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("report.pdf"));
    TCpuCounter cpu(state);
    for (auto _ : state) {
        TTreeFilerNode data;
        BuildReportTemplateData(document, data);
        THourvaneTemplate renderer(templates.Standard(), &data);
        if (!renderer.InitializeTemplate() || !renderer.SaveToPdf(file)) {
            state.SkipWithError("no PDF");
            break;
        }
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

// The yardstick: each activity's texts drawn line by line into a PDF writer, a page per 60.
void BM_BaselinePdfText(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    LoadInto(Root(), Input(activities, true));
    QTemporaryDir out;
    TCpuCounter cpu(state);
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setResolution(300);
            QPainter painter(&writer);
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
            int line = 0;
            for (const THourvaneProject* project : Root().Projects())
                for (const THourvaneActivity* a : project->Activities()) {
                    if (a->Deleted())
                        continue;
                    if (line == 60) {
                        writer.newPage();
                        line = 0;
                    }
                    const int y = 100 + line * 50;
                    const int step = 240;
                    const QString texts[] = {
                        FormatDateTimeText(QStringLiteral("yyyy-mm-dd hh:nn"), a->StartTime()),
                        FormatDateTimeText(QStringLiteral("yyyy-mm-dd hh:nn"), a->EndTime()),
                        a->TaskName(),
                        a->Description(),
                        a->Status(),
                        FloatToUserText(a->Duration() * 24, 2),
                        FloatToUserText(a->Price(), 2),
                        FloatToUserText(a->Euro(), 2)};
                    int x = 100;
                    for (const QString& text : texts) {
                        painter.drawText(x, y, text);
                        x += step;
                    }
                    ++line;
                }
        }
        WriteFileAtomic(out.filePath(QStringLiteral("base.pdf")), buffer.data(),
                        TFileMode::fmNormal);
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

// --- The yardstick: the same activities as rows of an SQLite table ---

struct TPlainActivity
{
    int64_t ID = 0;
    int32_t ProjectID = 0;
    int32_t dbID = 0;
    int32_t Modified = 0;
    double StartTime = 0;
    double EndTime = 0;
    QString Description;
    QString TaskName;
    double Price = 0;
    int32_t TaskType = 0;
    QString Key;
    int32_t StatusType = 0;
    QString Status;
    bool Deleted = false;
    QString UserName;
    QString InvoiceNumber;
};

struct TDatabase
{
    sqlite3* Handle = nullptr;
    ~TDatabase() { sqlite3_close(Handle); }
};

void Check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// A database in memory holding every activity of the generated model, with the same values.
TDatabase& Database(int activities)
{
    static std::map<int, std::unique_ptr<TDatabase>> cache;
    auto& slot = cache[activities];
    if (slot)
        return *slot;
    slot = std::make_unique<TDatabase>();
    sqlite3*& db = slot->Handle;
    Check(sqlite3_open(":memory:", &db), db);
    Check(sqlite3_exec(db,
                       "CREATE TABLE activity (id INTEGER PRIMARY KEY, project INTEGER, dbid "
                       "INTEGER, modified INTEGER, start REAL, finish REAL, description TEXT, "
                       "task TEXT, price REAL, tasktype INTEGER, key TEXT, statustype INTEGER, "
                       "status TEXT, deleted INTEGER, username TEXT, invoice TEXT)",
                       nullptr, nullptr, nullptr),
          db);
    // The read below goes project by project, as the model holds them: the index serves that
    // order, so SQLite walks it instead of sorting every row.
    Check(sqlite3_exec(db, "CREATE INDEX activity_project ON activity (project)", nullptr, nullptr,
                       nullptr),
          db);
    auto root = std::make_unique<THourvane>();
    BuildModel(*root, activities);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO activity VALUES "
                             "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                             -1, &insert, nullptr),
          db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    auto text = [&](int column, const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(insert, column, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
    };
    for (const THourvaneProject* project : root->Projects()) {
        for (const THourvaneActivity* a : project->Activities()) {
            sqlite3_bind_int64(insert, 1, a->ID());
            sqlite3_bind_int(insert, 2, project->Index());
            sqlite3_bind_int(insert, 3, a->dbID());
            sqlite3_bind_int(insert, 4, a->Modified());
            sqlite3_bind_double(insert, 5, a->StartTime());
            sqlite3_bind_double(insert, 6, a->StoredEndTime());
            text(7, a->Description());
            text(8, a->TaskName());
            sqlite3_bind_double(insert, 9, a->Price());
            sqlite3_bind_int(insert, 10, a->TaskType());
            text(11, a->Key());
            sqlite3_bind_int(insert, 12, a->StatusType());
            text(13, a->Status());
            sqlite3_bind_int(insert, 14, a->Deleted() ? 1 : 0);
            text(15, a->UserName());
            text(16, a->InvoiceNumber());
            Check(sqlite3_step(insert), db);
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    return *slot;
}

QString Column(sqlite3_stmt* statement, int column)
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(statement, column));
}

void BM_BaselineSqliteSelect(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    sqlite3* db = Database(activities).Handle;
    TCpuCounter cpu(state);
    for (auto _ : state) {
        std::vector<TPlainActivity> rows;
        rows.reserve(static_cast<size_t>(activities));
        sqlite3_stmt* select = nullptr;
        Check(sqlite3_prepare_v2(db, "SELECT * FROM activity ORDER BY project, rowid", -1, &select,
                                 nullptr),
              db);
        while (sqlite3_step(select) == SQLITE_ROW) {
            TPlainActivity& a = rows.emplace_back();
            a.ID = sqlite3_column_int64(select, 0);
            a.ProjectID = sqlite3_column_int(select, 1);
            a.dbID = sqlite3_column_int(select, 2);
            a.Modified = sqlite3_column_int(select, 3);
            a.StartTime = sqlite3_column_double(select, 4);
            a.EndTime = sqlite3_column_double(select, 5);
            a.Description = Column(select, 6);
            a.TaskName = Column(select, 7);
            a.Price = sqlite3_column_double(select, 8);
            a.TaskType = sqlite3_column_int(select, 9);
            a.Key = Column(select, 10);
            a.StatusType = sqlite3_column_int(select, 11);
            a.Status = Column(select, 12);
            a.Deleted = sqlite3_column_int(select, 13) != 0;
            a.UserName = Column(select, 14);
            a.InvoiceNumber = Column(select, 15);
        }
        sqlite3_finalize(select);
        if (static_cast<int>(rows.size()) != activities)
            std::abort();
        benchmark::DoNotOptimize(rows.data());
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
}

// pugixml parsing the bytes BM_DataFileLoadXml loads: the XML text alone, no model.
void BM_BaselinePugixmlParseDataFile(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Input(activities, false);
    TCpuCounter cpu(state);
    for (auto _ : state) {
        auto doc = std::make_unique<pugi::xml_document>();
        if (!doc->load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())))
            state.SkipWithError("parse failed");
        cpu.Pause();
        doc.reset();
        cpu.Resume();
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    state.counters["FileBytes"] = static_cast<double>(bytes.size());
}

// libdeflate inflating the binary data file into a buffer of the right size: what no binary
// load can beat.
void BM_BaselineLibdeflateInflate(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Input(activities, true);
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::vector<char> out(static_cast<size_t>(bytes.size()) * 4);
    size_t inflated = 0;
    // Find the inflated size once, outside the timing.
    for (;;) {
        const libdeflate_result rc = libdeflate_zlib_decompress(decompressor, bytes.constData(),
                                                                static_cast<size_t>(bytes.size()),
                                                                out.data(), out.size(), &inflated);
        if (rc == LIBDEFLATE_SUCCESS)
            break;
        if (rc != LIBDEFLATE_INSUFFICIENT_SPACE) {
            state.SkipWithError("inflate failed");
            libdeflate_free_decompressor(decompressor);
            return;
        }
        out.resize(out.size() * 2);
    }
    out.resize(inflated);
    TCpuCounter cpu(state);
    for (auto _ : state) {
        size_t size = 0;
        if (libdeflate_zlib_decompress(decompressor, bytes.constData(),
                                       static_cast<size_t>(bytes.size()), out.data(), out.size(),
                                       &size) != LIBDEFLATE_SUCCESS)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    cpu.Report();
    libdeflate_free_decompressor(decompressor);
    state.SetItemsProcessed(state.iterations() * activities);
    state.counters["InflatedBytes"] = static_cast<double>(inflated);
}

// The binary save's deflate encoder alone, on one thread, over the content of the binary data
// file in the pieces a save hands its workers, each primed with the 32 KB before it: the part
// of a binary save's CPU that the XML save does not pay.
void BM_ContentDeflate(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Input(activities, true);
    std::vector<unsigned char> content(static_cast<size_t>(bytes.size()) * 40);
    uLongf inflated = content.size();
    if (uncompress(content.data(), &inflated, reinterpret_cast<const Bytef*>(bytes.constData()),
                   static_cast<uLong>(bytes.size())) != Z_OK) {
        state.SkipWithError("inflate failed");
        return;
    }
    content.resize(inflated);
    TContentDeflater deflater;
    std::vector<unsigned char> out;
    constexpr size_t Piece = TPieceDeflater::PieceBytes;
    constexpr size_t Primed = 32768;
    TCpuCounter cpu(state);
    for (auto _ : state) {
        out.clear();
        for (size_t at = 0; at < content.size(); at += Piece) {
            const size_t primed = std::min(at, Primed);
            const size_t size = std::min(Piece, content.size() - at);
            deflater.Compress(content.data() + at - primed, primed, content.data() + at, size,
                              at + size == content.size(), out);
        }
        benchmark::DoNotOptimize(out.data());
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
    state.counters["ContentBytes"] = static_cast<double>(content.size());
    state.counters["OutBytes"] = static_cast<double>(out.size() + 6);
}

// zlib inflating the binary data file in pieces of 256 KB: the common streaming inflate.
void BM_BaselineZlibInflate(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Input(activities, true);
    std::vector<unsigned char> out(256 * 1024);
    TCpuCounter cpu(state);
    for (auto _ : state) {
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            std::abort();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        z.avail_in = static_cast<uInt>(bytes.size());
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
        }
        inflateEnd(&z);
        if (rc != Z_STREAM_END)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
}

// A load in a fresh process (bench/LoadPeak.cpp): its peak memory over the memory the loaded
// model keeps once the document is freed. Timing here is meaningless; the counters matter.
void LoadPeak(benchmark::State& state, bool binary)
{
    const int activities = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(binary ? QStringLiteral("HourvaneData.bin")
                                                : QStringLiteral("HourvaneData.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Input(activities, binary)) < 0) {
        state.SkipWithError("cannot write the data file");
        return;
    }
    file.close();
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/load_peak");
    QMap<QString, double> values;
    for (auto _ : state) {
        QProcess child;
        child.start(program, {path});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            state.SkipWithError("load_peak failed");
            return;
        }
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split('=');
            if (parts.size() == 2)
                values[QString::fromLatin1(parts[0])] = parts[1].toDouble();
        }
    }
    const double model = values.value(QStringLiteral("ModelBytes"));
    state.counters["PeakBytes"] = values.value(QStringLiteral("PeakBytes"));
    state.counters["ModelBytes"] = model;
    state.counters["PeakOverModel"] =
        model > 0 ? values.value(QStringLiteral("PeakBytes")) / model : 0;
    state.counters["ModelBytesPerActivity"] = model / activities;
}

void BM_DataFileLoadPeakMemoryBinary(benchmark::State& state)
{
    LoadPeak(state, true);
}

void BM_DataFileLoadPeakMemoryXml(benchmark::State& state)
{
    LoadPeak(state, false);
}

// --- The save road: the data file with its recovery copy, rotating and period backups, each
// written through to the disk of the build folder, against the same bytes written atomically
// three times. ---

class TNoQuestions final : public IDataFilePrompter
{
public:
    TAnswer AskRecovery(const QString&) override { return paIgnore; }
    TAnswer AskNotFound(const QString&) override { return paIgnore; }
    QString LocateFile(const QString&, const QString&, const QString&) override { return {}; }
    void ShowMessage(const QString&) override {}
    bool AskLoadBackup(const QString&) override { return false; }
};

void SaveWithBackups(benchmark::State& state, bool binary)
{
    const int activities = static_cast<int>(state.range(0));
    const TBenchDataFolder folder(binary, true);
    LoadInto(Root(), Input(activities, true));
    Root().SetBackupInterval(pbiDay);
    TNoQuestions prompter;
    TMainFormDataFile file(Root(), prompter, QStringLiteral("bench"));
    // Saves follow a load: the data file is written once and read back as the program starts;
    // from then on every save takes the whole road.
    if (!SaveHourvaneData(Root(), THourvane::GetProjectFileName(), binary) ||
        file.LoadAtStart() != TDataFileLoadResult::lrRead || !file.Save(psmSilent))
        std::abort();
    TCpuCounter cpu(state);
    for (auto _ : state)
        if (!file.Save(psmSilent))
            std::abort();
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

void BaselineWriteFileAtomic3x(benchmark::State& state, bool binary)
{
    const int activities = static_cast<int>(state.range(0));
    const TBenchDataFolder folder(binary, true);
    LoadInto(Root(), Input(activities, true));
    QByteArray bytes;
    if (!SaveHourvaneDataBytes(Root(), binary, bytes))
        std::abort();
    DestroyHourvane();
    const QString names[3] = {folder.Path(QStringLiteral("a")), folder.Path(QStringLiteral("b")),
                              folder.Path(QStringLiteral("c"))};
    TCpuCounter cpu(state);
    for (auto _ : state)
        for (const QString& name : names)
            if (!WriteFileAtomic(name, bytes, TFileMode::fmPrivate))
                std::abort();
    cpu.Report();
    state.counters["FileBytes"] = static_cast<double>(bytes.size());
}

void BM_SaveWithBackupsXml(benchmark::State& state)
{
    SaveWithBackups(state, false);
}

void BM_SaveWithBackupsBinary(benchmark::State& state)
{
    SaveWithBackups(state, true);
}

void BM_BaselineWriteFileAtomic3xXml(benchmark::State& state)
{
    BaselineWriteFileAtomic3x(state, false);
}

void BM_BaselineWriteFileAtomic3xBinary(benchmark::State& state)
{
    BaselineWriteFileAtomic3x(state, true);
}

} // namespace

BENCHMARK(BM_DataFileLoadXml)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataFileLoadBinary)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToTrayIconXml)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToTrayIconBinary)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataFileSaveXml)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataFileSaveBinary)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportBuildOverview)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportBuildDetails)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportBuildTimeline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportExportCsv)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportExportHtml)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportExportXml)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineReportText)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPreviewFirstPage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPdf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselinePdfText)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineSqliteSelect)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselinePugixmlParseDataFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineLibdeflateInflate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContentDeflate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineZlibInflate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataFileLoadPeakMemoryBinary)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataFileLoadPeakMemoryXml)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWithBackupsXml)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWithBackupsBinary)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineWriteFileAtomic3xXml)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineWriteFileAtomic3xBinary)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // As the program's entry sets its memory up; HV_BENCH_DEFAULT_MALLOC=1 leaves the
    // allocator as a process without those settings has it.
    if (qEnvironmentVariableIntValue("HV_BENCH_DEFAULT_MALLOC") != 1)
        KeepBigBlocksInProcess();
    // The root looks at the program's own path; the start-up benchmarks make the main window.
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
