/*
 * Keeps the one loaded layout plug-in of the process and carries out the drawing commands it sends
 * back. Plug-in files are listed, one is loaded and its entry points are looked up; a rendering
 * then takes hold of the host and gets a canvas for each page until it ends, and while it is held
 * the library is neither replaced nor unloaded. Commands come in through TemplateDrawCallback,
 * which runs them on the current QPainter with the pen, brush, font and position kept in Host().
 * The callback acts only on the thread that began the rendering.
 */
#include "reports/HourvaneTemplates.h"

#include "platform/AppFolders.h"
#include "platform/Color.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int FallBackFontCapacity = 1024;
constexpr int InfoCapacity = 131072;
constexpr int MaxTextUnits = 65536;
// Keeps arithmetic on coordinates far inside 32 bits: the sum or difference of two accepted values
// is at most 2000000 in size.
constexpr int32_t MaxCoordinate = 1000000;
constexpr int MaxFontPixels = 10000;
constexpr int MaxPenWidth = 1000;
constexpr int MaxPictureSide = 32767;

// A font the layout asked for, fitted once per rendering, with its metrics and the widths of
// the texts measured in it (tables repeat most of their texts: statuses, tasks, prices).
struct TFontEntry
{
    // The fields down to DpiY are the search key and hold what was asked for; Font and Metrics
    // hold the fitted result.
    QStringList Families;
    int Pixels = 0;
    int Weight = 0;
    bool Italic = false;
    int DpiX = 0;
    int DpiY = 0;
    QFont Font;
    QFontMetrics Metrics{QFont()};
    QHash<QString, int> Widths;
};

struct THostState
{
    QStringList Files;
    void* Library = nullptr;
    TTemplateEntryPoints Entries;
    QPainter* Canvas = nullptr;
    bool Rendering = false;
    // Rendering is held for a rendering whose page 0 has not begun.
    bool Reserved = false;
    double Scale = 1;
    Qt::HANDLE Thread = nullptr;
    bool InCallback = false;
    QPoint Position;
    TColor FontColor = 0;
    QPen Pen{Qt::black, 1};
    bool BrushSolid = false;
    TColor BrushColor = 0xFFFFFF;
    TFittedBitmapLoader Loader = DefaultFittedBitmap;
    QString LogoFileName;
    QString FallBackFont;
    // The fonts of this rendering; Font the one set on the canvas by the last font command
    // (-1: none since the canvas changed).
    std::vector<TFontEntry> Fonts;
    int Font = -1;
};

THostState& Host()
{
    static THostState state;
    return state;
}

// A folder or file nobody but us (or root) could have replaced.
bool TrustedPath(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return false;
    return info.st_uid == ::getuid() || info.st_uid == 0;
}

// The text of a zero-terminated string, read to MaxTextUnits code units.
QString ReadText(const char16_t* text)
{
    if (!text)
        return QString();
    int n = 0;
    while (n < MaxTextUnits && text[n] != 0)
        ++n;
    return QString::fromUtf16(text, n);
}

bool InRange(int32_t v)
{
    return v >= -MaxCoordinate && v <= MaxCoordinate;
}

void SetResult(int32_t* result, int32_t value)
{
    if (result)
        *result = value;
}

// Windows-style fonts give the cell height (ascent + descent), Qt's pixel size the em: find
// the pixel size whose cell height comes nearest the asked one without passing it.
void FitFontToCellHeight(QFont& font, int cellHeight, QPaintDevice* device)
{
    font.setPixelSize(cellHeight);
    const int measured = QFontMetrics(font, device).height();
    if (measured <= 0 || measured == cellHeight)
        return;
    // Assumes that height grows in proportion: asked for 20, a font that measures 24 at size 20 is
    // tried at 400 / 24, rounded to 17. Rounding can leave it too tall, so up to four single steps
    // down follow, stopping at size 1.
    int size =
        std::max(1, static_cast<int>(std::lround(double(cellHeight) * cellHeight / measured)));
    font.setPixelSize(size);
    for (int step = 0; step < 4 && size > 1 && QFontMetrics(font, device).height() > cellHeight;
         ++step)
        font.setPixelSize(--size);
}

