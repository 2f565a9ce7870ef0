/*
 * Builds the settings page in code and carries values between its controls and the model.
 * ConfigToGUI fills the controls with fUpdating set, and while that flag is set the option,
 * invoice and cell handlers return at once, so filling does not write back. An edit goes the other
 * way: OptionChanged and InvoiceChanged read their whole group of controls, while the grid
 * handlers take one cell. Edited tasks wait in a queue of ids that Leave sends to the cloud.
 * Restoring or moving the data file ends in a signal, as the page does not load data itself.
 */
#include "app/pages/settings/HourvaneSettings.h"

#include "app/datafile/MainFormDataFile.h"
#include "app/pages/settings/BackupRestore.h"
#include "app/pages/settings/SettingsOptions.h"
#include "controls/ColorPickerButton.h"
#include "controls/HourvaneShell.h"
#include "controls/IconsUnit.h"
#include "controls/MessageBox.h"
#include "controls/OrvikRollUp.h"
#include "controls/QuickHelpIntro.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneOptions.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/ModelErrors.h"
#include "core/services/MervoDPI.h"
#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"
#include "grid/GridDateTexts.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatSettings.h"
#include "reports/InvoiceRules.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

namespace {

constexpr TColor PageColor = 0xFFFFFF;
constexpr TColor HeaderColor = 0xF5F5F5;
// How long the Save button shows "Saved" or "Failed", in milliseconds, before it can be clicked
// again.
constexpr int SaveReEnableMs = 2000;

// Sets a flag for a scope, also when the scope ends by an exception.
class TUpdatingGuard
{
public:
    // Keeps the flag's former value instead of clearing the flag at the end, so guards can nest:
    // ConfigToGUI holds one while UpdateTaskList opens and closes its own, and the flag stays set
    // until the outer guard ends.
    explicit TUpdatingGuard(bool& flag) : fFlag(flag), fOld(flag) { fFlag = true; }
    ~TUpdatingGuard() { fFlag = fOld; }
    TUpdatingGuard(const TUpdatingGuard&) = delete;
    TUpdatingGuard& operator=(const TUpdatingGuard&) = delete;

private:
    bool& fFlag;
    bool fOld;
};

// The busy cursor for a scope.
class TCursorGuard
{
public:
    // Qt keeps override cursors on a stack, so each one set must be restored exactly once. That is
    // why the guard cannot be copied: a copy would restore a second time.
    explicit TCursorGuard(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    ~TCursorGuard() { QApplication::restoreOverrideCursor(); }
    TCursorGuard(const TCursorGuard&) = delete;
    TCursorGuard& operator=(const TCursorGuard&) = delete;
};

// Reads the bytes as UTF-8, so a label passed as a plain char pointer may hold characters beyond
// ASCII.
QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// An index outside the items falls back to the first one: a stored ordinal of 7 in a combo of five
// items shows as item 0 and does not leave the combo blank.
void SetIndex(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

// The items go in before a caller connects anything. The first item added to an empty combo
// becomes the current one and announces an index change, which would otherwise reach the handlers
// while the page is still being built.
QComboBox* Combo(QWidget* parent, const char* name, const QStringList& items, bool editable = false)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(Q(name));
    combo->setEditable(editable);
    combo->addItems(items);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// With Wrap the label's height depends on its width. TSettingsSection::Relayout allows for that by
// asking the layout for a height at a given width.
QLabel* Note(QWidget* parent, const QString& text, bool wrap = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x70, 0x70, 0x78));
    label->setPalette(palette);
    return label;
}

// The three lists run parallel, one entry for each column. Row 0 is the header, and Names are the
// keys by which the other methods find a column, so a header can be reworded without touching
// them. The single data row set here is a start only; the update methods set the real count.
void SetupGrid(TFloatGrid* grid, const QStringList& headers, const QStringList& names,
               const QStringList& formats)
{
    grid->SetColCount(static_cast<int>(headers.size()));
    grid->SetRowCount(2);
    grid->SetFixedRows(1);
    grid->SetFixedCols(0);
    grid->SetValueNames(names);
    grid->SetFormats(formats);
    grid->SetFormatType(ftColumn);
    grid->SetColumnHeaders(headers);
    grid->InitializeGrid();
    grid->SetCellsEnabled(true);
    grid->SetAutoSizeHeight(true);
    grid->SetScrollBars(ssNone);
}

// The widths are in unscaled pixels and are scaled to the display here. They fill the columns from
// 0 on, so the list must not be longer than the grid has columns.
void SetColumnWidths(TFloatGrid* grid, std::initializer_list<int> widths)
{
    int c = 0;
    for (const int w : widths)
        grid->GridCells().SetColWidth(c++, ScaleSizeToDPI(w));
}

// The grid as large as its cells: the page scrolls, not the grid.
void FitGrid(TFloatGrid* grid)
{
    // The fixed size set by an earlier call would hold the grid at its old measure, so both limits
    // are lifted before the cells are measured again.
    grid->setMinimumSize(0, 0);
    grid->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    grid->SetBoundsToCells(true, true);
    grid->setFixedSize(grid->size());
    // With every cell in view there is nothing to scroll to, so an offset left from before is
    // taken back to the first cell after the fixed ones.
    grid->SetLeftCol(grid->FixedCols());
    grid->SetTopRow(grid->FixedRows());
}

// The task's run-time id: tasks do not store one, so one is drawn on first need; the page
// keeps ids, never task pointers, across the cloud calls' nested loops.
int64_t TaskId(THourvane& root, THourvaneTask* task)
{
    // Zero means that no id was drawn yet. The drawn id is set on the task, so that a later call
    // returns the same number and the queue can recognise the task.
    if (task->UID() == 0)
        task->SetUID(root.GenerateID());
    return task->UID();
}

// Searches the list as it is now, so the id of a task removed in the meantime gives null. Callers
// have to test for that after every wait.
THourvaneTask* TaskById(THourvaneTaskList& tasks, int64_t id)
{
    for (int i = 0; i < tasks.Count(); ++i)
        if (tasks.Task(i)->UID() == id)
            return tasks.Task(i);
    return nullptr;
}

} // namespace

// One section of the page: its roll-up header over its body. The header opens the section by
// the bottom of the body, so the section places both by hand and keeps its own height fixed.
class TSettingsSection : public QWidget
{
public:
    TSettingsSection(QWidget* parent, const QString& name, const QString& caption) : QWidget(parent)
    {
        setObjectName(name);
        // The host layout must not stretch a section when the page is tall; the height comes from
        // Relayout.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        Header = new TOrvikRollUp(this);
        Header->setObjectName(name + QStringLiteral("Header"));
        Header->SetCaption(caption);
        // The open or close symbol first, the caption after it, both at the left edge.
        Header->SetImageLeft(ScaleSizeToDPI(6));
        Header->SetAlignment(Qt::AlignLeft);
        Header->SetColor(HeaderColor);
        Header->SetDefaultIsOpen(true);
        Header->setFixedHeight(ScaleSizeToDPI(30));
        Body = new QWidget(this);
        Body->setObjectName(name + QStringLiteral("Body"));
        // Copies each toggle into fOpen for Relayout. The field starts as true, which matches the
        // SetDefaultIsOpen(true) above; the two have to be changed together.
        Header->OnOpenChanged = [this](QObject*) { fOpen = Header->IsOpen(); };
    }

    // After the body's content or the width changed: the body takes its height for the
    // width, and an open section its height for the body.
    void Relayout()
    {
        const int w = width();
        // In unscaled sizes the header's 30 pixels and a gap of 6 put the body at 36. A body of
        // 200 then makes an open section 36 + 200 + 10 = 246 high.
        const int top = Header->height() + ScaleSizeToDPI(6);
        // Wrapped notes need more lines in a narrow section, so a layout that can answer for a
        // width is asked with the section's own width. Otherwise the size hint is enough.
        const int h = Body->layout() && Body->layout()->hasHeightForWidth()
                          ? Body->layout()->heightForWidth(w)
                          : Body->sizeHint().height();
        // Header and body are placed in a closed section as well, so the body already fits the
        // current width when the section is opened. Only the section's height is left alone in
        // that case.
        Header->setGeometry(0, 0, w, Header->height());
        Body->setGeometry(0, top, w, h);
        // The header reads its state from the section's height, which is not set before the
        // first layout: the section keeps it.
        if (fOpen)
            setFixedHeight(top + h + ScaleSizeToDPI(10));
    }

    TOrvikRollUp* Header;
    QWidget* Body;
    bool fOpen = true;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Only a new width changes how the body wraps. Relayout itself sets the height, and
        // reacting to that resize as well would make it call itself again.
        if (event->size().width() != event->oldSize().width())
            Relayout();
    }
};

