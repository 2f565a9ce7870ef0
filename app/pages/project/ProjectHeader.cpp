/*
 * Builds the project header, shows one project in it and writes the user's edits straight back to
 * that project. ShowProject stores the project's serial in fSerial, applies the rights and fills
 * the controls; the edit handlers then fetch the project again through Project() or
 * ProjectBySerial. Filling must not look like editing, so signals and callbacks are held back
 * while the controls are set. After an edit the handlers ask the shell for a refresh and call
 * ProjectListChanged where it is bound, except the notes, which ask the shell alone. The client
 * combo depends on its row layout, which UpdateProjectLists, SelectClient, ClientRowText and
 * ClientChanged must all read the same way through fNewClientRow.
 */
#include "app/pages/project/ProjectHeader.h"

#include "app/pages/project/ProjectRights.h"
#include "controls/BevelCombo.h"
#include "controls/ColorPickerButton.h"
#include "controls/HourvaneShell.h"
#include "controls/MervoTransparentButton.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "platform/Fonts.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

namespace {

constexpr int ImageSize = 32;
constexpr int FrameSize = 48;
constexpr TColor FrameColor = 0xAAA0A0; // $A0A0AA
constexpr TColor CaptionColor = 0x353535;
constexpr TColor NameBackground = 0xF5F5F5;
constexpr char16_t PencilGlyph = 0xF040;

int S(int n)
{
    return ScaleSizeToDPI(n);
}

// The size is given in unscaled pixels and goes through S here, so callers must not scale it
// first.
QFont LightFont(int pixels)
{
    QFont font = FaceFont(QStringLiteral("Segoe UI Light"));
    font.setPixelSize(S(pixels));
    return font;
}

void Fill(QWidget* widget, TColor color)
{
    // A child widget does not paint its own Window colour unless auto-fill is on; with the palette
    // alone the parent would show through.
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    widget->setPalette(pal);
}

// The dotted frame round the project's picture; paints itself, the picture sits inside.
class TImageFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QPen pen(ToQColor(FrameColor));
        pen.setStyle(Qt::DotLine);
        // A cosmetic pen keeps the dots one device pixel wide whatever scale the painter has.
        pen.setCosmetic(true);
        p.setPen(pen);
        // A one-pixel outline reaches one pixel past the rectangle's width and height. For a
        // 48-pixel frame the rectangle is 47 by 47 and the line covers pixels 0 to 47; without the
        // cut the right and bottom edges would fall outside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The logo square: one animation frame in the running project's colour.
class TLogoBox : public QWidget
{
public:
    // Keeps references, not copies: the box reads the header's current frame and colour at each
    // paint, so SetLogo only has to store new values and call update(). Both variables must live
    // as long as the box paints.
    TLogoBox(QWidget* parent, const int& frame, const TColor& color)
        : QWidget(parent), fFrame(frame), fColor(color)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Leaves a margin round the square: in a 32-pixel box with S(2) equal to 2 the square is
        // 30 pixels, drawn from (1, 1).
        const int size = std::min(width(), height()) - S(2);
        DrawLogoFrame(p, (width() - size) / 2, (height() - size) / 2, fFrame, size, fColor);
    }

private:
    const int& fFrame;
    const TColor& fColor;
};

} // namespace

QImage GetDefaultProjectImage(TColor color, qreal pixelRatio)
{
    // The side is in device pixels: at a ratio of 1.5 it is 48, while the drawing below still
    // works in 32 units.
    const int side = qRound(ImageSize * pixelRatio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // Must come before the painter is made, which takes its scale from the image; otherwise the
    // fills would cover only part of a dense image.
    image.setDevicePixelRatio(pixelRatio);
    QPainter p(&image);
    // The two fills overlap in the upper left quarter, so only the lower right quarter stays
    // white.
    p.fillRect(QRectF(0, 0, ImageSize, ImageSize / 2.0), ToQColor(color));
    p.fillRect(QRectF(0, 0, ImageSize / 2.0, ImageSize), ToQColor(color));
    return image;
}

void DrawLogoFrame(QPainter& canvas, int x, int y, int frame, int size, TColor color)
{
    // Integer halves: a size of 31 gives 15, and since right and bottom are measured from the far
    // edge, the odd pixel is left as a gap in the middle and the outer edges still meet the full
    // square.
    const int half = size / 2;
    const QRect left(x, y, half, size);
    const QRect right(x + size - half, y, half, size);
    const QRect top(x, y, size, half);
    const QRect bottom(x, y + size - half, size, half);
    QRect first;
    QRect second;
    // The second modulo brings negative frames into 0 to 3, as C++ keeps the sign of the
    // remainder: -1 gives -1, then 3, then 3.
    switch (((frame % 4) + 4) % 4) {
    case 0:
        first = left, second = bottom;
        break;
    case 1:
        first = top, second = left;
        break;
    case 2:
        first = right, second = top;
        break;
    default:
        first = right, second = bottom;
        break;
    }
    canvas.save();
    // Without a pen a rectangle fills exactly its own width and height; save and restore give the
    // caller its pen and brush back.
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(ToQColor(color));
    canvas.drawRect(first);
    canvas.drawRect(second);
    canvas.restore();
}

TProjectNotes::TProjectNotes(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("mmProject"));
    setPlaceholderText(PlaceholderText());
    setFont(LightFont(16));
    setFrameShape(QFrame::NoFrame);
}

