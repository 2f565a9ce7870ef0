#pragma once

#include <QString>

#include <functional>

class QWidget;
class TReportDocument;

// The export road the reports page and the invoice overview share: the HTML shown in the
// browser, the save dialog and the question before a file is replaced.

// Says that the file could not be written, and why.
void TellReportWriteFailure(QWidget* parent, const QString& fileName, const QString& reason);

// Shows a written file in the desktop's program for its type ("application/pdf"); false, with
// nothing started, when there is none. A screen takes it as a service (a test's recording one);
// empty, the desktop's.
using TOpenFile = std::function<bool(const QString& fileName, const QString& mimeType)>;

// Opens the file through the service, else the desktop; where no program can show it, says so
// (Written: the file was just written, so that much is said too). True when it was opened.
bool OpenFileOrTell(QWidget* parent, const TOpenFile& open, const QString& fileName,
                    const QString& mimeType, bool written);

// Writes the document as "export.html" in the data folder and opens it with the desktop's
// browser; a failure, a data folder that cannot be made among them, or no program to show the
// page, is told.
void ShowReportAsHTML(QWidget* parent, const TReportDocument& document, const TOpenFile& open);

// The screen's own question for the file (a test's scripted answer), when it has one: the name
// and the filter's entry (from 1); false when cancelled.
using TAskExportFile = std::function<bool(QWidget* parent, QString& fileName, int& entry)>;

// Asks where an export goes: the screen's own question when set, else the program's save box
// for exports over the filters (separated by ";;"), offering ProposedName with the first
// filter's extension. On OK the chosen name and the filter's entry.
bool AskReportExportFile(QWidget* parent, const TAskExportFile& ask, const char* filters,
                         const QString& proposedName, QString& fileName, int& entry);

// Whether the file may be written: the dialog confirmed its own name, so only a name changed
// since (an extension added) is asked about when it exists.
bool MayWriteReportExport(QWidget* parent, const QString& fileName, const QString& dialogName);