constexpr int MaxFonts = 64;
constexpr int MaxRememberedWidths = 50000;

// The entry of the canvas's current font, when the last font command set it on this canvas.
TFontEntry* CurrentFont()
{
    THostState& host = Host();
    // The pointer goes into the vector and is valid only until the next font command or the end of
    // the rendering.
    return host.Font >= 0 ? &host.Fonts[static_cast<size_t>(host.Font)] : nullptr;
}

int TextWidth(QPainter& canvas, const QString& text)
{
    TFontEntry* entry = CurrentFont();
    // No font command has come since the canvas changed: the painter's own font is measured and
    // nothing is remembered, as the width would belong to no entry.
    if (!entry)
        return QFontMetrics(canvas.font(), canvas.device()).horizontalAdvance(text);
    const auto known = entry->Widths.constFind(text);
    if (known != entry->Widths.constEnd())
        return *known;
    const int width = entry->Metrics.horizontalAdvance(text);
    if (entry->Widths.size() >= MaxRememberedWidths)
        entry->Widths.clear();
    entry->Widths.insert(text, width);
    return width;
}

QFontMetrics CanvasMetrics(QPainter& canvas)
{
    const TFontEntry* entry = CurrentFont();
    return entry ? entry->Metrics : QFontMetrics(canvas.font(), canvas.device());
}

// The font command: the face (with the layout's fall-back) at a cell height of Pixels, the
// style, fitted once per rendering and device resolution.
int SetCanvasFont(QPainter& canvas, const QString& face, int pixels, int32_t style)
{
    THostState& host = Host();
    // Starts from the font on the canvas, so an empty face keeps the families and a style outside
    // 0 to 3 keeps bold and italic.
    QFont font = canvas.font();
    QStringList families = font.families();
    if (!face.isEmpty()) {
        // The layout's fall-back face stands in for characters the named face lacks.
        const QString& fallBack = host.FallBackFont;
        if (fallBack.isEmpty() || fallBack.compare(face, Qt::CaseInsensitive) == 0)
            families = {face};
        else
            families = {face, fallBack};
    }
    if (style >= 0 && style <= 3) {
        font.setBold(style & 1);
        font.setItalic(style & 2);
    }
    const int weight = font.weight();
    const bool italic = font.italic();
    QPaintDevice* device = canvas.device();
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    // A match needs the device resolution too, because the same font fitted for a screen image may
    // have other metrics in a 300 dpi PDF.
    for (size_t i = 0; i < host.Fonts.size(); ++i) {
        const TFontEntry& entry = host.Fonts[i];
        if (entry.Pixels == pixels && entry.Weight == weight && entry.Italic == italic &&
            entry.DpiX == dpiX && entry.DpiY == dpiY && entry.Families == families) {
            canvas.setFont(entry.Font);
            host.Font = static_cast<int>(i);
            return entry.Metrics.height();
        }
    }
    font.setFamilies(families);
    FitFontToCellHeight(font, pixels, device);
    canvas.setFont(font);
    if (host.Fonts.size() >= MaxFonts)
        host.Fonts.clear();
    TFontEntry entry;
    entry.Families = families;
    entry.Pixels = pixels;
    entry.Weight = weight;
    entry.Italic = italic;
    entry.DpiX = dpiX;
    entry.DpiY = dpiY;
    entry.Font = font;
    entry.Metrics = QFontMetrics(font, device);
    host.Fonts.push_back(std::move(entry));
    host.Font = static_cast<int>(host.Fonts.size()) - 1;
    return host.Fonts.back().Metrics.height();
}

QString PictureFileName(const QString& text)
{
    QString name = text.isEmpty() ? Host().LogoFileName : text;
    if (name.isEmpty())
        return QString();
    if (name.startsWith(QLatin1Char('/')))
        return name;
    return QDir::cleanPath(TemplatesFolder() + name);
}

// The pen of a text in the font's colour. Only a change is handed to the painter: a PDF
// writer puts every pen it is given into the page's content.
void SetTextPen(QPainter& canvas)
{
    // Compared with the painter's own pen, not a remembered one, since a slanted line sets another
    // pen on it.
    const QPen pen(ToQColor(Host().FontColor));
    if (canvas.pen() != pen)
        canvas.setPen(pen);
}