// Creates the controls and connections but shows no values yet; those come with ConfigToGUI. The
// shell, the root and the host are kept as references, so they have to outlive the page.
THVANSettingsFrame::THVANSettingsFrame(IHourvaneShell& shell, THourvane& root,
                                       ISettingsPageHost& host, QWidget* parent)
    : THourvanePage(shell, QStringLiteral("fSettings"), parent), fRoot(root), fHost(host)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(PageColor));
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fScrollBox = new QScrollArea(this);
    fScrollBox->setObjectName(QStringLiteral("ScrollBox1"));
    fScrollBox->setFrameShape(QFrame::NoFrame);
    // The page scrolls only up and down. As the content is resized with the view, it takes the
    // view's width, and the sections wrap their notes to it.
    fScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fScrollBox->setWidgetResizable(true);
    layout->addWidget(fScrollBox);
    pnlHost = new QWidget(fScrollBox);
    pnlHost->setObjectName(QStringLiteral("pnlHost"));
    fHostLayout = new QVBoxLayout(pnlHost);
    fHostLayout->setContentsMargins(ScaleSizeToDPI(16), ScaleSizeToDPI(12), ScaleSizeToDPI(16),
                                    ScaleSizeToDPI(12));
    fHostLayout->setSpacing(ScaleSizeToDPI(8));
    fScrollBox->setWidget(pnlHost);

    // The order of these calls is the order on the page and also in fSections, which the update
    // methods index by number: 1 is Tasks, 2 is Backups and 3 is Status. Moving, adding or
    // removing a call before Invoices means changing those numbers.
    BuildGeneral();
    BuildTasks();
    BuildBackups();
    BuildStatus();
    BuildInvoices();
    BuildCloud();
    // The stretch takes up spare height, so the sections stay together at the top of a tall
    // window.
    fHostLayout->addStretch(1);

    // The section headers show the library's open and close glyphs (the Cloud one too).
    const TImageList* images = &GetIconLibrary().SmallImageList();
    for (TSettingsSection* section : fSections) {
        section->Header->SetImages(0, images);
        section->Header->SetOpenImageIndex(GetIconLibrary().OpenImageIndex());
        section->Header->SetCloseImageIndex(GetIconLibrary().CloseImageIndex());
    }

    BindOptions();

    tmReEnable = new QTimer(this);
    tmReEnable->setObjectName(QStringLiteral("tmReEnable"));
    // Runs once for each start: SaveClicked starts it after a save and ReEnableSave gives the
    // button back.
    tmReEnable->setSingleShot(true);
    tmReEnable->setInterval(SaveReEnableMs);
    connect(tmReEnable, &QTimer::timeout, this, &THVANSettingsFrame::ReEnableSave);

    // The grids follow the lists whoever changed them (a dialog, the cloud, a load); a change
    // this page writes itself is already shown (the updating guard).
    const THourvaneEvents& events = fRoot.Events();
    // A hidden page lets the event pass, so its grid keeps what it last showed until
    // UpdateTaskList runs again, as it does in ConfigToGUI. With the page as the context object,
    // Qt drops the connection when the page is destroyed.
    connect(&events, &THourvaneEvents::TasksChanged, this, [this] {
        if (!fUpdating && isVisible())
            UpdateTaskList();
    });
    connect(&events, &THourvaneEvents::StatusesChanged, this, [this] {
        if (!fUpdating && isVisible())
            UpdateStatusList();
    });
}

THVANSettingsFrame::~THVANSettingsFrame()
{
    // The filter sits on the application object, not on a child of the page. When hideEvent has
    // already taken it off, removing it a second time does nothing.
    qApp->removeEventFilter(this);
}

// Adds the section to the layout and to fSections in one go, so both keep the same order. The
// panel owns the section as its parent; fSections only refers to it.
TSettingsSection* THVANSettingsFrame::AddSection(const QString& name, const QString& caption)
{
    auto* section = new TSettingsSection(pnlHost, name, caption);
    fHostLayout->addWidget(section);
    fSections.push_back(section);
    return section;
}

