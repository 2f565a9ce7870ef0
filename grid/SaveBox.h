#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Every save box of the program: it starts in the folder the user last saved that kind of file
// in (kept in the settings, so across runs), else in the documents folder, never wherever the
// program happened to be started; and it proposes a name, never an empty one.

enum class TFileKind
{
    Export,     // report and overview exports (CSV, tab text, HTML, XML)
    Pdf,        // printed reports and invoices
    Clients,    // the clients as CSV
    Activities, // a project's activities (".hvan")
};

struct TSaveBox
{
    TFileKind Kind = TFileKind::Export;
    QString Title;
    // "Comma separated values (*.csv)", ...; the first is chosen at the start.
    QStringList Filters;
    // The file name offered (a folder in it is left out); without an extension it gets the
    // first filter's, and an empty one becomes "Untitled".
    QString ProposedName;
};

// The folder a box of that kind starts in: the last one used while it still exists, else the
// documents folder (the home folder while there is none).
QString SaveBoxFolder(TFileKind kind);
// Keeps the folder of a file of that kind the user chose, for the next box.
void RememberSaveBoxFolder(TFileKind kind, const QString& fileName);
// The name the box offers for a request (no folder).
QString SaveBoxProposedName(const TSaveBox& box);

// Shows the save box; the chosen file (its folder remembered for the kind), empty when
// cancelled. FilterEntry gets the chosen filter's place (from 1).
QString AskSaveFile(QWidget* parent, const TSaveBox& box, int* filterEntry = nullptr);