void DrawText(QPainter& canvas, int32_t x, int32_t y, int32_t param, int32_t value,
              const QString& text)
{
    // With a value above 0 the text stands in a box that wide: at x 100, value 50 and a text 30
    // wide, param 1 (right) starts it at 120, param 2 (centre) at 110, anything else at 100. y is
    // the top of the cell, so the ascent is added to reach the baseline that drawText expects.
    const QFontMetrics metrics = CanvasMetrics(canvas);
    SetTextPen(canvas);
    if (value > 0) {
        // Measured once: a text that fits is drawn as it is, without an ellipsis or a clip
        // (each costs a layout of the text, and a clip path in a PDF page). Only a cut text is
        // clipped to its box, for an ellipsis wider than the box.
        int width = TextWidth(canvas, text);
        const bool cut = width > value;
        const QString shown = cut ? metrics.elidedText(text, Qt::ElideRight, value) : text;
        if (cut)
            width = metrics.horizontalAdvance(shown);
        int left = x;
        if (param == 1)
            left = x + value - width;
        else if (param == 2)
            left = x + (value - width) / 2;
        if (!cut) {
            canvas.drawText(QPoint(left, y + metrics.ascent()), shown);
            return;
        }
        // Saving and restoring keeps the clip from reaching later commands.
        canvas.save();
        canvas.setClipRect(QRect(x, y, value, metrics.height()));
        canvas.drawText(QPoint(left, y + metrics.ascent()), shown);
        canvas.restore();
        return;
    }
    // Without a box x is the anchor itself: the same 30 wide text at 100 starts at 70 for param 1
    // and at 85 for param 2. A param other than 0, 1 or 2 draws nothing here.
    const int width = TextWidth(canvas, text);
    int left = x;
    if (param == 1)
        left = x - width;
    else if (param == 2)
        left = x - width / 2;
    else if (param != 0)
        return;
    canvas.drawText(QPoint(left, y + metrics.ascent()), text);
}

// Lines leave out their last pixel, as the old canvas did, so that a line to the right edge
// of a rectangle stays inside it. Straight lines are filled as bands of the pen's width.
void DrawLine(QPainter& canvas, QPoint from, QPoint to)
{
    const QPen& pen = Host().Pen;
    const int width = std::max(1, pen.width());
    // Width 3 puts one row on each side of the line; width 2 covers the line's own row and the one
    // after it.
    const int before = (width - 1) / 2;
    if (from.y() == to.y()) {
        // The end point is left out in both directions: 10 to 20 fills 10 to 19, and 20 to 10
        // fills 11 to 20. A line of no length still gives one pixel.
        const int left = std::min(from.x(), to.x() + 1);
        const int right = std::max(from.x() + 1, to.x());
        canvas.fillRect(QRect(left, from.y() - before, right - left, width), pen.color());
        return;
    }
    if (from.x() == to.x()) {
        const int top = std::min(from.y(), to.y() + 1);
        const int bottom = std::max(from.y() + 1, to.y());
        canvas.fillRect(QRect(from.x() - before, top, width, bottom - top), pen.color());
        return;
    }
    QPen flat = pen;
    flat.setCapStyle(Qt::FlatCap);
    canvas.setPen(flat);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawLine(QLineF(from.x() + 0.5, from.y() + 0.5, to.x() + 0.5, to.y() + 0.5));
}

void DrawPicture(QPainter& canvas, int32_t x, int32_t y, int32_t param, int32_t value,
                 const QString& text, int32_t* result)
{
    if (param < 1 || param > MaxPictureSide || value < 1 || value > MaxPictureSide)
        return;
    const QString fileName = PictureFileName(text);
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    // The result works both ways: it brings the alignment (0 left, 1 right, 2 centre) and takes
    // back the drawn height. On the early returns it keeps what it had. In a box 200 wide at x 10,
    // a picture 120 wide starts at 90 for right and at 50 for centre.
    const int alignment = result ? *result : 0;
    if (alignment < 0 || alignment > 2)
        return;
    const QImage picture = Host().Loader(fileName, param, value);
    if (picture.isNull())
        return;
    int left = x;
    if (alignment == 1)
        left = x + param - picture.width();
    else if (alignment == 2)
        left = x + (param - picture.width()) / 2;
    canvas.drawImage(QPoint(left, y), picture);
    SetResult(result, picture.height());
}