// Lays out three columns: the caption, the control, and an extra control or the rest of a note.
// The helpers share the row counter by reference and move it on, so the order of the calls below
// is the order of the rows.
void THVANSettingsFrame::BuildGeneral()
{
    TSettingsSection* section = AddSection(QStringLiteral("pnlGeneral"), QStringLiteral("General"));
    QWidget* body = section->Body;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(ScaleSizeToDPI(8), 0, ScaleSizeToDPI(8), 0);
    grid->setHorizontalSpacing(ScaleSizeToDPI(12));
    grid->setVerticalSpacing(ScaleSizeToDPI(6));
    // The third column takes the spare width, which keeps captions and controls together at the
    // left edge.
    grid->setColumnStretch(2, 1);
    int row = 0;
    // Returns the caption for callers that need it later, as the data file row does to grey the
    // caption out together with its field.
    auto addRow = [&](const QString& label, QWidget* control, QWidget* extra = nullptr) {
        auto* caption = new QLabel(label, body);
        grid->addWidget(caption, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        if (extra)
            grid->addWidget(extra, row, 2, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
        return caption;
    };
    // A long note goes under its control, where the whole width is free.
    auto addNote = [&](const QString& text) {
        grid->addWidget(Note(body, text), row++, 1, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    };
    // Each box made here reports to OptionChanged, which reads every bound control again. A new
    // yes/no option of the root therefore needs a box here and a line in BindOptions, but no
    // handler of its own.
    auto check = [&](const char* name) {
        auto* box = new QCheckBox(body);
        box->setObjectName(Q(name));
        connect(box, &QCheckBox::toggled, this, &THVANSettingsFrame::OptionChanged);
        return box;
    };
    // An editable combo reports its text, because typed text need not match an item and may leave
    // the index as it was. A fixed combo reports its index.
    auto combo = [&](const char* name, const QStringList& items, bool editable = false) {
        QComboBox* c = Combo(body, name, items, editable);
        if (editable)
            connect(c, &QComboBox::currentTextChanged, this, &THVANSettingsFrame::OptionChanged);
        else
            connect(c, &QComboBox::currentIndexChanged, this, &THVANSettingsFrame::OptionChanged);
        return c;
    };

    cbShowPrices = check("cbShowPrices");
    addRow(QStringLiteral("Show totals in GUI"), cbShowPrices);
    cbShowProjectPrices = check("cbShowProjectPrices");
    addRow(QStringLiteral("Show project totals:"), cbShowProjectPrices);
    cbShowSeconds = check("cbShowSeconds");
    addRow(QStringLiteral("Show seconds in GUI"), cbShowSeconds);
    cbKeepDuration = check("cbKeepDuration");
    addRow(QStringLiteral("Keep duration on edit"), cbKeepDuration);
    addNote(QStringLiteral("(This option keeps the duration unchanged when editing the in-time)"));
    cbShowHints = check("cbShowHints");
    btnResetHints = new QPushButton(QStringLiteral("Reset hints"), body);
    btnResetHints->setObjectName(QStringLiteral("btnResetHints"));
    // Checking the box normally switches the tour on through OptionChanged. A box that is already
    // checked sends no signal, though, so Enabled is set here too, for a tour that was switched
    // off elsewhere since the box was filled.
    connect(btnResetHints, &QPushButton::clicked, this, [this] {
        IntroTour().Reset();
        cbShowHints->setChecked(true);
        IntroTour().Enabled = true;
    });
    addRow(QStringLiteral("Show introduction hints"), cbShowHints, btnResetHints);
    cbInactiveTimerColor = new TColorPickerButton(body);
    cbInactiveTimerColor->setObjectName(QStringLiteral("cbInactiveTimerColor"));
    cbInactiveTimerColor->SetDefaultText(QStringLiteral("Standard"));
    cbInactiveTimerColor->SetCustomText(QStringLiteral("Custom"));
    cbInactiveTimerColor->setFixedSize(ScaleSizeToDPI(76), ScaleSizeToDPI(24));
    // The colour button reports through a callback member and not through a Qt signal, so it is
    // tied to the common handler by hand.
    cbInactiveTimerColor->OnChange = [this](QObject*) { OptionChanged(); };
    cbResetInactiveTimerColor = check("cbResetInactiveTimerColor");
    cbResetInactiveTimerColor->setText(QStringLiteral("Reset color after activity"));
    addRow(QStringLiteral("Inactive timer color:"), cbInactiveTimerColor,
           cbResetInactiveTimerColor);
    // BindOptions stores the index itself as the option's ordinal, here and for the tracking
    // period and the sort mode. A new item therefore belongs at the position of its ordinal, and
    // sorting the texts would change the meaning of stored settings.
    cbPopupPosition =
        combo("cbPopupPosition", {"TopLeft", "TopRight", "BottomLeft", "BottomRight", "Custom"});
    addRow(QStringLiteral("Popup position"), cbPopupPosition);
    cbReportPeriod =
        combo("cbReportPeriod", {"None (default)", "Day", "Week", "Month", "Quarter", "Year"});
    addRow(QStringLiteral("Popup tracking period"), cbReportPeriod);
    cbGrouping = combo("cbGrouping", {"None (default)", "Per Client", "Per Category"});
    addRow(QStringLiteral("Project grouping:"), cbGrouping);
    cbSortMode = combo("cbSortMode", {"None (default)", "Project name", "Most recently modified"});
    addRow(QStringLiteral("Project sort mode:"), cbSortMode);
    cbClientDisplayMode = combo("cbClientDisplayMode", {"Number - Name", "Number - Name - Contact",
                                                        "Name - Contact", "Contact - Name"});
    addRow(QStringLiteral("Client display mode:"), cbClientDisplayMode);
    // Here the index is the number of decimals itself, so item 3 stores 3.
    cbDecimalResolution =
        combo("cbDecimalResolution",
              {"0 Decimals", "1 Decimal", "2 Decimals (default)", "3 Decimals", "4 Decimals"});
    addRow(QStringLiteral("Decimal time resolution"), cbDecimalResolution);
    addNote(QStringLiteral("(This sets the decimal resolution in the reports when selecting "
                           "decimal times)"));
    cbUpdateUser = combo("cbUpdateUser", {"Major (recommended)", "Minor", "Beta"});
    addRow(QStringLiteral("Update version:"), cbUpdateUser);
    // The signs are only suggestions: the combo is editable, and any other text is stored as it
    // was typed.
    cbCurrency = combo("cbCurrency", {"€", "$", "£", "¥"}, true);
    addRow(QStringLiteral("Currency:"), cbCurrency);
    // The first item is worded by GridFontNameText, and the option is stored by sending the
    // combo's text through GridFontNameFromText. The two have to agree on that wording, so it is
    // not written out here.
    cbGridFontName = combo("cbGridFontName",
                           {GridFontNameText(QString()), "Segoe UI", "Calibri", "Arial"}, true);
    addRow(QStringLiteral("Grid font name:"), cbGridFontName);
    cbGridFontSize = combo("cbGridFontSize",
                           {"(auto)", "8", "9", "10", "11", "12", "14", "16", "18", "20"}, true);
    lblDefaultFontSize = Note(body, QString());
    lblDefaultFontSize->setObjectName(QStringLiteral("lblDefaultFontSize"));
    addRow(QStringLiteral("Grid font size:"), cbGridFontSize, lblDefaultFontSize);
    // The texts of this combo and the next three come from the tables that BindOptions converts
    // with, so a text and its value cannot drift apart.
    cbReminderInterval = combo("cbReminderInterval", OptionTexts(ReminderIntervalOptions()));
    addRow(QStringLiteral("Reminder interval:"), cbReminderInterval);
    cbDefaultDuration = combo("cbDefaultDuration", OptionTexts(DefaultDurationOptions()));
    addRow(QStringLiteral("Default activity duration:"), cbDefaultDuration);
    cbIdleTimeOut = combo("cbIdleTimeOut", OptionTexts(IdleTimeOutOptions()));
    addRow(QStringLiteral("Idle reminder time out:"), cbIdleTimeOut);
    cbMinimumDuration = combo("cbMinimumDuration", OptionTexts(MinimumLengthOptions()));
    addRow(QStringLiteral("Minimum activity length:"), cbMinimumDuration);

    // The field is also the page's record of where the data lies: UpdateBackupList takes the
    // folder from its text and RestoreBackupRow the file to replace. It is read-only for that
    // reason too, as a typed path would redirect both.
    edDataFile = new QLineEdit(body);
    edDataFile->setObjectName(QStringLiteral("edDataFile"));
    edDataFile->setReadOnly(true);
    // Wide enough for a usual path; a longer one shows whole in the tip.
    edDataFile->setMinimumWidth(ScaleSizeToDPI(420));
    btnRelocate = new QPushButton(QStringLiteral("Relocate"), body);
    btnRelocate->setObjectName(QStringLiteral("btnRelocate"));
    connect(btnRelocate, &QPushButton::clicked, this, &THVANSettingsFrame::RelocateClicked);
    lblDataFile = addRow(QStringLiteral("Data file:"), edDataFile, btnRelocate);
    lblDataFile->setObjectName(QStringLiteral("lblDataFile"));
    // addRow has placed the field with an alignment, which holds it at its size hint. Adding it
    // again moves it into the same cell without one, so that it fills the width. The counter has
    // already moved on, hence row - 1.
    grid->addWidget(edDataFile, row - 1, 1, 1, 1);

    btnSave = new QPushButton(QStringLiteral("Save"), body);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setMinimumWidth(ScaleSizeToDPI(90));
    connect(btnSave, &QPushButton::clicked, this, &THVANSettingsFrame::SaveClicked);
    lblSaved = new QLabel(body);
    lblSaved->setObjectName(QStringLiteral("lblSaved"));
    grid->addWidget(btnSave, row, 0, Qt::AlignLeft);
    grid->addWidget(lblSaved, row, 1, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
}

void THVANSettingsFrame::BuildTasks()
{
    TSettingsSection* section = AddSection(QStringLiteral("pnlTasks"), QStringLiteral("Tasks:"));
    auto* layout = new QVBoxLayout(section->Body);
    layout->setContentsMargins(ScaleSizeToDPI(8), 0, ScaleSizeToDPI(8), 0);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(Q(text), section->Body);
        b->setObjectName(Q(name));
        buttons->addWidget(b);
        return b;
    };
    // The flag tells a cancelled dialog from an answer with no text; AddTask then drops an empty
    // name without a message.
    connect(button("btnAddTask", "Add"), &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Add task..."),
                                                   QStringLiteral("New task name:"),
                                                   QLineEdit::Normal, QString(), &ok);
        if (ok)
            AddTask(name);
    });
    // The row is read when the button is clicked. With the header or no row chosen, DeleteTaskRow
    // returns before it asks anything.
    connect(button("btnDeleteTask", "Delete"), &QPushButton::clicked, this,
            [this] { DeleteTaskRow(fTaskGrid->Row()); });
    connect(button("btnUpdateAllPrices", "Update all project prices"), &QPushButton::clicked, this,
            [this] { TaskPrices(true); });
    connect(button("btnUpdatePrice", "Update project price"), &QPushButton::clicked, this,
            [this] { TaskPrices(false); });
    buttons->addStretch(1);
    layout->addLayout(buttons);
    fTaskGrid = new TFloatGrid(section->Body);
    fTaskGrid->setObjectName(QStringLiteral("pgTasks"));
    // The second list holds the names that UpdateTaskList and TaskCellChanged compare with, such
    // as "TaskType" for the header "Task type". A change there has to be made in those methods
    // too, or the column is no longer filled or stored.
    SetupGrid(fTaskGrid, {"Name", "Price", "Default", "Task type", "VAT"},
              {"Name", "Price", "Default", "TaskType", "VAT"},
              {"$", fRoot.CurrencyGridFormat(), "b", "[Standard,Fix Price,Budget]", "0.0%"});
    SetColumnWidths(fTaskGrid, {240, 90, 60, 100, 60});
    // A name, Tab, a price: Tab goes on to the next cell, as in the activity table.
    fTaskGrid->SetOptions(fTaskGrid->Options() | goTabs);
    fTaskGrid->OnChanged = [this](TFloatGridModel* grid) {
        TaskCellChanged(grid->ChangedCol(), grid->ChangedRow());
    };
    // TaskCellChanged refuses a price or VAT that is no number, naming it: a slip such as
    // "59,5" under a decimal point would otherwise change the rate of every new activity.
    KeepUnreadableNumberText(*fTaskGrid, [grid = fTaskGrid](int col) {
        const QString name = grid->GetSafeValueName(col);
        return name == QLatin1String("Price") || name == QLatin1String("VAT");
    });
    layout->addWidget(fTaskGrid);
    cbStartDefaultTask = new QCheckBox(QStringLiteral("Start by default task"), section->Body);
    cbStartDefaultTask->setObjectName(QStringLiteral("cbStartDefaultTask"));
    connect(cbStartDefaultTask, &QCheckBox::toggled, this, &THVANSettingsFrame::OptionChanged);
    layout->addWidget(cbStartDefaultTask);
    layout->addWidget(Note(section->Body, QStringLiteral("(Always starts a new timer activity with "
                                                         "the 'standard' default task)")));
}

void THVANSettingsFrame::BuildBackups()
{
    TSettingsSection* section =
        AddSection(QStringLiteral("pnlBackups"), QStringLiteral("Backups:"));
    auto* layout = new QVBoxLayout(section->Body);
    layout->setContentsMargins(ScaleSizeToDPI(8), 0, ScaleSizeToDPI(8), 0);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Backup interval"), section->Body));
    cbBackupInterval =
        Combo(section->Body, "cbBackupInterval",
              {"Every hour", "Every day (default)", "Every week", "Every month", "No backup"});
    connect(cbBackupInterval, &QComboBox::currentIndexChanged, this,
            &THVANSettingsFrame::OptionChanged);
    top->addWidget(cbBackupInterval);
    auto* restore = new QPushButton(QStringLiteral("Restore"), section->Body);
    restore->setObjectName(QStringLiteral("btnRestore"));
    // The grid's row is looked up at the click and turned into a path through fBackupPaths, not
    // through the text in the cell.
    connect(restore, &QPushButton::clicked, this, [this] { RestoreBackupRow(fBackupGrid->Row()); });
    auto* remove = new QPushButton(QStringLiteral("Delete"), section->Body);
    remove->setObjectName(QStringLiteral("btnDeleteBackup"));
    connect(remove, &QPushButton::clicked, this, [this] { DeleteBackupRow(fBackupGrid->Row()); });
    top->addWidget(restore);
    top->addWidget(remove);
    top->addStretch(1);
    layout->addLayout(top);
    fBackupGrid = new TFloatGrid(section->Body);
    fBackupGrid->setObjectName(QStringLiteral("pgBackups"));
    SetupGrid(fBackupGrid, {"Backup filename", "Date", "Size"}, {"Filename", "Date", "Size"},
              {"r$", "r$", "r$"});
    SetColumnWidths(fBackupGrid, {380, 140, 80});
    // Read-only is not disabled: the names are there to be read and chosen.
    fBackupGrid->OnGetTextColor = [](TFloatGrid*, int, int row, TColor& color) {
        if (row > 0)
            color = 0x303030;
    };
    layout->addWidget(fBackupGrid);
}

void THVANSettingsFrame::BuildStatus()
{
    TSettingsSection* section = AddSection(QStringLiteral("pnlStatus"), QStringLiteral("Status:"));
    auto* layout = new QVBoxLayout(section->Body);
    layout->setContentsMargins(ScaleSizeToDPI(8), 0, ScaleSizeToDPI(8), 0);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Add"), section->Body);
    add->setObjectName(QStringLiteral("btnAddStatus"));
    connect(add, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString name = QInputDialog::getText(this, QStringLiteral("Add status..."),
                                                   QStringLiteral("New status name:"),
                                                   QLineEdit::Normal, QString(), &ok);
        if (ok)
            AddStatus(name);
    });
    auto* remove = new QPushButton(QStringLiteral("Delete"), section->Body);
    remove->setObjectName(QStringLiteral("btnDeleteStatus"));
    connect(remove, &QPushButton::clicked, this, [this] { DeleteStatusRow(fStatusGrid->Row()); });
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    fStatusGrid = new TFloatGrid(section->Body);
    fStatusGrid->setObjectName(QStringLiteral("pgStatus"));
    SetupGrid(fStatusGrid, {"Name", "Default", "Type"}, {"Name", "Default", "Type"},
              {"$", "b", "[Open,Closed]"});
    SetColumnWidths(fStatusGrid, {240, 60, 90});
    fStatusGrid->SetOptions(fStatusGrid->Options() | goTabs);
    // Asked for each cell, this goes by the row's own Default cell, so a type is locked or freed
    // as soon as the mark moves. StatusCellChanged holds the same rule against the model.
    fStatusGrid->OnGetCellFormat = [](TFloatGridModel* grid, int col, int row, QString&,
                                      const TGridStrings*&, bool& enabled) {
        // A default status keeps its type: another status of the type must take over first.
        if (row >= 1 && col == grid->GetValueIndex(QStringLiteral("Type")) &&
            grid->ValueAsBool(QStringLiteral("Default"), row))
            enabled = false;
    };
    fStatusGrid->OnChanged = [this](TFloatGridModel* grid) {
        StatusCellChanged(grid->ChangedCol(), grid->ChangedRow());
    };
    layout->addWidget(fStatusGrid);
}