// Creates the controls, connects them, and only then fills them. UpdateProjectLists and
// ShowProject touch the combo, the memo and the labels, so they have to stay at the end.
TProjectHeader::TProjectHeader(THourvane& root, IHourvaneShell& shell, QWidget* parent)
    : QWidget(parent), fRoot(root), fShell(shell)
{
    setObjectName(QStringLiteral("ProjectHeader"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    shColorBar = new QWidget(this);
    shColorBar->setObjectName(QStringLiteral("shColorBar"));
    shColorBar->setFixedHeight(S(16));
    outer->addWidget(shColorBar);

    Panel5 = new QWidget(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Fill(Panel5, clWhite);
    // Bar and panel together make up 112 unscaled pixels, 16 of them for the bar.
    Panel5->setFixedHeight(S(112) - S(16));
    outer->addWidget(Panel5);
    // Columns: 0 picture, 1 name, 2 colour, 3 client, 4 a narrow gap, 5 logo. Rows: 0 captions, 1
    // boxes, 2 the project time. A control moved to another cell has to respect the spans used
    // below.
    auto* grid = new QGridLayout(Panel5);
    grid->setContentsMargins(S(19), S(6), S(12), S(8));
    grid->setHorizontalSpacing(S(12));
    grid->setVerticalSpacing(S(2));

    Shape1 = new TImageFrame(Panel5);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFixedSize(S(FrameSize), S(FrameSize));
    ImgProject = new QLabel(Shape1);
    ImgProject->setObjectName(QStringLiteral("ImgProject"));
    ImgProject->setAlignment(Qt::AlignCenter);
    // Placed by hand, as the frame has no layout: (48 - 32) / 2 leaves 8 unscaled pixels on each
    // side, so the dotted line stays visible round the picture.
    ImgProject->setGeometry(S((FrameSize - ImageSize) / 2), S((FrameSize - ImageSize) / 2),
                            S(ImageSize), S(ImageSize));
    ImgProject->setCursor(Qt::PointingHandCursor);
    ImgProject->setToolTip(QStringLiteral("Click to choose a picture for this project"));
    // A QLabel has no click signal, so the mouse is read in eventFilter; the same holds for Label2
    // and PaintBox1.
    ImgProject->installEventFilter(this);
    grid->addWidget(Shape1, 0, 0, 3, 1, Qt::AlignLeft | Qt::AlignVCenter);

    Label1 = new QLabel(QStringLiteral("Project"), Panel5);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(LightFont(18));
    QPalette captionPalette = Label1->palette();
    captionPalette.setColor(QPalette::WindowText, ToQColor(CaptionColor));
    Label1->setPalette(captionPalette);
    grid->addWidget(Label1, 0, 1);

    Edit1 = new QLineEdit(Panel5);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(LightFont(24));
    Edit1->setPlaceholderText(QStringLiteral("Enter project name here..."));
    Edit1->setFrame(false);
    Edit1->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; "
                                        "border-left: %2px solid #C8C8D0; padding-left: %3px; }")
                             .arg(ToQColor(NameBackground).name())
                             .arg(S(2))
                             .arg(S(6)));
    Edit1->setMinimumWidth(S(160));
    Edit1->installEventFilter(this);
    grid->addWidget(Edit1, 1, 1);

    ColorPickerButton1 = new TColorPickerButton(Panel5);
    ColorPickerButton1->setObjectName(QStringLiteral("ColorPickerButton1"));
    ColorPickerButton1->SetCustomText(QStringLiteral("Custom"));
    ColorPickerButton1->SetDefaultText(QStringLiteral("Standard"));
    ColorPickerButton1->SetFlat(true);
    ColorPickerButton1->SetShowSystemColors(true);
    ColorPickerButton1->SetPopupSpacing(8);
    ColorPickerButton1->setToolTip(QStringLiteral("The project's colour"));
    ColorPickerButton1->setFixedSize(S(44), S(30));
    // A plain callback, not a Qt signal, which is why ShowProject has to take it off by hand.
    ColorPickerButton1->OnChange = [this](QObject*) { ColorChanged(); };
    grid->addWidget(ColorPickerButton1, 1, 2, Qt::AlignVCenter);

    Label10 = new QLabel(QStringLiteral("Client"), Panel5);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->setFont(LightFont(18));
    Label10->setPalette(captionPalette);
    grid->addWidget(Label10, 0, 3);

    cbClient = new TSComboBox(Panel5);
    cbClient->setObjectName(QStringLiteral("cbClient"));
    cbClient->setFont(LightFont(21));
    cbClient->SetBevelKind(bkFlat);
    cbClient->SetBevelEdges(0);
    cbClient->SetColor(NameBackground);
    // Room for a client's number and name where the header has it; the name keeps the most.
    cbClient->setMinimumWidth(S(230));
    cbClient->setMaximumWidth(S(420));
    cbClient->setFixedHeight(S(32));
    // Fires for changes made by code too, not only by the user; code that moves the index
    // therefore blocks the combo's signals first.
    connect(cbClient, &QComboBox::currentIndexChanged, this,
            [this](int index) { ClientChanged(index); });
    grid->addWidget(cbClient, 1, 3);

    Label2 = new QLabel(Panel5);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(LightFont(21));
    Label2->installEventFilter(this);
    SetProjectTime(QString());
    grid->addWidget(Label2, 2, 1, 1, 3);

    btnProjectMenu = new TMvTransparentButton(Panel5);
    btnProjectMenu->setObjectName(QStringLiteral("btnProjectMenu"));
    QFont glyphFont(QStringLiteral("FontAwesome"));
    glyphFont.setPixelSize(S(18));
    btnProjectMenu->SetGlyphFont(glyphFont);
    btnProjectMenu->SetGlyphFontColor(0x6E6E6E);
    btnProjectMenu->SetGlyphDownColor(0x353535);
    btnProjectMenu->SetGlyphFontChar(PencilGlyph);
    btnProjectMenu->SetCaption(QStringLiteral("Edit project settings"));
    btnProjectMenu->SetTextAlign(ttaLeft);
    btnProjectMenu->SetFrameStyle(fsNone);
    btnProjectMenu->SetColor(clWhite);
    btnProjectMenu->SetTransparent(false);
    btnProjectMenu->setFont(LightFont(14));
    btnProjectMenu->setCursor(Qt::PointingHandCursor);
    btnProjectMenu->setFixedSize(S(170), S(28));
    // Over the client's caption, at the right: the caption is short and the client box below
    // is wider than both, so the name keeps the width the button would take from its column.
    grid->addWidget(btnProjectMenu, 0, 3, 1, 3, Qt::AlignRight | Qt::AlignTop);

    PaintBox1 = new TLogoBox(Panel5, fLogoFrame, fLogoColor);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->setFixedSize(S(32), S(32));
    PaintBox1->setCursor(Qt::PointingHandCursor);
    PaintBox1->installEventFilter(this);
    grid->addWidget(PaintBox1, 1, 5, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    // Spare width is shared two to one between the name and the client column; the other columns
    // keep the width their contents need.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(4, 0);
    grid->setColumnMinimumWidth(4, S(8));

    // Created without a parent, as the page puts it into a panel of its own; it must exist before
    // ShowProject runs below.
    mmProject = new TProjectNotes(nullptr);
    connect(mmProject, &QPlainTextEdit::textChanged, this, [this] { NotesChanged(); });

    fLogoColor = root.InactiveTimerColor();
    // With this as the context object the connection ends when the header is destroyed.
    connect(&root.Events(), &THourvaneEvents::ClientsChanged, this,
            [this] { UpdateProjectLists(); });
    UpdateProjectLists();
    ShowProject(nullptr);
}

// Serial 0 stands for no project. The result can also be null while fSerial is set, when the
// project has gone since, so callers test it each time.
THourvaneProject* TProjectHeader::Project() const
{
    return fSerial ? fRoot.ProjectBySerial(fSerial) : nullptr;
}

void TProjectHeader::ShowProject(THourvaneProject* project)
{
    // The same project shown again (a refresh) keeps a name being typed; Enter or leaving
    // the box decides it.
    const bool typing = project && project->Serial() == fSerial && Edit1->hasFocus();
    // Set before EnableControls, which reads fSerial for the settings button, and after the typing
    // test above, which compares with the old serial.
    fSerial = project ? project->Serial() : 0;
    // ProjectRights is asked for a null project as well, so it has to accept one.
    EnableControls(ProjectRights(project));
    if (!project) {
        Edit1->clear();
        {
            const QSignalBlocker blocker(mmProject);
            mmProject->clear();
        }
        ImgProject->setPixmap(QPixmap());
        Label2->clear();
        ShowColorBar(0xE0E0E0);
        const QSignalBlocker blocker(cbClient);
        cbClient->setCurrentIndex(-1);
        return;
    }
    if (!typing) {
        Edit1->setText(project->Name());
        // setText leaves the cursor at the end, which would show the tail of a long name.
        Edit1->setCursorPosition(0);
    }
    // A long name scrolls in the box; the whole of it on hover.
    Edit1->setToolTip(project->Name());
    {
        // Without the blocker the fill would run NotesChanged and ask for another refresh. The
        // comparison matters too: setPlainText resets the cursor and the undo history, which would
        // disturb someone typing notes during a refresh.
        const QSignalBlocker blocker(mmProject);
        // Only the project's own notes: the placeholder is drawn, never written in.
        if (mmProject->toPlainText() != project->Description())
            mmProject->setPlainText(project->Description());
    }
    {
        // The blocker stops Qt signals only. OnChange is moved aside as well, so that showing a
        // colour cannot run ColorChanged, and is put back afterwards.
        const QSignalBlocker blocker(ColorPickerButton1);
        auto handler = std::move(ColorPickerButton1->OnChange);
        ColorPickerButton1->OnChange = nullptr;
        ColorPickerButton1->SetSelectionColor(project->Color());
        ColorPickerButton1->OnChange = std::move(handler);
    }
    SelectClient(project->ClientNumber());
    ShowColorBar(project->Color());
    ShowImage(project);
}

// Relies on fSerial being current. Disabling the memo does more than grey it: NotesChanged tests
// isEnabled() and stores nothing while it is off.
void TProjectHeader::EnableControls(const TProjectRights& rights)
{
    for (QWidget* w : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Label1),
                       static_cast<QWidget*>(Label2), static_cast<QWidget*>(ColorPickerButton1),
                       static_cast<QWidget*>(ImgProject)})
        w->setEnabled(rights.EditHeader);
    mmProject->setReadOnly(!rights.EditNotes);
    mmProject->setEnabled(rights.EditNotes);
    // The client and the settings follow the header's right; the settings drop-down has its
    // own rights inside.
    cbClient->setEnabled(rights.EditHeader);
    btnProjectMenu->setEnabled(fSerial != 0);
}