void RunCommand(QPainter& canvas, int32_t command, int32_t x, int32_t y, int32_t param,
                int32_t value, const char16_t* text, int32_t* result)
{
    // The same parameters mean different things per command: for a font y is the height, param the
    // colour and value the style, while for a line param and value are the end point. A command
    // with coordinates out of range is skipped.
    THostState& host = Host();
    switch (command) {
    case HVCMD_TEXT:
        if (InRange(x) && InRange(y) && InRange(value))
            DrawText(canvas, x, y, param, value, ReadText(text));
        break;
    case HVCMD_TEXT_WIDTH:
        SetResult(result, TextWidth(canvas, ReadText(text)));
        break;
    case HVCMD_TEXT_HEIGHT:
        // One line of the font, whatever the text: the cell height.
        SetResult(result, CanvasMetrics(canvas).height());
        break;
    case HVCMD_FONT: {
        const double pixels = std::nearbyint(host.Scale * y);
        // Written in the negative so that a scale that is not a number fails as well. At scale 2.0
        // a height of 12 becomes 24 pixels.
        if (!(pixels >= 1 && pixels <= MaxFontPixels))
            break;
        const int height = SetCanvasFont(canvas, ReadText(text), static_cast<int>(pixels), value);
        host.FontColor = static_cast<TColor>(param);
        SetResult(result, height);
        break;
    }
    case HVCMD_MOVE_TO:
        if (InRange(x) && InRange(y))
            host.Position = QPoint(x, y);
        break;
    case HVCMD_LINE_TO:
        if (InRange(x) && InRange(y)) {
            DrawLine(canvas, host.Position, QPoint(x, y));
            host.Position = QPoint(x, y);
        }
        break;
    case HVCMD_PEN:
        if (value >= 0 && value <= MaxPenWidth) {
            host.Pen.setColor(ToQColor(static_cast<TColor>(param)));
            host.Pen.setWidth(std::max(1, static_cast<int>(value)));
        }
        break;
    case HVCMD_LINE:
        if (InRange(x) && InRange(y) && InRange(param) && InRange(value))
            DrawLine(canvas, QPoint(x, y), QPoint(param, value));
        break;
    case HVCMD_PICTURE:
        if (InRange(x) && InRange(y))
            DrawPicture(canvas, x, y, param, value, ReadText(text), result);
        break;
    case HVCMD_BRUSH:
        // A value other than 0 or 1 changes just the colour.
        host.BrushColor = static_cast<TColor>(param);
        if (value == 0)
            host.BrushSolid = false;
        else if (value == 1)
            host.BrushSolid = true;
        break;
    case HVCMD_FILL:
        // The right and bottom edges stay out of the fill.
        if (host.BrushSolid && InRange(x) && InRange(y) && InRange(param) && InRange(value) &&
            param > x && value > y)
            canvas.fillRect(QRect(x, y, param - x, value - y), ToQColor(host.BrushColor));
        break;
    default:
        break;
    }
}

} // namespace

// --- Files ---

QString TemplatesFolder()
{
    return ExecutableFolder() + QStringLiteral("/Templates/");
}

const QStringList& TemplateFiles()
{
    // Renderers are made from an index into this list, so an index holds only until the next
    // RefreshDLLList.
    return Host().Files;
}

void RefreshDLLList()
{
    QStringList& files = Host().Files;
    // Emptied first, so a folder that is refused or gone leaves no layouts on offer.
    files.clear();
    const QString folder = TemplatesFolder();
    if (!TrustedPath(folder))
        return;
    QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.so")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (name.contains(QLatin1String("_Preview.")))
            continue;
        if (!TrustedPath(folder + name))
            continue;
        files.append(name.left(name.size() - 3));
    }
}