void THVANSettingsFrame::BuildInvoices()
{
    TSettingsSection* section =
        AddSection(QStringLiteral("pnlInvoices"), QStringLiteral("Invoices"));
    QWidget* body = section->Body;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(ScaleSizeToDPI(8), 0, ScaleSizeToDPI(8), 0);
    grid->setHorizontalSpacing(ScaleSizeToDPI(12));
    grid->setColumnStretch(1, 1);
    int row = 0;
    cbUseInvoices = new QCheckBox(QStringLiteral("Use Invoices"), body);
    cbUseInvoices->setObjectName(QStringLiteral("cbUseInvoices"));
    // InvoiceChanged does not write this setting, so the box has a handler of its own and needs
    // its own test of fUpdating. Without the test, filling the page would write the value straight
    // back to the model.
    connect(cbUseInvoices, &QCheckBox::toggled, this, [this](bool checked) {
        if (fUpdating)
            return;
        fRoot.Invoices().SetUse(checked);
    });
    grid->addWidget(cbUseInvoices, row++, 0, 1, 2);
    // Each call makes one labelled row and moves the counter on. As textChanged fires at every
    // keystroke, the model follows the typing and there is no separate step that accepts the edit.
    auto edit = [&](const char* name, const char* label, const char* hint) {
        auto* e = new QLineEdit(body);
        e->setObjectName(Q(name));
        e->setPlaceholderText(Q(hint));
        connect(e, &QLineEdit::textChanged, this, &THVANSettingsFrame::InvoiceChanged);
        grid->addWidget(new QLabel(Q(label), body), row, 0);
        grid->addWidget(e, row++, 1);
        return e;
    };
    edCompany = edit("edCompany", "Company name:", "Enter company name here");
    edRepresentative =
        edit("edRepresentative", "Representative name:", "Enter representative name here");
    edAddress1 = edit("edAddress1", "Address line 1:", "Enter address line 1");
    edAddress2 = edit("edAddress2", "Address line 2:", "Enter address line 2");
    edTaxID = edit("edTaxID", "Tax ID:", "Enter Tax ID");
    edPhone = edit("edPhone", "Telephone:", "Enter telephone here");
    edLogoFileName = edit("edLogoFileName", "Company logo filename:", "");
    grid->addWidget(new QLabel(QStringLiteral("Payment information:"), body), row, 0, Qt::AlignTop);
    mmPaymentInformation = new QPlainTextEdit(body);
    mmPaymentInformation->setObjectName(QStringLiteral("mmPaymentInformation"));
    mmPaymentInformation->setFixedHeight(ScaleSizeToDPI(70));
    connect(mmPaymentInformation, &QPlainTextEdit::textChanged, this,
            &THVANSettingsFrame::InvoiceChanged);
    grid->addWidget(mmPaymentInformation, row++, 1);
    edFileNameFormat = edit("edFileNameFormat",
                            "Invoice Filename format:", "Enter invoice filename format here...");
    grid->addWidget(Note(body, QStringLiteral("Use following tags: [number], [description], "
                                              "[client], [clientnumber], [contact], [date]")),
                    row++, 1);
    cbFileNameUseUnderscore = new QCheckBox(QStringLiteral("Use '_' for spaces"), body);
    cbFileNameUseUnderscore->setObjectName(QStringLiteral("cbFileNameUseUnderscore"));
    connect(cbFileNameUseUnderscore, &QCheckBox::toggled, this,
            &THVANSettingsFrame::InvoiceChanged);
    grid->addWidget(cbFileNameUseUnderscore, row++, 1);
    // Editable, so that a period other than the four offered can be typed. DuePeriodFromText and
    // DuePeriodText convert between the text and the stored period.
    cbDuePeriod = Combo(body, "cbDuePeriod",
                        {"7 days (one week)", "14 days (two weeks)", "21 days (three weeks)",
                         "28 days (four weeks)"},
                        true);
    connect(cbDuePeriod, &QComboBox::currentTextChanged, this, &THVANSettingsFrame::InvoiceChanged);
    grid->addWidget(new QLabel(QStringLiteral("Default Invoice due period:"), body), row, 0);
    grid->addWidget(cbDuePeriod, row++, 1, Qt::AlignLeft);
    grid->addWidget(
        Note(body, QStringLiteral("You can use the following tags: [due] for days due.")), row++,
        1);
}

void THVANSettingsFrame::BuildCloud()
{
    TSettingsSection* section = AddSection(QStringLiteral("pnlCloud"), QStringLiteral("Cloud"));
    QWidget* body = section->Body;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(ScaleSizeToDPI(8), 0, ScaleSizeToDPI(8), 0);
    grid->setHorizontalSpacing(ScaleSizeToDPI(12));
    grid->setColumnStretch(2, 1);
    btnCloudRefresh = new QPushButton(QStringLiteral("Cloud refresh"), body);
    btnCloudRefresh->setObjectName(QStringLiteral("btnCloudRefresh"));
    lblCloudPerformance = Note(body,
                               QStringLiteral("(This full refresh option rereads all project data "
                                              "from the cloud. This may take some time.)"),
                               true);
    lblCloudPerformance->setObjectName(QStringLiteral("lblCloudPerformance"));
    // The note changes once the refresh has ended (ShowCloudPerformance): the figures held now
    // are those of an earlier round.
    connect(btnCloudRefresh, &QPushButton::clicked, this,
            [this] { Q_EMIT CloudRefreshRequested(); });
    grid->addWidget(new QLabel(QStringLiteral("Cloud full refresh:"), body), 0, 0);
    grid->addWidget(btnCloudRefresh, 0, 1);
    grid->addWidget(lblCloudPerformance, 0, 2);
    cbMinimumSyncInterval =
        Combo(body, "cbMinimumSyncInterval", OptionTexts(MinimumSyncIntervalOptions()));
    connect(cbMinimumSyncInterval, &QComboBox::currentIndexChanged, this,
            &THVANSettingsFrame::OptionChanged);
    grid->addWidget(new QLabel(QStringLiteral("Minimum sync interval:"), body), 1, 0);
    grid->addWidget(cbMinimumSyncInterval, 1, 1);
    // Connected to clicked and not to toggled, as setChecked sends only the latter. ConfigToGUI
    // can thus show the window's state without calling the host back.
    cbCloudDebug = new QCheckBox(QStringLiteral("Cloud debug"), body);
    cbCloudDebug->setObjectName(QStringLiteral("cbCloudDebug"));
    // It mirrors the window's state, so it acts on every click, also while filling.
    connect(cbCloudDebug, &QCheckBox::clicked, this,
            [this](bool checked) { fHost.SetDebugVisible(checked); });
    grid->addWidget(cbCloudDebug, 2, 1);
    btnClearCloud = new QPushButton(QStringLiteral("Clear"), body);
    btnClearCloud->setObjectName(QStringLiteral("btnClearCloud"));
    connect(btnClearCloud, &QPushButton::clicked, this, &THVANSettingsFrame::ClearCloudClicked);
    grid->addWidget(new QLabel(QStringLiteral("Remove cloud credentials"), body), 3, 0);
    grid->addWidget(btnClearCloud, 3, 1);
    grid->addWidget(Note(body,
                         QStringLiteral("(This disconnects you from the cloud and removes "
                                        "your username and password)."),
                         true),
                    3, 2);
}

// --- The options bound by key ---

struct THVANSettingsFrame::TOptionBinding
{
    // Puts the stored option into its control. It has to run with fUpdating set, because setting a
    // control sends the same signals as an edit by the user.
    std::function<void(const THourvaneOptions&)> Show;
    // Reads the control back into the options passed in. OptionChanged runs this for every
    // binding, whichever control was changed.
    std::function<void(THourvaneOptions&)> Take;
};

