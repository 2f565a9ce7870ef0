#pragma once

#include "platform/Color.h"
#include "templates/HourvaneTemplateABI.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QPainter;

// The host of the layout plug-ins: the plug-in files in TemplatesFolder, their kinds, the one
// loaded library with its exports, its information strings, and the drawing callback through
// which it paints the page being rendered. Main thread only.

enum THourvaneTemplateType : uint8_t
{
    rtNone = 0,
    rtInvoice = 1,
    rtReport = 2
};

// The program's folder + "/Templates/".
QString TemplatesFolder();
// Plug-in names without ".so", in name order.
const QStringList& TemplateFiles();
// Lists the "*.so" of TemplatesFolder, leaving out "_Preview." names and any file or folder
// that others could have changed (writable by group or others, or owned by someone other
// than us or root).
void RefreshDLLList();
THourvaneTemplateType GetTemplateKind(const QString& fileName);
QString GetTemplateDisplayName(const QString& fileName);
// The display names of the plug-ins of a kind, each with its index in TemplateFiles.
std::vector<std::pair<QString, int>> GetTemplates(THourvaneTemplateType templateType);

// Unloads the loaded library first. False, with the reason, when the library cannot be
// loaded or lacks InitializeTemplate, RenderPage or FinalizeTemplate; refused during a
// rendering.
bool LoadTemplateLibrary(const QString& fileName, QString* error = nullptr);
// Refused during a rendering.
void UnloadTemplateLibrary();
bool TemplateLibraryLoaded();
// An information string of the loaded library; empty without TemplateGetInfo.
QString GetTemplateInfo(int index);
// Information string 0.
QString TemplateFallBackFont();

// The entry points of the loaded library (null when none is loaded).
struct TTemplateEntryPoints
{
    THVInitializeTemplate InitializeTemplate = nullptr;
    THVRenderPage RenderPage = nullptr;
    THVFinalizeTemplate FinalizeTemplate = nullptr;
    THVTemplateGetInfo TemplateGetInfo = nullptr;
};
const TTemplateEntryPoints& TemplateEntryPoints();

// --- Rendering ---

// The canvas of one rendering: set before page 0, cleared after the last. While it is set,
// the library cannot be loaded or unloaded and no other rendering can begin.
bool BeginTemplateRendering(QPainter* canvas, double scale);
// Holds the host for a rendering whose plug-in is handed its data before page 0 has a canvas
// (the data is read on a thread of its own): no library is loaded or unloaded and no other
// rendering begins; BeginTemplateRendering then takes it over, EndTemplateRendering ends it.
bool ReserveTemplateRendering();
void SetTemplateCanvas(QPainter* canvas);
void EndTemplateRendering();
// A reserved rendering whose plug-in goes on reading its data on a thread nobody waits for
// any more (the program is ending): the host stays held for good, so that the library is
// never unloaded, finalised or handed another rendering under that thread.
void AbandonTemplateRendering();
bool TemplateRendering();
double TemplateScale();
// The callback handed to RenderPage.
extern "C" void TemplateDrawCallback(int32_t command, int32_t x, int32_t y, int32_t param,
                                     int32_t value, const char16_t* text, int32_t* result);

// --- Services the control kit provides ---

// A picture file fitted into a box, aspect ratio kept; a null image when it cannot be read.
using TFittedBitmapLoader = QImage (*)(const QString& fileName, int maxWidth, int maxHeight);
// The program installs the control kit's picture loader; until then pictures are read with
// Qt's image reader.
void SetTemplateServices(TFittedBitmapLoader loader);
QImage DefaultFittedBitmap(const QString& fileName, int maxWidth, int maxHeight);

// The issuer's logo, drawn for a picture command with no name (the invoice settings).
void SetTemplateLogoFileName(const QString& fileName);