// The flag changes only the hint; the text is shown as the caller formatted it.
void TProjectHeader::SetProjectTime(const QString& text, bool closedIncluded)
{
    Label2->setText(text);
    Label2->setToolTip(
        closedIncluded
            ? QStringLiteral("Shows the total recorded time of the activities listed below, the "
                             "closed ones included. The totals under the table and the project "
                             "list count the open activities only.~Project time")
            : QStringLiteral("Shows the total recorded time in this project, based on the open "
                             "activities.~Project time"));
}

void TProjectHeader::ShowColorBar(TColor color)
{
    Fill(shColorBar, color);
    shColorBar->update();
}

void TProjectHeader::ShowImage(const THourvaneProject* project)
{
    const qreal ratio = ImgProject->devicePixelRatioF();
    if (const QImage* own = project->Image(); own && !own->isNull()) {
        // Scales to device pixels and then marks the ratio, so the picture keeps its logical size
        // and stays sharp. The aspect ratio is kept: a 64 by 32 picture becomes 32 by 16 at scale
        // 1, and the label centres it.
        QImage scaled = own->scaled(QSize(S(ImageSize), S(ImageSize)) * ratio, Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        ImgProject->setPixmap(QPixmap::fromImage(scaled));
        return;
    }
    ImgProject->setPixmap(QPixmap::fromImage(
        GetDefaultProjectImage(project->Color(), ratio * S(ImageSize) / ImageSize)));
}

void TProjectHeader::CommitName()
{
    THourvaneProject* project = Project();
    if (!project)
        return;
    // A copy, taken before anything can open a dialog: the box losing focus would run Edit1Exit
    // and put the old name back. An unchanged name ends here without a refresh.
    const QString typed = Edit1->text();
    if (typed == project->Name())
        return;
    // A project without a name cannot be told from another one in any list.
    if (typed.trimmed().isEmpty()) {
        Edit1->setText(project->Name());
        return;
    }
    // Remembered because a nested loop may let another project be shown, which changes fSerial.
    const int64_t serial = fSerial;
    // A positive dbID sends the name through ChangeName; the rest take SetUniqueName, which may
    // store a name other than the typed one.
    if (project->dbID() > 0)
        project->ChangeName(typed); // the cloud's answer may run a nested loop
    else
        project->SetUniqueName(typed);
    project = fRoot.ProjectBySerial(serial);
    // Shows the name the project really has now, not the typed one. If another project was shown
    // meanwhile, its name box is left alone.
    if (serial == fSerial) {
        Edit1->setText(project ? project->Name() : QString());
        Edit1->setToolTip(Edit1->text());
    }
    fShell.RequestGUIUpdate(true);
    if (ProjectListChanged)
        ProjectListChanged();
}

// After Enter the box already holds the project's name, so leaving it then changes nothing.
void TProjectHeader::Edit1Exit()
{
    if (const THourvaneProject* project = Project(); project && Edit1->text() != project->Name())
        Edit1->setText(project->Name());
}

void TProjectHeader::ColorChanged()
{
    THourvaneProject* project = Project();
    if (!project)
        return;
    const TColor color = ColorPickerButton1->SelectionColor();
    const int64_t serial = fSerial;
    project->SetColor(color);
    ShowColorBar(color);
    // The default picture is drawn in the project's colour, so it is made again; the project is
    // looked up afresh because SetColor may have had effects elsewhere.
    if ((project = fRoot.ProjectBySerial(serial)) && serial == fSerial)
        ShowImage(project);
    fShell.RequestGUIUpdate(false);
    if (ProjectListChanged)
        ProjectListChanged();
}

// Runs at each change of the memo's text, so a keystroke is stored at once and there is no commit
// step as for the name.
void TProjectHeader::NotesChanged()
{
    THourvaneProject* project = Project();
    if (!project || !mmProject->isEnabled())
        return;
    const QString text = mmProject->toPlainText();
    if (text != project->Description())
        project->SetDescription(text);
    fShell.RequestGUIUpdate(false);
}

// Index -1 is an empty selection and row 0 the "(no client)" line; both return at once and leave
// the project's client number as it is.
void TProjectHeader::ClientChanged(int index)
{
    THourvaneProject* project = Project();
    if (!project || index == 0 || index < 0)
        return;
    const int64_t serial = fSerial;
    QString number;
    if (fNewClientRow && index == 1) {
        // The dialog runs its own loop: the project is looked up again after it.
        number = NewClient ? NewClient() : QString();
        project = fRoot.ProjectBySerial(serial);
        if (number.isEmpty() || !project) {
            // No number came back, or the project went during the dialog: the box is left without
            // a selection and the project's client number is not touched.
            const QSignalBlocker blocker(cbClient);
            cbClient->setCurrentIndex(-1);
            return;
        }
        // The new client needs a row before SelectClient can find it. This refill still selects
        // the old number; the call further down selects the new one.
        UpdateProjectLists();
    } else {
        number = cbClient->itemData(index).toString();
    }
    if (number != project->ClientNumber())
        project->SetClientNumber(number);
    // Must follow SetClientNumber, since the text of row 0 is read from the project and not from
    // the argument.
    if (serial == fSerial)
        SelectClient(number);
    fShell.RequestGUIUpdate(false);
    if (ProjectListChanged)
        ProjectListChanged();
}

// An unset NewClientAvailable counts as yes; an unset NewClient is a no whatever the other one
// says.
bool TProjectHeader::OffersNewClient() const
{
    return NewClient && (!NewClientAvailable || NewClientAvailable());
}

void TProjectHeader::SelectClient(const QString& number)
{
    // A clients dialog bound or gone since the last fill: the list offers it, or not, first.
    if (OffersNewClient() != fNewClientRow) {
        // The refill calls back into SelectClient with the project's own number. It sets
        // fNewClientRow to the current answer first, so the second call passes this test and the
        // two do not loop.
        UpdateProjectLists();
        return;
    }
    const QSignalBlocker blocker(cbClient);
    // Row 0 is the fallback for an empty number and for one that no client has. With the number 17
    // and no such client, row 0 reads "(Client 17)" and is selected.
    int index = 0;
    // Client rows start at 2 with the "[Add new client...]" row and at 1 without it.
    for (int i = fNewClientRow ? 2 : 1; i < cbClient->count(); ++i)
        if (cbClient->itemData(i).toString() == number && !number.isEmpty()) {
            index = i;
            break;
        }
    cbClient->setItemText(0, ClientRowText(0));
    cbClient->setCurrentIndex(index);
}

QString TProjectHeader::ClientRowText(int row) const
{
    if (row == 0) {
        const THourvaneProject* project = Project();
        if (project && !project->ClientNumber().isEmpty())
            return QStringLiteral("(Client %1)").arg(project->ClientNumber());
        return QStringLiteral("(no client)");
    }
    if (row == 1 && fNewClientRow)
        return QStringLiteral("[Add new client...]");
    if (row >= cbClient->count())
        return QString();
    // Looks the client up by the number kept in the row's data, so the text is right only after
    // the row has been added with its number. A number without a client gives an empty text.
    const THourvaneClient* client =
        fRoot.Clients().GetClientByNumber(cbClient->itemData(row).toString());
    return client ? client->DisplayText() : QString();
}

void TProjectHeader::UpdateProjectLists()
{
    // Clearing and adding move the current index; unblocked, that would reach ClientChanged and
    // could write to the project. SelectClient's own blocker restores the state it found, so
    // signals stay blocked until this one ends.
    const QSignalBlocker blocker(cbClient);
    cbClient->clear();
    cbClient->addItem(QString());
    // A command that would only blank the box is not offered.
    fNewClientRow = OffersNewClient();
    if (fNewClientRow)
        cbClient->addItem(QString());
    const THourvaneClientList& clients = fRoot.Clients();
    // With clients A, B, C and the new-client row present, the rows are 0 placeholder, 1 new
    // client, 2 C, 3 B, 4 A.
    for (int i = clients.Count() - 1; i >= 0; --i)
        cbClient->addItem(QString(), clients[i]->Number());
    // A second pass, because ClientRowText checks the row against count() and reads its data, so
    // the rows must already exist.
    for (int row = 0; row < cbClient->count(); ++row)
        cbClient->setItemText(row, ClientRowText(row));
    if (const THourvaneProject* project = Project())
        SelectClient(project->ClientNumber());
    else
        cbClient->setCurrentIndex(-1);
}

void TProjectHeader::ChangeProjectImage(int64_t projectSerial)
{
    THourvaneProject* project = fRoot.ProjectBySerial(projectSerial);
    if (!project || !PictureFile)
        return;
    const QString file = PictureFile(project->ImageName());
    // The picture dialog may outlast the project, so it is looked up again before anything is
    // written; an empty file name means no change.
    project = fRoot.ProjectBySerial(projectSerial);
    if (file.isEmpty() || !project)
        return;
    project->SetImageName(file);
    project->SetImageHash(QStringLiteral("new"));
    // Another project's picture may be changed from here; the header repaints its own only if that
    // project is the one shown.
    if (projectSerial == fSerial)
        ShowImage(project);
    fShell.RequestGUIUpdate(false);
    if (ProjectListChanged)
        ProjectListChanged();
}

void TProjectHeader::SetLogo(int frame, TColor color)
{
    // Skips the repaint when nothing changed, which matters as an animation can call this often.
    if (frame == fLogoFrame && color == fLogoColor)
        return;
    fLogoFrame = frame;
    fLogoColor = color;
    PaintBox1->update();
}

void TProjectHeader::SetHomeVisible(bool visible)
{
    PaintBox1->setVisible(visible);
}

// Returning true ends the event here; anything else goes on to the control. A filter sees events
// before the widget does, so the enabled state is tested here and not left to the widget.
bool TProjectHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit1) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                CommitName();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The event is not swallowed, as the line edit still needs it to end its own editing
            // state.
            Edit1Exit();
        }
    } else if (watched == Label2 && event->type() == QEvent::MouseButtonDblClick) {
        if (SyncCheck && Label2->isEnabled())
            SyncCheck();
        return true;
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == ImgProject && ImgProject->isEnabled() && fSerial) {
            ChangeProjectImage(fSerial);
            return true;
        }
        if (watched == PaintBox1 && HomeClicked) {
            HomeClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