namespace {

// The member the root's option table stores under Key; a key the table does not hold with
// that type is a fault of this page.
template <class T> T THourvaneOptions::*OptionMember(const char* key)
{
    T THourvaneOptions::*member = nullptr;
    ForEachRootOption([&](const auto& option) {
        using TValue = typename std::decay_t<decltype(option)>::TValue;
        // The options have different types, and a pointer to a member of another type could not be
        // assigned below. The constant test leaves that code out for them, so keys are compared
        // only among options of type T.
        if constexpr (std::is_same_v<TValue, T>)
            if (qstrcmp(option.Key, key) == 0)
                member = option.Member;
    });
    // BindOptions runs in the page's constructor, so a misspelt key or a wrong type shows as soon
    // as the page is created, and not later as an option that is never stored.
    if (!member)
        throw EAssertionFailed(QStringLiteral("No option \"%1\" of this type").arg(Q(key)));
    return member;
}

} // namespace

// Gives each option of the root that the page shows a pair of functions, one for each direction.
// The key is turned into a member pointer once, here, and the functions then reach the option
// without a search. They outlive this call, so they capture the controls and member pointers by
// value.
void THVANSettingsFrame::BindOptions()
{
    auto bind = [this](auto show, auto take) {
        fOptionBindings.push_back({std::move(show), std::move(take)});
    };
    auto check = [&](QCheckBox* box, const char* key) {
        const auto m = OptionMember<bool>(key);
        bind([box, m](const THourvaneOptions& o) { box->setChecked(o.*m); },
             [box, m](THourvaneOptions& o) { o.*m = box->isChecked(); });
    };
    // An item index stands for the value of that ordinal; no item keeps the stored value.
    auto index = [&]<class T>(QComboBox* combo, const char* key, T*) {
        // The unnamed pointer parameter only carries a type: callers pass a null pointer to the
        // option's type, and T is deduced from it.
        const auto m = OptionMember<T>(key);
        bind([combo, m](const THourvaneOptions& o) { SetIndex(combo, static_cast<int>(o.*m)); },
             [combo, m](THourvaneOptions& o) {
                 if (combo->currentIndex() >= 0)
                     o.*m = static_cast<T>(combo->currentIndex());
             });
    };
    // A stored value no item writes is in effect as it is: it shows as an item of its own
    // (after the table's), not as the nearest item, which would say another value.
    auto table = [&](QComboBox* combo, const char* key, const TSettingsOptionTable& items) {
        // The functions keep a reference to the table and use it for as long as the page lives. A
        // table passed in must therefore be a lasting object and not a temporary.
        const auto m = OptionMember<int32_t>(key);
        const int count = static_cast<int>(items.Items.size());
        bind(
            [combo, m, &items, count](const THourvaneOptions& o) {
                // Takes away the extra item of an earlier fill, so that at most one item stands
                // after the table's own and its index is Count.
                while (combo->count() > count)
                    combo->removeItem(combo->count() - 1);
                if (OptionIsItem(items, o.*m)) {
                    combo->setCurrentIndex(OptionIndexOf(items, o.*m));
                    return;
                }
                // The value is stored as the item's data, because the table has no entry from
                // which it could be found again.
                combo->addItem(OptionExactText(items, o.*m), o.*m);
                combo->setCurrentIndex(count);
            },
            [combo, m, &items, count](THourvaneOptions& o) {
                // With a table of six items, indexes 0 to 5 go through the table, and index 6 is
                // the extra item, whose value comes from its data. A stored value outside the
                // table thus survives when the user changes some other option.
                const int chosen = combo->currentIndex();
                o.*m = chosen >= count ? combo->itemData(chosen).toInt()
                                       : OptionValueOf(items, chosen);
            });
    };
    auto text = [&]<class TShown, class T>(QComboBox* combo, const char* key,
                                           QString (*toText)(TShown),
                                           T (*fromText)(const QString&)) {
        // TShown and T are deduced separately, as a converter may take its argument by reference
        // or in a type other than the member's.
        const auto m = OptionMember<T>(key);
        bind([combo, m, toText](const THourvaneOptions& o) { combo->setCurrentText(toText(o.*m)); },
             [combo, m, fromText](THourvaneOptions& o) { o.*m = fromText(combo->currentText()); });
    };

    check(cbShowPrices, "ShowPrices");
    check(cbShowProjectPrices, "ShowProjectPrices");
    check(cbKeepDuration, "KeepDuration");
    // The colour comes from a button and not from a box or combo, so it is bound without one of
    // the helpers.
    const auto color = OptionMember<TColor>("InactiveTimerColor");
    bind([this,
          color](const THourvaneOptions& o) { cbInactiveTimerColor->SetSelectionColor(o.*color); },
         [this, color](THourvaneOptions& o) { o.*color = cbInactiveTimerColor->SelectionColor(); });
    check(cbResetInactiveTimerColor, "ResetInactiveTimerColor");
    index(cbPopupPosition, "PopupPosition", static_cast<TJvDesktopAlertPosition*>(nullptr));
    index(cbReportPeriod, "ReportPeriod", static_cast<THourvanePeriodType*>(nullptr));
    index(cbSortMode, "SortMode", static_cast<THourvaneSortMode*>(nullptr));
    index(cbDecimalResolution, "DecimalResolution", static_cast<int32_t*>(nullptr));
    // Currency text needs no conversion, so both functions hand it back unchanged. The plus sign
    // turns each lambda into a plain function pointer, which the template needs to deduce its
    // types.
    text(
        cbCurrency, "Currency", +[](const QString& v) { return v; },
        +[](const QString& v) { return v; });
    text(cbGridFontName, "GridFontName", &GridFontNameText, &GridFontNameFromText);
    text(cbGridFontSize, "GridFontSize", &GridFontSizeText, &GridFontSizeFromText);
    table(cbReminderInterval, "ReminderInterval", ReminderIntervalOptions());
    table(cbDefaultDuration, "DefaultDuration", DefaultDurationOptions());
    table(cbIdleTimeOut, "IdleReminderTimeOut", IdleTimeOutOptions());
    table(cbMinimumDuration, "MinimumDuration", MinimumLengthOptions());
    // The last three options sit in the Tasks, Backups and Cloud sections. Binding therefore has
    // to wait until all sections are built, as it captures the pointers to their controls.
    check(cbStartDefaultTask, "StartDefaultTask");
    index(cbBackupInterval, "BackupInterval", static_cast<THourvaneBackupInterval*>(nullptr));
    table(cbMinimumSyncInterval, "MinimumSyncInterval", MinimumSyncIntervalOptions());
}

// --- Filling ---

void THVANSettingsFrame::SetGridFonts()
{
    const THourvane* root = &fRoot;
    QFont font(root->GetGridFontName());
    // Qt does not accept a point size of zero or less, so the size is held at 1 or above. A
    // fraction would be cut off, not rounded.
    font.setPointSize(std::max(1, static_cast<int>(root->GetGridFontSize())));
    for (TFloatGrid* grid : {fTaskGrid, fStatusGrid, fBackupGrid})
        grid->setFont(font);
}

void THVANSettingsFrame::ShowSaveLabel()
{
    // A time of 0 or less reads "Not yet saved...". A value above that and up to 30000 shows the
    // wording without a date, and a larger one adds the date and time.
    const double last = Shell().LastSaveTime();
    if (last <= 0)
        lblSaved->setText(QStringLiteral("Not yet saved..."));
    else
        lblSaved->setText(
            QStringLiteral("Last saved on ") +
            (last <= 30000 ? QString() : FormatDateTimeText(QStringLiteral("d-m-yy h:nn"), last)));
}

void THVANSettingsFrame::ConfigToGUI()
{
    // Without the guard, the first control set would run OptionChanged. That would read the
    // controls not yet filled and store their old contents over the options about to be shown.
    TUpdatingGuard guard(fUpdating);
    THourvane* root = &fRoot;
    const THourvaneOptions& o = root->Options();
    // The fonts are set before the lists are filled at the end, because FitGrid sizes each grid by
    // its cells.
    SetGridFonts();
    // Ends a "Saved" or "Failed" still on the button. Should the timer fire afterwards, it only
    // sets the same state again.
    btnSave->setText(QStringLiteral("Save"));
    btnSave->setEnabled(true);
    ShowSaveLabel();
    edDataFile->setText(fHost.DataFileName());
    edDataFile->setToolTip(edDataFile->text());
    edDataFile->setEnabled(!root->PortableMode());
    lblDataFile->setEnabled(!root->PortableMode());

    for (const TOptionBinding& binding : fOptionBindings)
        binding.Show(o);
    // What is not the root's options: the program's, the tour's, the clients' and the window's.
    cbShowSeconds->setChecked(IncludeSeconds);
    cbShowHints->setChecked(IntroTour().Enabled);
    SetIndex(cbGrouping, fHost.ProjectGrouping());
    SetIndex(cbClientDisplayMode, root->Clients().DisplayMode());
    SetIndex(cbUpdateUser, fHost.UpdateUser());
    lblDefaultFontSize->setText(
        QStringLiteral("(Default font size is %1 pt)").arg(DefaultGridFontSize));

    const THourvaneInvoiceList& invoices = root->Invoices();
    cbUseInvoices->setChecked(invoices.Use());
    edCompany->setText(invoices.Company());
    edRepresentative->setText(invoices.Representative());
    edAddress1->setText(invoices.Address1());
    edAddress2->setText(invoices.Address2());
    edTaxID->setText(invoices.TaxID());
    edPhone->setText(invoices.Phone());
    edLogoFileName->setText(invoices.LogoFileName());
    mmPaymentInformation->setPlainText(invoices.PaymentInformation());
    edFileNameFormat->setText(invoices.FileNameFormat());
    cbFileNameUseUnderscore->setChecked(invoices.FileNameUseUnderscore());
    cbDuePeriod->setCurrentText(DuePeriodText(invoices.DefaultDuePeriod()));

    cbCloudDebug->setChecked(fHost.DebugVisible());
    btnCloudRefresh->setEnabled(fCloudReady && root->CloudConnectionAllowed());

    // The lists come last: UpdateBackupList takes its folder from the data file field, which must
    // hold the current path by now. Each of the three opens a guard of its own and leaves the
    // outer one in force.
    UpdateTaskList();
    UpdateStatusList();
    UpdateBackupList();
}

