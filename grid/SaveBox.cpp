#include "grid/SaveBox.h"

#include "platform/Registry.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Beside the program's other per-user values, one name per kind.
const QString FoldersKey = QStringLiteral("\\Software\\Mervo\\Hourvane\\SaveFolders");

QString KindName(TFileKind kind)
{
    switch (kind) {
    case TFileKind::Export:
        return QStringLiteral("Export");
    case TFileKind::Pdf:
        return QStringLiteral("PDF");
    case TFileKind::Clients:
        return QStringLiteral("Clients");
    case TFileKind::Activities:
        return QStringLiteral("Activities");
    }
    return QStringLiteral("Other");
}

// "*.csv" of "Comma separated values (*.csv)": ".csv"; empty for "*" or none.
QString FirstExtension(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*(\\.[^\\s;)*]+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

QString SaveBoxFolder(TFileKind kind)
{
    const std::optional<QString> last = TRegistry(FoldersKey).ReadString(KindName(kind));
    if (last && !last->isEmpty() && QFileInfo(*last).isDir())
        return *last;
    // A box opened on a folder that does not exist would show the start folder instead.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void RememberSaveBoxFolder(TFileKind kind, const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    TRegistry(FoldersKey).WriteString(KindName(kind), QFileInfo(fileName).absolutePath());
}

QString SaveBoxProposedName(const TSaveBox& box)
{
    QString name = QFileInfo(box.ProposedName.trimmed()).fileName().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    if (QFileInfo(name).suffix().isEmpty() && !box.Filters.isEmpty())
        name += FirstExtension(box.Filters.constFirst());
    return name;
}

QString AskSaveFile(QWidget* parent, const TSaveBox& box, int* filterEntry)
{
    QFileDialog dialog(parent, box.Title);
    dialog.setObjectName(QStringLiteral("SaveBox"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!box.Filters.isEmpty()) {
        dialog.setNameFilters(box.Filters);
        // A name typed without an extension gets the filters' one; where they differ, the
        // caller adds the chosen filter's (the box would add the first one's whatever is chosen).
        const QString extension = FirstExtension(box.Filters.constFirst());
        bool same = !extension.isEmpty();
        for (const QString& filter : box.Filters)
            same = same && FirstExtension(filter) == extension;
        if (same)
            dialog.setDefaultSuffix(extension.mid(1));
    }
    dialog.setDirectory(SaveBoxFolder(box.Kind));
    dialog.selectFile(SaveBoxProposedName(box));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString fileName = dialog.selectedFiles().constFirst();
    RememberSaveBoxFolder(box.Kind, fileName);
    if (filterEntry)
        *filterEntry = static_cast<int>(box.Filters.indexOf(dialog.selectedNameFilter())) + 1;
    return fileName;
}
