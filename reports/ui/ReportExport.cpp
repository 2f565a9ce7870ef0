#include "reports/ui/ReportExport.h"

#include "controls/MessageBox.h"
#include "core/model/HourvaneFolders.h"
#include "core/services/MervoBrowseURL.h"
#include "reports/HourvaneExportHTML.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <exception>

void TellReportWriteFailure(QWidget* parent, const QString& fileName, const QString& reason)
{
    TMessageBox::Error(parent, QStringLiteral("%1 could not be written: %2")
                                   .arg(QDir::toNativeSeparators(fileName), reason));
}

void ShowReportAsHTML(QWidget* parent, const TReportDocument& document)
{
    QString fileName = QStringLiteral("export.html");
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
    BrowserLauncher().OpenWithDesktop(QUrl::fromLocalFile(fileName));
}

bool AskReportExportFile(QWidget* parent, const TAskExportFile& ask, const char* filters,
                         QString& lastFolder, QString& fileName, int& entry)
{
    if (ask)
        return ask(parent, fileName, entry);
    QFileDialog dialog(parent, QStringLiteral("Export..."));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(lastFolder.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                            : lastFolder);
    const QStringList names = QString::fromLatin1(filters).split(QStringLiteral(";;"));
    dialog.setNameFilters(names);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    lastFolder = QFileInfo(fileName).absolutePath();
    entry = static_cast<int>(names.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

bool MayWriteReportExport(QWidget* parent, const QString& fileName, const QString& dialogName)
{
    return fileName == dialogName || !QFileInfo::exists(fileName) ||
           TMessageBox::Question(parent,
                                 QStringLiteral("%1 already exists. Replace it?")
                                     .arg(QDir::toNativeSeparators(fileName)),
                                 TMessageBox::Yes | TMessageBox::No,
                                 TMessageBox::No) == TMessageBox::Yes;
}