THourvaneTemplateType GetTemplateKind(const QString& fileName)
{
    // The kind is read off the start of the name, in upper or lower case: "InvoicePlain" is an
    // invoice and is shown as "Plain".
    if (fileName.left(7).toLower() == QLatin1String("invoice"))
        return rtInvoice;
    if (fileName.left(6).toLower() == QLatin1String("report"))
        return rtReport;
    return rtNone;
}

QString GetTemplateDisplayName(const QString& fileName)
{
    switch (GetTemplateKind(fileName)) {
    case rtInvoice:
        return fileName.mid(7);
    case rtReport:
        return fileName.mid(6);
    default:
        return fileName;
    }
}

std::vector<std::pair<QString, int>> GetTemplates(THourvaneTemplateType templateType)
{
    // The number beside each name is its place in TemplateFiles, not in this shortened list, so it
    // can go straight to the renderer's constructor.
    std::vector<std::pair<QString, int>> items;
    const QStringList& files = TemplateFiles();
    for (int i = 0; i < files.size(); ++i)
        if (GetTemplateKind(files[i]) == templateType)
            items.emplace_back(GetTemplateDisplayName(files[i]), i);
    return items;
}

// --- Library ---

bool LoadTemplateLibrary(const QString& fileName, QString* error)
{
    THostState& host = Host();
    if (host.Rendering) {
        if (error)
            *error = QStringLiteral("A layout is being drawn.");
        return false;
    }
    // The old library goes first, so after a failed load none is loaded.
    UnloadTemplateLibrary();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // RTLD_NOW makes a missing symbol fail here instead of in the middle of a page; RTLD_LOCAL
    // keeps the plug-in's exported names out of the lookup of other libraries. The path is
    // absolute because dlopen searches the library directories for a name without a slash.
    void* library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        if (error)
            *error = QString::fromLocal8Bit(::dlerror());
        return false;
    }
    TTemplateEntryPoints entries;
    entries.InitializeTemplate =
        reinterpret_cast<THVInitializeTemplate>(::dlsym(library, "InitializeTemplate"));
    entries.RenderPage = reinterpret_cast<THVRenderPage>(::dlsym(library, "RenderPage"));
    entries.FinalizeTemplate =
        reinterpret_cast<THVFinalizeTemplate>(::dlsym(library, "FinalizeTemplate"));
    entries.TemplateGetInfo =
        reinterpret_cast<THVTemplateGetInfo>(::dlsym(library, "TemplateGetInfo"));
    // TemplateGetInfo may be missing; GetTemplateInfo then gives an empty text.
    if (!entries.InitializeTemplate || !entries.RenderPage || !entries.FinalizeTemplate) {
        ::dlclose(library);
        if (error)
            *error = QStringLiteral("\"%1\" is no layout: it lacks InitializeTemplate, RenderPage "
                                    "or FinalizeTemplate.")
                         .arg(path);
        return false;
    }
    host.Library = library;
    host.Entries = entries;
    return true;
}

void UnloadTemplateLibrary()
{
    THostState& host = Host();
    if (host.Rendering || !host.Library)
        return;
    // The pointers are cleared before the code they point to is unloaded.
    host.Entries = TTemplateEntryPoints();
    ::dlclose(host.Library);
    host.Library = nullptr;
}

bool TemplateLibraryLoaded()
{
    return Host().Library != nullptr;
}

const TTemplateEntryPoints& TemplateEntryPoints()
{
    return Host().Entries;
}

QString GetTemplateInfo(int index)
{
    const THostState& host = Host();
    if (!host.Entries.TemplateGetInfo)
        return QString();
    const int capacity = index == 0 ? FallBackFontCapacity : InfoCapacity;
    std::vector<char16_t> buffer(static_cast<size_t>(capacity) + 1, 0);
    try {
        host.Entries.TemplateGetInfo(index, buffer.data(), capacity);
    } catch (...) {
        return QString();
    }
    // The text is read up to its zero, so the end is closed here whatever the plug-in wrote: at
    // most capacity - 1 units come back, 1023 for index 0.
    buffer[static_cast<size_t>(capacity) - 1] = 0;
    buffer[static_cast<size_t>(capacity)] = 0;
    return QString::fromUtf16(buffer.data());
}

