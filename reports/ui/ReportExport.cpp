/*
 * Takes a report out of the program: writes it as HTML and opens it, asks for the file of an
 * export and asks again before another file is replaced. The opener and the file question may be
 * handed in as functions; an empty one falls back to the desktop or the program's save box.
 * Failures to write or to open are told in a message box over the parent.
 */
#include "reports/ui/ReportExport.h"

#include "controls/MessageBox.h"
#include "core/model/HourvaneFolders.h"
#include "core/services/MervoBrowseURL.h"
#include "grid/SaveBox.h"
#include "reports/HourvaneExportHTML.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

void TellReportWriteFailure(QWidget* parent, const QString& fileName, const QString& reason)
{
    TMessageBox::Error(parent, QStringLiteral("%1 could not be written: %2")
                                   .arg(QDir::toNativeSeparators(fileName), reason));
}

void ShowReportAsHTML(QWidget* parent, const TReportDocument& document, const TOpenFile& open)
{
    QString fileName = QStringLiteral("export.html");
    // Until the folder is known the variable holds the bare name, so the message has a file to
    // name even when GetDataFolder throws.
    try {
        fileName = QDir(GetDataFolder()).filePath(fileName);
    } catch (const std::exception& e) {
        // A data folder that cannot be made is a failure to write like any other.
        TellReportWriteFailure(parent, fileName, QString::fromUtf8(e.what()));
        return;
    }
    THTMLDocument html;
    html.Execute(document);
    QString error;
    if (!html.SaveToFile(fileName, &error)) {
        TellReportWriteFailure(parent, fileName, error);
        return;
    }
    OpenFileOrTell(parent, open, fileName, QStringLiteral("text/html"), true);
}

bool OpenFileOrTell(QWidget* parent, const TOpenFile& open, const QString& fileName,
                    const QString& mimeType, bool written)
{
    // A service that is set decides alone: its false is not followed by a try with the desktop.
    if (open ? open(fileName, mimeType) : OpenFileWithDesktop(fileName, mimeType))
        return true;
    // A type other than these two is named by its MIME string.
    const QString kind = mimeType == QLatin1String("application/pdf") ? QStringLiteral("PDF")
                         : mimeType == QLatin1String("text/html")     ? QStringLiteral("HTML")
                                                                      : mimeType;
    TMessageBox::Warning(
        parent, QStringLiteral("%1%2 could not be opened: no program to show %3 "
                               "files was found.")
                    .arg(QDir::toNativeSeparators(fileName),
                         written ? QStringLiteral(" was written, but it") : QString(), kind));
    return false;
}

bool AskReportExportFile(QWidget* parent, const TAskExportFile& ask, const char* filters,
                         const QString& proposedName, QString& fileName, int& entry)
{
    // The screen's own question gets neither the filters nor the proposed name.
    if (ask)
        return ask(parent, fileName, entry);
    TSaveBox box;
    box.Kind = TFileKind::Export;
    box.Title = QStringLiteral("Export...");
    box.Filters = QString::fromLatin1(filters).split(QStringLiteral(";;"));
    box.ProposedName = proposedName;
    // An empty name stands for a cancelled box.
    fileName = AskSaveFile(parent, box, &entry);
    return !fileName.isEmpty();
}

bool MayWriteReportExport(QWidget* parent, const QString& fileName, const QString& dialogName)
{
    // With "list" from the dialog and "list.html" after the extension was added, the names differ,
    // so an existing "list.html" is asked about; anything but Yes keeps it.
    return fileName == dialogName || !QFileInfo::exists(fileName) ||
           TMessageBox::Question(parent,
                                 QStringLiteral("%1 already exists. Replace it?")
                                     .arg(QDir::toNativeSeparators(fileName)),
                                 TMessageBox::Yes | TMessageBox::No,
                                 TMessageBox::No) == TMessageBox::Yes;
}
