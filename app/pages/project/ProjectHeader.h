#pragma once

#include "platform/Color.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPainter;
class TColorPickerButton;
class THourvane;
class THourvaneProject;
class TMvTransparentButton;
class TSComboBox;
class IHourvaneShell;
struct TProjectRights;

// The 32 × 32 picture of a project without its own: white, with the upper and the left half
// in the project's colour. Drawn at the pixel ratio so it stays sharp on dense screens.
QImage GetDefaultProjectImage(TColor color, qreal pixelRatio = 1);

// One frame of the animated logo square at (x, y) of Size: Frame mod 4 picks two halves of
// the square (0 left and bottom, 1 top and left, 2 right and top, 3 right and bottom), filled
// and outlined in Color.
void DrawLogoFrame(QPainter& canvas, int x, int y, int frame, int size, TColor color);

// The notes memo: its placeholder is only shown, never its text, so it is never stored.
class TProjectNotes : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TProjectNotes(QWidget* parent = nullptr);
    static QString PlaceholderText() { return QStringLiteral("[place your notes here]"); }
};

// The project page's header: the colour bar across the page, the project's picture in its
// dotted frame, the name, the colour picker, the client combo, the project-time label and the
// settings button, plus the notes memo the page places in its totals panel. It edits the
// project directly; the project is kept as a serial and looked up at every step, so a dialog
// that runs a nested loop (during which the project may go) never writes into a freed one.
class TProjectHeader : public QWidget
{
    Q_OBJECT

public:
    TProjectHeader(THourvane& root, IHourvaneShell& shell, QWidget* parent = nullptr);

    // Shows a project (null: none) and enables the fields its rights allow.
    void ShowProject(THourvaneProject* project);
    THourvaneProject* Project() const;
    // What the rights allow of the header and the notes.
    void EnableControls(const TProjectRights& rights);

    // The project-time label; its hint says which activities it counts (ClosedIncluded: the
    // closed ones listed too).
    void SetProjectTime(const QString& text, bool closedIncluded = false);

    // --- Handlers, public so tests drive them as the controls do ---
    // Enter in the name box: the typed name is committed (a taken one gets " (n)", a blank
    // one is refused and the old name shown again; a cloud project only takes a name the
    // cloud accepted).
    void CommitName();
    // Leaving the name box without Enter: the project's name comes back.
    void Edit1Exit();
    void ColorChanged();
    void ClientChanged(int index);
    void NotesChanged();
    // The project's picture through the picture dialog (a project other than the shown one
    // too: "Change icon").
    void ChangeProjectImage(int64_t projectSerial);
    // Refills the client combo: two placeholder rows, then the clients' numbers from the
    // last client to the first.
    void UpdateProjectLists();
    // The client combo's row text: row 0 "(no client)" or "(Client n)" for a number that
    // names no client, row 1 "[Add new client...]" while a new client can be made, then the
    // client's display text.
    QString ClientRowText(int row) const;
    // "[Add new client...]" is offered: NewClient is bound and, where asked, available.
    bool OffersNewClient() const;

    // The logo square's frame and colour (the tray icon's frame, the running project's colour).
    void SetLogo(int frame, TColor color);
    // The logo square opens the product's home page; hidden without one.
    void SetHomeVisible(bool visible);

    // --- Seams the page binds ---
    std::function<QString()> NewClient;
    // Whether NewClient has a dialog behind it now (unset: it has).
    std::function<bool()> NewClientAvailable;
    std::function<QString(const QString& start)> PictureFile;
    // A header edit asks for the general refresh (deferred or at once) and the project list.
    std::function<void()> ProjectListChanged;
    std::function<void()> HomeClicked;
    // A double click on the project-time label runs the periodic synchronisation check once.
    std::function<void()> SyncCheck;

    // --- Controls, by their names ---
    QWidget* shColorBar = nullptr;
    QWidget* Panel5 = nullptr;
    QWidget* Shape1 = nullptr;
    QLabel* ImgProject = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    TColorPickerButton* ColorPickerButton1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label10 = nullptr;
    TSComboBox* cbClient = nullptr;
    TMvTransparentButton* btnProjectMenu = nullptr;
    QWidget* PaintBox1 = nullptr;
    // Placed by the page in its totals panel; owned by the page's widget tree.
    TProjectNotes* mmProject = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowImage(const THourvaneProject* project);
    void ShowColorBar(TColor color);
    void SelectClient(const QString& number);

    THourvane& fRoot;
    IHourvaneShell& fShell;
    int64_t fSerial = 0;
    // The client combo holds the "[Add new client...]" row (row 1).
    bool fNewClientRow = false;
    int fLogoFrame = 0;
    TColor fLogoColor = 0;
};