QString TemplateFallBackFont()
{
    return GetTemplateInfo(0);
}

// --- Rendering ---

bool ReserveTemplateRendering()
{
    THostState& host = Host();
    if (host.Rendering)
        return false;
    host.Rendering = true;
    host.Reserved = true;
    return true;
}

bool BeginTemplateRendering(QPainter* canvas, double scale)
{
    THostState& host = Host();
    // A host already held is accepted only if that hold is a reservation, which is used up here. A
    // refusal changes nothing.
    if ((host.Rendering && !host.Reserved) || !canvas)
        return false;
    host.Rendering = true;
    host.Reserved = false;
    host.FallBackFont = TemplateFallBackFont();
    host.Fonts.clear();
    host.Font = -1;
    host.Canvas = canvas;
    host.Scale = scale;
    host.Thread = QThread::currentThreadId();
    // Nothing of the rendering before carries over: position, colours, pen and brush go back to
    // their defaults.
    host.Position = QPoint();
    host.FontColor = 0;
    host.Pen = QPen(Qt::black, 1);
    host.BrushSolid = false;
    host.BrushColor = 0xFFFFFF;
    return true;
}

void SetTemplateCanvas(QPainter* canvas)
{
    THostState& host = Host();
    // A running command holds a reference to the canvas, so it is not exchanged during a callback.
    if (host.Rendering && !host.InCallback) {
        // Another canvas has a font of its own.
        if (canvas != host.Canvas)
            host.Font = -1;
        host.Canvas = canvas;
    }
}

void EndTemplateRendering()
{
    THostState& host = Host();
    host.Canvas = nullptr;
    host.Fonts.clear();
    host.Font = -1;
    host.Rendering = false;
    host.Reserved = false;
    host.Thread = nullptr;
}

void AbandonTemplateRendering()
{
    THostState& host = Host();
    // Held without a reservation: BeginTemplateRendering refuses it too.
    host.Rendering = true;
    // Loading, unloading, reserving and beginning all refuse a host in this state, so the library
    // stays in place under the thread that still reads.
    host.Reserved = false;
    host.Canvas = nullptr;
}

bool TemplateRendering()
{
    return Host().Rendering;
}

double TemplateScale()
{
    return Host().Scale;
}

extern "C" void TemplateDrawCallback(int32_t command, int32_t x, int32_t y, int32_t param,
                                     int32_t value, const char16_t* text, int32_t* result)
{
    THostState& host = Host();
    // Commands are ignored when there is no canvas (while the data is read ahead or the plug-in is
    // finalised), from another thread, and from within a command that is still running.
    if (!host.Rendering || !host.Canvas || host.InCallback ||
        host.Thread != QThread::currentThreadId())
        return;
    host.InCallback = true;
    try {
        RunCommand(*host.Canvas, command, x, y, param, value, text, result);
    } catch (...) {
        // Nothing may unwind into the plug-in's frames.
    }
    // Reached after an exception too, so one failed command does not block the next.
    host.InCallback = false;
}

// --- Services ---

void SetTemplateServices(TFittedBitmapLoader loader)
{
    Host().Loader = loader ? loader : DefaultFittedBitmap;
}

QImage DefaultFittedBitmap(const QString& fileName, int maxWidth, int maxHeight)
{
    QImageReader reader(fileName);
    // The size comes from the reader before the picture is decoded; a format that cannot tell it
    // gives no picture.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 32767 || size.height() > 32767)
        return QImage();
    // Fits in both directions, small pictures being enlarged: 4000 by 3000 in a box of 200 by 200
    // becomes 200 by 150. A strip of 10000 by 10 in 100 by 100 would be 0 high and is refused.
    const QSize fitted = size.scaled(QSize(maxWidth, maxHeight), Qt::KeepAspectRatio);
    if (fitted.isEmpty())
        return QImage();
    reader.setScaledSize(fitted);
    return reader.read();
}

void SetTemplateLogoFileName(const QString& fileName)
{
    Host().LogoFileName = fileName;
}