void THVANSettingsFrame::OptionChanged()
{
    if (fUpdating)
        return;
    THourvane* root = &fRoot;
    // A copy and not a reference, since the popup position is compared with the old one after
    // SetOptions has replaced the options.
    const THourvaneOptions before = root->Options();
    // Starts from the options in force, so those that have no control on this page are passed on
    // unchanged.
    THourvaneOptions next = before;
    for (const TOptionBinding& binding : fOptionBindings)
        binding.Take(next);
    root->SetOptions(next);
    // The popup follows its position only through the setter.
    if (next.PopupPosition != before.PopupPosition)
        root->SetPopupPosition(next.PopupPosition);
    // A combo with no current item has index -1, which max turns into the first mode before the
    // cast.
    root->Clients().SetDisplayMode(
        static_cast<THourvaneClientDisplayMode>(std::max(0, cbClientDisplayMode->currentIndex())));
    // The model tells its own changes; the window's keys are the window's to save.
    bool windowKeys = false;
    // This and the three settings after it are written only when they differ. The method also runs
    // for edits of other controls, and without these tests each of those would ask the window to
    // save its keys.
    if (IncludeSeconds != cbShowSeconds->isChecked()) {
        IncludeSeconds = cbShowSeconds->isChecked();
        windowKeys = true;
    }
    if (IntroTour().Enabled != cbShowHints->isChecked()) {
        IntroTour().Enabled = cbShowHints->isChecked();
        windowKeys = true;
    }
    const int grouping = std::max(0, cbGrouping->currentIndex());
    if (fHost.ProjectGrouping() != grouping) {
        fHost.SetProjectGrouping(grouping);
        windowKeys = true;
    }
    const int updateUser = std::max(0, cbUpdateUser->currentIndex());
    if (fHost.UpdateUser() != updateUser) {
        fHost.SetUpdateUser(updateUser);
        windowKeys = true;
    }
    // Must come after SetOptions, as the font name and size are read from the root. A font just
    // chosen then shows in the grids at once.
    SetGridFonts();
    // Sent once after all comparisons, however many of the keys changed, so receivers find every
    // new value in place.
    if (windowKeys)
        Q_EMIT WindowKeysChanged();
}

void THVANSettingsFrame::InvoiceChanged()
{
    if (fUpdating)
        return;
    // Held while the model is written, so that a change it reports meanwhile is not taken by this
    // page for an edit from outside or from the user.
    TUpdatingGuard guard(fUpdating);
    THourvaneInvoiceList& invoices = fRoot.Invoices();
    // Every field is written whichever one was edited. A new invoice field therefore needs a line
    // in ConfigToGUI too; otherwise the first edit of another field would store its empty control
    // over the model's value.
    invoices.SetCompany(edCompany->text());
    invoices.SetRepresentative(edRepresentative->text());
    invoices.SetAddress1(edAddress1->text());
    invoices.SetAddress2(edAddress2->text());
    invoices.SetTaxID(edTaxID->text());
    invoices.SetPhone(edPhone->text());
    invoices.SetLogoFileName(edLogoFileName->text());
    invoices.SetPaymentInformation(mmPaymentInformation->toPlainText());
    invoices.SetFileNameFormat(edFileNameFormat->text());
    invoices.SetFileNameUseUnderscore(cbFileNameUseUnderscore->isChecked());
    invoices.SetDefaultDuePeriod(DuePeriodFromText(cbDuePeriod->currentText()));
}

// --- Tasks ---

void THVANSettingsFrame::UpdateTaskList()
{
    TUpdatingGuard guard(fUpdating);
    const THourvaneTaskList& tasks = fRoot.Tasks();
    // Set again at each fill, because the price format comes from the root and the currency can be
    // edited on this page. The list has to match the one in BuildTasks column by column.
    fTaskGrid->SetFormats({QStringLiteral("$"), fRoot.CurrencyGridFormat(), QStringLiteral("b"),
                           QStringLiteral("[Standard,Fix Price,Budget]"), QStringLiteral("0.0%")});
    // Row 0 is the header, so task i stands in row i + 1, and the handlers get back to the task
    // with row - 1.
    fTaskGrid->SetRowCount(tasks.Count() + 1);
    for (int i = 0; i < tasks.Count(); ++i) {
        const THourvaneTask* task = tasks.Task(i);
        fTaskGrid->SetValueAsString(QStringLiteral("Name"), i + 1, task->Name());
        fTaskGrid->SetValueAsDouble(QStringLiteral("Price"), i + 1, task->Price());
        fTaskGrid->SetValueAsBool(QStringLiteral("Default"), i + 1, task->IsDefault());
        fTaskGrid->SetValueAsInteger(QStringLiteral("TaskType"), i + 1, task->TaskType());
        // VAT is kept as a fraction and edited as a percentage: 0.21 goes into the cell as 21, and
        // TaskCellChanged stores a typed 21 as 21 / 100 = 0.21.
        fTaskGrid->SetValueAsDouble(QStringLiteral("VAT"), i + 1, task->VAT() * 100);
    }
    FitGrid(fTaskGrid);
    // FitGrid has given the grid a new fixed size, and the section does not follow by itself,
    // since it reacts only to a change of width.
    fSections[1]->Relayout();
}

void THVANSettingsFrame::QueueTask(THourvaneTask* task)
{
    const int64_t id = TaskId(fRoot, task);
    // A task edited in several cells is queued once, at the place of its first edit. As only the
    // id is kept, UpdateCloud sends the task as it is then, with the later edits included.
    if (std::find(fTasksToUpdate.begin(), fTasksToUpdate.end(), id) == fTasksToUpdate.end())
        fTasksToUpdate.push_back(id);
}

void THVANSettingsFrame::TaskCellChanged(int col, int row)
{
    // Leaves cells alone that the page is writing itself, and the header row, which has no task
    // behind it.
    if (fUpdating || row < 1)
        return;
    THourvane* root = &fRoot;
    THourvaneTaskList& tasks = root->Tasks();
    // The grid may be behind the list, as a hidden page does not follow its changes, so the row is
    // tested before it is used as an index.
    if (row - 1 >= tasks.Count())
        return;
    THourvaneTask* task = tasks.Task(row - 1);
    // From here on the method writes cells and tasks itself, and the guard keeps that from calling
    // it again or refilling the grid midway. It must come after the test of fUpdating above, which
    // would otherwise return every time.
    TUpdatingGuard guard(fUpdating);
    const QString name = fTaskGrid->GetSafeValueName(col);
    if (name == QLatin1String("Name")) {
        const QString newName = fTaskGrid->Cells(col, row);
        // An empty name or one another task has would make two rows one task.
        if (newName.isEmpty() || !root->ChangeTaskName(task->Name(), newName)) {
            fTaskGrid->SetCells(col, row, task->Name());
            return;
        }
    } else if (name == QLatin1String("Price") || name == QLatin1String("VAT")) {
        const bool price = name == QLatin1String("Price");
        const QString typed = fTaskGrid->Cells(col, row).trimmed();
        double number = 0;
        // An emptied cell is no error: the parse is skipped and the number stays 0, so the price
        // or VAT becomes 0.
        if (!typed.isEmpty() && !TryTextToFloat(typed, number)) {
            // Refused in words, as the invoice editor does; the task keeps its number.
            fTaskGrid->SetValueAsDouble(name, row, price ? task->Price() : task->VAT() * 100);
            // The old number is back in the cell before the message is made, because the message
            // quotes the cell as it displays now. The repaint lets the user see the same number
            // behind the box.
            fTaskGrid->viewport()->update();
            TMessageBox::Warning(
                this,
                NumberRefusalText(typed, price ? QStringLiteral("price") : QStringLiteral("VAT"),
                                  fTaskGrid->GetCellDisplay(col, row)));
            return;
        }
        if (price)
            task->SetPrice(number);
        else
            task->SetVAT(number / 100);
    } else if (name == QLatin1String("TaskType")) {
        // The cell holds the position within "[Standard,Fix Price,Budget]", so the order in that
        // format has to follow the ordinals TaskTypeFromOrdinal reads.
        task->SetTaskType(TaskTypeFromOrdinal(fTaskGrid->GetCellInteger(col, row)));
    } else if (name == QLatin1String("Default")) {
        // Marking one task takes the mark from every other task, in the model and in the grid.
        // Each task that loses it is queued as well, since its own data changed. Taking the mark
        // off by hand is accepted and changes no other task.
        const bool isDefault = fTaskGrid->GetCellBool(col, row);
        task->SetIsDefault(isDefault);
        if (isDefault)
            for (int i = 0; i < tasks.Count(); ++i)
                if (i != row - 1 && tasks.Task(i)->IsDefault()) {
                    tasks.Task(i)->SetIsDefault(false);
                    fTaskGrid->SetCellBool(col, i + 1, false);
                    QueueTask(tasks.Task(i));
                }
    }
    // Refused names and numbers have returned above, so only an accepted edit puts its task in the
    // queue.
    QueueTask(task);
}

void THVANSettingsFrame::AddTask(const QString& name)
{
    THourvaneTaskList& tasks = fRoot.Tasks();
    if (name.isEmpty())
        return;
    // The comparison is exact, so "Design" and "design" count as two names.
    for (const auto& task : tasks)
        if (task->Name() == name) {
            TMessageBox::Warning(this,
                                 QStringLiteral("A task named \"%1\" already exists.").arg(name));
            return;
        }
    tasks.AddNewToCloud(name);
    UpdateTaskList();
}

void THVANSettingsFrame::DeleteTaskRow(int row)
{
    THourvaneTaskList& tasks = fRoot.Tasks();
    // The last task cannot be deleted: a list of fewer than two is refused here, and the count is
    // tested again before Remove, as it may have dropped during the question or the cloud call.
    if (row < 1 || row - 1 >= tasks.Count() || tasks.Count() < 2)
        return;
    // The row's own task, kept by id across the question and the cloud call.
    const int64_t id = TaskId(fRoot, tasks.Task(row - 1));
    const QString name = tasks.Task(row - 1)->Name();
    if (TMessageBox::Question(this, QStringLiteral("Remove task '%1'?").arg(name),
                              TMessageBox::Yes | TMessageBox::No,
                              TMessageBox::Yes) != TMessageBox::Yes)
        return;
    auto find = [&] { return TaskById(tasks, id); };
    if (THourvaneTask* task = find()) {
        // Taken out of the queue first, so that a later UpdateCloud does not try to send a task
        // that is being deleted.
        std::erase(fTasksToUpdate, id);
        // A dbID of 0 marks a task without a record in the cloud, so there is nothing to delete
        // there and the task is only removed from the list.
        if (task->dbID() != 0) {
            const int32_t cloudId = task->dbID();
            const bool deleted = tasks.DeleteFromCloud(task);
            // The call may have changed the list, so the old pointer must not be used again. Null
            // now means that the task has already gone.
            task = find();
            // The task stays, and with it its place in the cloud for the next update.
            if (task && !deleted)
                task->SetdbID(cloudId);
            // In both cases there is nothing left to remove here: either the cloud did not delete
            // the task, which then stays, or the list no longer has it. The grid is refilled to
            // show which.
            if (!deleted || !task) {
                UpdateTaskList();
                return;
            }
        }
        if (tasks.Count() >= 2)
            tasks.Remove(task);
    }
    UpdateTaskList();
}

void THVANSettingsFrame::UpdateCloud()
{
    THourvane* root = &fRoot;
    if (fTasksToUpdate.empty())
        return;
    // Without an allowed connection the queue is emptied and not kept, so edits made in that state
    // are not sent by a later call.
    if (!root->CloudConnectionAllowed()) {
        fTasksToUpdate.clear();
        return;
    }
    TCursorGuard cursor(Qt::BusyCursor);
    // The queue is moved out before the loop. An edit made while a cloud call waits then goes into
    // the member and not into the vector being walked, and is sent by the next call. The clear
    // that follows makes sure the member starts empty after the move.
    const std::vector<int64_t> queued = std::move(fTasksToUpdate);
    fTasksToUpdate.clear();
    for (const int64_t id : queued) {
        // Each call waits for the cloud in a nested loop: the task is looked up afresh.
        THourvaneTaskList& tasks = root->Tasks();
        THourvaneTask* task = TaskById(tasks, id);
        if (!task)
            continue;
        if (task->dbID() != 0)
            tasks.UpdateCloud(task);
        else
            tasks.AddToCloud(task);
    }
}

bool THVANSettingsFrame::Leave()
{
    // UpdateCloud reports no result, so the answer is true whatever the cloud did.
    UpdateCloud();
    return true;
}

void THVANSettingsFrame::TaskPrices(bool allTasks)
{
    // The host is asked by task name; the call for all tasks passes none.
    if (allTasks) {
        fHost.QueryPriceChange(QString());
        return;
    }
    // The header row, or a row beyond the list, has no task to name, and the host is then not
    // asked.
    const int row = fTaskGrid->Row();
    const THourvaneTaskList& tasks = fRoot.Tasks();
    if (row >= 1 && row - 1 < tasks.Count())
        fHost.QueryPriceChange(tasks.Task(row - 1)->Name());
}

// --- Statuses ---

void THVANSettingsFrame::UpdateStatusList()
{
    TUpdatingGuard guard(fUpdating);
    const THourvaneStatusList& statuses = fRoot.Statuses();
    fStatusGrid->SetRowCount(statuses.Count() + 1);
    for (int i = 0; i < statuses.Count(); ++i) {
        const THourvaneStatus* status = statuses[i];
        fStatusGrid->SetValueAsString(QStringLiteral("Name"), i + 1, status->Name());
        fStatusGrid->SetValueAsBool(QStringLiteral("Default"), i + 1, status->IsDefault());
        fStatusGrid->SetValueAsInteger(QStringLiteral("Type"), i + 1, status->StatusType());
    }
    FitGrid(fStatusGrid);
    fSections[3]->Relayout();
}

void THVANSettingsFrame::StatusCellChanged(int col, int row)
{
    if (fUpdating || row < 1)
        return;
    THourvane* root = &fRoot;
    THourvaneStatusList& statuses = root->Statuses();
    if (row - 1 >= statuses.Count())
        return;
    THourvaneStatus* status = statuses[row - 1];
    TUpdatingGuard guard(fUpdating);
    const QString name = fStatusGrid->GetSafeValueName(col);
    if (name == QLatin1String("Name")) {
        const QString newName = fStatusGrid->Cells(col, row);
        // An empty or refused name puts the stored one back in the cell. A successful change needs
        // no further step here, as statuses have no cloud queue like the tasks.
        if (newName.isEmpty() || !root->ChangeStatusName(status->Name(), newName)) {
            fStatusGrid->SetCells(col, row, status->Name());
            return;
        }
    } else if (name == QLatin1String("Type")) {
        // Retyping a default would leave its old type without a default and could give the new
        // type two. The stored type is therefore written back, even though the cell is already
        // shown as disabled.
        if (status->IsDefault())
            fStatusGrid->SetCellInteger(col, row, status->StatusType());
        else
            status->SetStatusType(StatusTypeFromOrdinal(fStatusGrid->GetCellInteger(col, row)));
    } else if (name == QLatin1String("Default")) {
        // There is one default for each type: marking a Closed status takes the mark only from
        // other Closed ones, and the default among the Open ones keeps its own.
        if (fStatusGrid->GetCellBool(col, row)) {
            status->SetIsDefault(true);
            for (int i = 0; i < statuses.Count(); ++i)
                if (i != row - 1 && statuses[i]->StatusType() == status->StatusType() &&
                    statuses[i]->IsDefault()) {
                    statuses[i]->SetIsDefault(false);
                    fStatusGrid->SetCellBool(col, i + 1, false);
                }
        } else {
            // The mark cannot be taken off by hand, as its type would then have no default. The
            // cell goes back to the model's value, and the user marks another status of the type
            // instead.
            fStatusGrid->SetCellBool(col, row, status->IsDefault());
        }
    }
    fStatusGrid->update();
}

void THVANSettingsFrame::AddStatus(const QString& name)
{
    THourvaneStatusList& statuses = fRoot.Statuses();
    if (name.isEmpty())
        return;
    if (statuses.GetByName(name)) {
        TMessageBox::Warning(this,
                             QStringLiteral("A status named \"%1\" already exists.").arg(name));
        return;
    }
    statuses.Add(name);
    UpdateStatusList();
}

void THVANSettingsFrame::DeleteStatusRow(int row)
{
    THourvaneStatusList& statuses = fRoot.Statuses();
    if (row < 1 || row - 1 >= statuses.Count())
        return;
    const THourvaneStatus* status = statuses[row - 1];
    // Refused before the question, so that the type keeps its default. Another status of the same
    // type has to take the mark first.
    if (status->IsDefault()) {
        TMessageBox::Error(this, QStringLiteral("Cannot remove a default status"));
        return;
    }
    // Name and position are copied now, as the status may no longer exist once the question is
    // answered; the pointer is not used after it.
    const QString name = status->Name();
    const int index = row - 1;
    if (TMessageBox::Question(this, QStringLiteral("Remove status '%1'?").arg(name),
                              TMessageBox::Yes | TMessageBox::No,
                              TMessageBox::Yes) != TMessageBox::Yes)
        return;
    // The row's own status, when it is still where it was after the question.
    if (index < statuses.Count() && statuses[index]->Name() == name &&
        !statuses[index]->IsDefault())
        statuses.Remove(statuses[index]);
    UpdateStatusList();
}

// --- Backups ---

void THVANSettingsFrame::UpdateBackupList()
{
    TUpdatingGuard guard(fUpdating);
    const QString dataFile = edDataFile->text();
    // Backups are looked for beside the data file itself and not in its subfolders.
    const std::vector<TBackupRow> rows = ListBackups(QFileInfo(dataFile).absolutePath());
    // Runs parallel to the grid: entry row - 1 is the file of that row. The full path is kept here
    // because the cell shows the name without its extension. Rows and paths must be refilled
    // together, or a click would reach another file.
    fBackupPaths.clear();
    fBackupGrid->SetRowCount(static_cast<int>(rows.size()) + 1);
    // The user's date, as every table shows it, and the time to the minute.
    PrepareGridDateFormats();
    // The user's short date comes in the older notation and is converted for toString. The time is
    // added after the conversion, as it is already written in Qt's notation.
    const QString dateFormat =
        OldToQtDateTimeFormat(GridDateFormats(false).ShortDateFormat) + QStringLiteral(" HH:mm");
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        fBackupGrid->SetCells(0, row, rows[i].Shown);
        fBackupGrid->SetCells(1, row, SerialToDateTime(rows[i].Modified).toString(dateFormat));
        fBackupGrid->SetCells(2, row, BackupSizeText(rows[i].Size));
        fBackupPaths.push_back(rows[i].Path);
    }
    // A row is chosen by its name.
    fBackupGrid->SetCol(0);
    FitGrid(fBackupGrid);
    fSections[2]->Relayout();
}

void THVANSettingsFrame::RestoreBackupRow(int row)
{
    if (row < 1 || row - 1 >= static_cast<int>(fBackupPaths.size()))
        return;
    // Path and name are copied before the question, since the list may be refilled while the box
    // is open and the row could then stand for another file.
    const QString path = fBackupPaths[static_cast<size_t>(row - 1)];
    const QString shown = fBackupGrid->Cells(0, row);
    if (TMessageBox::Question(this, QStringLiteral("Would you like to restore \"%1\"?").arg(shown),
                              TMessageBox::Yes | TMessageBox::No,
                              TMessageBox::Yes) != TMessageBox::Yes)
        return;
    // A save still under way could write the old data over the restored file, so it has to end
    // before the restore starts.
    fHost.WaitForSaves();
    // The host may hand in its own file operations; without them the standard ones are made here.
    // The shared pointer keeps either alive until the restore is done.
    std::shared_ptr<TDataFileOps> ops = fHost.FileOps();
    if (!ops)
        ops = std::make_shared<TDataFileOps>();
    QString error;
    const TRestoreResult result = RestoreBackup(fRoot, edDataFile->text(), path,
                                                GetBinaryFileMode(false), *ops, Now(), &error);
    switch (result) {
    case TRestoreResult::rrRestored:
        // The root still holds the model from before the restore. Whoever receives the signal has
        // to load the new file, or the next save would write the old data over it.
        Q_EMIT DataFileReplaced();
        break;
    case TRestoreResult::rrUnreadable:
        TMessageBox::Error(this, QStringLiteral("\"%1\" cannot be restored, it is no readable "
                                                "data file: %2\nNothing was changed.")
                                     .arg(shown, error));
        break;
    // One message serves both results, since RestoreBackup leaves the data file as it was in
    // either case; the error text tells which step failed.
    case TRestoreResult::rrSafetyNotWritten:
    case TRestoreResult::rrNotWritten:
        TMessageBox::Error(this, QStringLiteral("\"%1\" could not be restored: %2\nThe data file "
                                                "was not changed.")
                                     .arg(shown, error));
        break;
    }
    // Refilled after every outcome. The safety copy lies beside the data file and ends in ".bak",
    // so it appears as a row of its own, also when only the last write failed.
    UpdateBackupList();
}

void THVANSettingsFrame::DeleteBackupRow(int row)
{
    if (row < 1 || row - 1 >= static_cast<int>(fBackupPaths.size()))
        return;
    const QString path = fBackupPaths[static_cast<size_t>(row - 1)];
    if (TMessageBox::Question(
            this,
            QStringLiteral("Would you like to delete \"%1\"?").arg(fBackupGrid->Cells(0, row)),
            TMessageBox::Yes | TMessageBox::No, TMessageBox::Yes) != TMessageBox::Yes)
        return;
    // The list is read from the disk again afterwards, so a file that could not be removed stays
    // visible as a row.
    QFile::remove(path);
    UpdateBackupList();
}

// --- Save, relocation, cloud ---

void THVANSettingsFrame::SaveClicked()
{
    btnSave->setText(QStringLiteral("Saving"));
    // Disabled until ReEnableSave runs, so a second click cannot start another save while this one
    // works or while its result shows.
    btnSave->setEnabled(false);
    const double started = Now();
    bool success = false;
    {
        // The scope ends the wait cursor as soon as the save returns, before the result is shown.
        TCursorGuard cursor(Qt::WaitCursor);
        success = Shell().SaveNow(true);
    }
    if (success) {
        btnSave->setText(QStringLiteral("Saved"));
        // Time serials count days, so the difference times 86400 gives seconds: 0.00002 days are
        // 1.728 seconds and show as 2.
        lblSaved->setText(QStringLiteral("Duration: %1 seconds")
                              .arg(FloatToUserText(std::nearbyint((Now() - started) * 86400), 0)));
    } else {
        btnSave->setText(QStringLiteral("Failed"));
    }
    // Started after a failure too, so "Failed" also gives way to a usable button.
    tmReEnable->start();
}

void THVANSettingsFrame::ReEnableSave()
{
    tmReEnable->stop();
    btnSave->setText(QStringLiteral("Save"));
    btnSave->setEnabled(true);
}

void THVANSettingsFrame::RelocateClicked()
{
    // The host gets the save as a function and can run it at the right point of the relocation.
    // When it answers false, the page keeps its path and its list.
    const bool moved = fHost.RunRelocation([this] { return Shell().SaveNow(true); });
    if (!moved)
        return;
    Q_EMIT DataFileReplaced();
    // The path is written before the list is refilled, because UpdateBackupList reads the folder
    // from this field.
    edDataFile->setText(fHost.DataFileName());
    edDataFile->setToolTip(edDataFile->text());
    UpdateBackupList();
}

void THVANSettingsFrame::ClearCloudClicked()
{
    THourvane* root = &fRoot;
    // Credentials and mode are all set before the one signal, so a receiver finds the disconnected
    // state complete.
    root->SetCloudEmail(QString());
    root->SetCloudPassword(QString());
    root->SetCloudConnectionMode(cmNoCloud);
    Q_EMIT CloudConnectionChanged();
}

void THVANSettingsFrame::SetCloudReady(bool value)
{
    // The value is remembered because ConfigToGUI applies the same rule when it fills the page:
    // the button needs both this readiness and a root that allows the connection.
    fCloudReady = value;
    btnCloudRefresh->setEnabled(fCloudReady && fRoot.CloudConnectionAllowed());
}

void THVANSettingsFrame::ShowCloudPerformance(const QString& performance)
{
    // The figures take the place of the explanation beside the button, and ConfigToGUI does not
    // put that text back.
    lblCloudPerformance->setText(performance);
}

// --- Scrolling and size ---

bool THVANSettingsFrame::HandleMouseWheel(const QPoint& globalPos, int angleDelta)
{
    // The pointer is measured against the page's own area. Outside it the answer is false, and the
    // event goes on to the widget it was meant for.
    const QPoint p = mapFromGlobal(globalPos);
    if (p.x() < 0 || p.y() < 0 || p.x() > width() || p.y() > height())
        return false;
    QScrollBar* bar = fScrollBox->verticalScrollBar();
    // A usual wheel notch reports 120, so it moves ten single steps: with a step of 20 that is 10
    // * 20 * 120 / 120 = 200. A finer turn of 15 gives 25. Multiplying before dividing matters, as
    // 15 / 120 alone would be 0 in whole numbers.
    const int steps = 10 * bar->singleStep() * angleDelta / 120;
    // A positive angle is a turn away from the user and lowers the value, which scrolls up. The
    // result is held between the two ends of the bar.
    bar->setValue(std::clamp(bar->value() - steps, 0, bar->maximum()));
    return true;
}

bool THVANSettingsFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && isVisible()) {
        // Events seen by an application filter also go to objects that are no widgets. The cast
        // gives null for those, and they pass on untouched.
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only the wheel of this window: a dialog over the page scrolls itself.
        if (widget && widget->window() == window()) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // True ends the event here, also when the bar already stands at its end, so the turn
            // does not fall through to a combo under the pointer.
            if (HandleMouseWheel(wheel->globalPosition().toPoint(), wheel->angleDelta().y()))
                return true;
        }
    }
    return THourvanePage::eventFilter(watched, event);
}

void THVANSettingsFrame::showEvent(QShowEvent* event)
{
    // Installing a filter that is already installed only moves it to the front, so repeated show
    // events do not make it run twice.
    THourvanePage::showEvent(event);
    // While the page is in front no combo under the pointer changes by scrolling: the page
    // takes every wheel turn first.
    qApp->installEventFilter(this);
    // A section lays itself out only when its width changes. A page shown again at its old width
    // would miss that, so every section is fitted here.
    FitHost();
}

void THVANSettingsFrame::hideEvent(QHideEvent* event)
{
    // Taken off while the page is hidden, so that turns of the wheel reach the widgets shown in
    // its place; showEvent installs it again.
    qApp->removeEventFilter(this);
    THourvanePage::hideEvent(event);
}

void THVANSettingsFrame::resizeEvent(QResizeEvent* event)
{
    THourvanePage::resizeEvent(event);
    FitHost();
}

void THVANSettingsFrame::FitHost()
{
    // Sections place their header and body by hand, so activating the host's layout alone would
    // not refit their content.
    for (TSettingsSection* section : fSections)
        section->Relayout();
}
