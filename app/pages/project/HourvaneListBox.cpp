/*
 * Draws and drives a scrolling list of project rows under collapsible header rows, with selection,
 * hover, a start/stop button and drag and drop. FillProjects rebuilds the rows and headers from a
 * TProjectListRows model and carries selection, hover and button over by serial or header
 * identity, since indexes and header pointers do not outlive a fill. Root events end in that same
 * fill, at once or through a zero-interval timer. Keyboard and mouse input settle on a row index
 * first, and Click then turns it into the selected serial and tells the listeners. Scrolling
 * counts whole rows: fTopIndex and the scroll bar's value are kept equal, and both hit testing and
 * painting start from it.
 */
#include "app/pages/project/HourvaneListBox.h"

#include "controls/MessageBox.h"
#include "controls/ProjectTile.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "platform/Color.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <optional>

namespace {

constexpr TColor ListColor = 0xF5F5F5;
constexpr TColor RunningColor = 0x42E2EC;
constexpr TColor OddRowColor = 0xF4F4F4;
constexpr TColor EvenRowColor = 0xFFFFFF;
constexpr TColor TriangleColor = 0xC0C0C0;
constexpr char16_t PauseGlyph = 0xF04C;
constexpr char16_t PlayGlyph = 0xF04B;
// The start/stop button and the icon under it keep their picture size on every screen.
constexpr int ButtonSize = 32;

int S(int n)
{
    return ScaleSizeToDPI(n);
}

// Both edges count, and only the left offset scales: where S(16) gives 24, the zone is x 24 to 56.
// PaintProjectRow places the button by the same two values, so change them together.
bool InIconZone(int x)
{
    return x >= S(16) && x <= S(16) + ButtonSize;
}

// Group keys are compared by the model's own rule, so that a drop and a fill agree on which group
// a project is in.
bool SameKey(const QString& a, const QString& b)
{
    return TProjectListRows::SameKey(a, b);
}

} // namespace

// --- THourvaneListBox ---

THourvaneListBox::THourvaneListBox(THourvane& root, QWidget* parent)
    : QAbstractScrollArea(parent), fRoot(root)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events come only while a button is held, and the hover row and
    // start/stop button would not follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(1);
    // What is set in the model shows at once: a project's name, colour or archive state, the
    // list's order. A drop refills once it is done, not while it holds rows.
    const auto refill = [this] {
        if (!fDropping)
            FillProjects(nullptr);
    };
    QObject::connect(&fRoot.Events(), &THourvaneEvents::ProjectChanged, this, refill);
    QObject::connect(&fRoot.Events(), &THourvaneEvents::ProjectsChanged, this, refill);
    // A row's time and the filter's activity options follow every activity change, and the
    // order, captions and texts the options (sort mode, client display, tracking period,
    // prices); once per burst, after the change is done.
    fRefillTimer.setSingleShot(true);
    fRefillTimer.setInterval(0);
    QObject::connect(&fRefillTimer, &QTimer::timeout, this, refill);
    const auto refillSoon = [this] {
        if (!fRefillTimer.isActive())
            fRefillTimer.start();
    };
    QObject::connect(&fRoot.Events(), &THourvaneEvents::ActivitiesChanged, this, refillSoon);
    QObject::connect(&fRoot.Events(), &THourvaneEvents::OptionsChanged, this, refillSoon);
    // Repeats until UnfocusTick stops it, so a pointer that is still over the list on one tick is
    // looked at again on the next.
    fUnfocusTimer.setInterval(250);
    QObject::connect(&fUnfocusTimer, &QTimer::timeout, this, [this] { UnfocusTick(); });
    // Until the first fill: the two headers every list has, the archive closed.
    fHeaders.push_back(std::make_unique<THourvaneListBoxHeader>(QStringLiteral("Projects"),
                                                                htGeneral, lbgNone, QString()));
    fHeaders.push_back(std::make_unique<THourvaneListBoxHeader>(QStringLiteral("Archived projects"),
                                                                htArchived, lbgNone, QString()));
}

THourvaneListBox::~THourvaneListBox() = default;

QSize THourvaneListBox::sizeHint() const
{
    return QSize(S(270), S(400));
}

// --- Groups and filter ---

void THourvaneListBox::SetGrouping(THourvaneListBoxGrouping grouping)
{
    if (grouping == fGrouping)
        return;
    // The new grouping counts at once for GetGroupKey and SetGroupKey, while the rows keep the old
    // one until the timer fires from the event loop.
    fGrouping = grouping;
    fRefillTimer.start();
}

// An archived project has no group here, whatever its client or category says. A drop that takes a
// project out of the archive must therefore clear the archive state before it compares keys.
QString THourvaneListBox::GetGroupKey(const THourvaneProject& project) const
{
    return project.Archived() ? QString() : TProjectListRows::GroupKeyOf(project, fGrouping);
}

// Writes the field the current grouping reads: client number or category. Under another grouping,
// or for an archived project, nothing is written.
void THourvaneListBox::SetGroupKey(THourvaneProject& project, const QString& key) const
{
    if (project.Archived())
        return;
    if (fGrouping == lbgClients)
        project.SetClientNumber(key);
    else if (fGrouping == lbgCategory)
        project.SetCategory(key);
}

bool THourvaneListBox::MatchFilter(const THourvaneProject& project) const
{
    return TProjectListRows::MatchFilter(project, fFilter, fSearchStringEx);
}

// Header rows carry serial 0, so only project rows are counted.
int THourvaneListBox::VisibleCount() const
{
    return static_cast<int>(
        std::count_if(fRows.begin(), fRows.end(), [](const TRow& row) { return row.Serial != 0; }));
}

// --- Filling ---

void THourvaneListBox::FillProjects(THourvaneProject* selectProject)
{
    // This fill covers whatever a pending timer was started for; left running, it would fill a
    // second time.
    fRefillTimer.stop();
    // The old headers go into the model by value. A header's Open flag, toggled by a mouse press
    // just before the fill, reaches the new rows only through these copies.
    std::vector<THourvaneListBoxHeader> previous;
    for (const auto& header : fHeaders)
        previous.push_back(*header);
    const TProjectListRows model(fRoot, fFilter, fGrouping, previous, fSearchStringEx);

    const int topIndex = fTopIndex;
    const int64_t before = fSelected;
    const int64_t selectSerial = selectProject ? selectProject->Serial() : fSelected;
    // The hover row and the button row stay with what they show: the refresher refills the
    // list every 30 s while the pointer may rest on a row.
    const TRow focused = fFocusedIndex >= 0 && fFocusedIndex < Count()
                             ? fRows[static_cast<size_t>(fFocusedIndex)]
                             : TRow();
    // The copied row still points at its old header, which fHeaders.clear() destroys below. The
    // header itself is copied here so that it can be compared afterwards.
    const std::optional<THourvaneListBoxHeader> focusedHeader =
        focused.Header ? std::optional(*focused.Header) : std::nullopt;
    const int64_t buttonSerial = fPlayButtonIndex >= 0 && fPlayButtonIndex < Count()
                                     ? fRows[static_cast<size_t>(fPlayButtonIndex)].Serial
                                     : 0;
    // Zero lets the loop below take the first project row as a fallback. The earlier value is kept
    // in `before`, which decides at the end whether anyone is told.
    fSelected = 0;
    fRows.clear();
    fItemIndex = -1;
    fFocusedIndex = -1;
    fPlayButtonIndex = -1;

    fHeaders.clear();
    for (const THourvaneListBoxHeader& header : model.Headers())
        fHeaders.push_back(std::make_unique<THourvaneListBoxHeader>(header));

    int selectedRow = -1;
    for (const TProjectListRows::TRow& row : model.Rows()) {
        THourvaneListBoxHeader* header =
            row.Header >= 0 ? fHeaders[static_cast<size_t>(row.Header)].get() : nullptr;
        // Headers are new objects after each fill, so the hovered one is recognised by type, group
        // and tag together, not by its address.
        if (header && focusedHeader && header->HeaderType == focusedHeader->HeaderType &&
            header->HeaderGroup == focusedHeader->HeaderGroup &&
            SameKey(header->Tag, focusedHeader->Tag))
            fFocusedIndex = Count();
        if (const int64_t serial = row.Serial) {
            // The first project row is taken provisionally and the wanted one replaces it when it
            // comes. With serials 7, 9, 4 and 9 wanted, 7 is set first, then 9, and 4 changes
            // nothing. If 9 is not listed, 7 stays selected; with no project rows the selection
            // ends at 0.
            if (!fSelected || serial == selectSerial) {
                fSelected = serial;
                selectedRow = Count();
            }
            if (serial == focused.Serial)
                fFocusedIndex = Count();
            if (serial == buttonSerial)
                fPlayButtonIndex = Count();
        }
        // The row points into an object owned by fHeaders. The unique_ptr keeps that address
        // stable, and rows and headers must always be replaced together.
        fRows.push_back({row.Text, header, row.Serial});
    }

    // The item index always shows the selected project, whatever row it had before.
    fItemIndex = selectedRow;
    // A position that no longer exists goes back to the top; UpdateScrollRange then clamps a valid
    // one to the new range.
    fTopIndex = topIndex < Count() ? topIndex : 0;
    UpdateScrollRange();
    viewport()->update();
    // Told last, when rows, indexes and scroll range agree again, because a handler may call back
    // into the list.
    if (fSelected != before)
        TellChanged();
}

// --- Rows ---

QString THourvaneListBox::RowText(int row) const
{
    return row >= 0 && row < Count() ? fRows[static_cast<size_t>(row)].Text : QString();
}

THourvaneListBoxHeader* THourvaneListBox::RowHeader(int row) const
{
    return row >= 0 && row < Count() ? fRows[static_cast<size_t>(row)].Header : nullptr;
}

THourvaneProject* THourvaneListBox::RowProject(int row) const
{
    return row >= 0 && row < Count() ? ProjectOf(fRows[static_cast<size_t>(row)].Serial) : nullptr;
}

// Rows keep serials instead of project pointers, so each use looks the project up again. Serial 0,
// a header row, gives null without a look-up.
THourvaneProject* THourvaneListBox::ProjectOf(int64_t serial) const
{
    return serial ? fRoot.ProjectBySerial(serial) : nullptr;
}

int THourvaneListBox::RowHeight(int row) const
{
    return RowText(row) == QLatin1String(">") ? S(34) : S(40);
}

// Coordinates are relative to the viewport, with the top row at y 0 and rows above it negative.
// With rows 40 high and fTopIndex 3, row 5 starts at 80 and row 1 at -80.
QRect THourvaneListBox::ItemRect(int row) const
{
    int y = 0;
    if (row >= fTopIndex) {
        for (int i = fTopIndex; i < row; ++i)
            y += RowHeight(i);
    } else {
        for (int i = row; i < fTopIndex; ++i)
            y -= RowHeight(i);
    }
    return QRect(0, y, viewport()->width(), RowHeight(row));
}

// Gives -1 beside, above or below the rows. The viewport's bottom edge is not tested, so during a
// drag a point under the view can still name a row that is scrolled out; DragDrop checks the
// viewport itself.
int THourvaneListBox::ItemAtPos(const QPoint& point) const
{
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return -1;
    int y = 0;
    for (int row = fTopIndex; row < Count(); ++row) {
        const int height = RowHeight(row);
        if (point.y() < y + height)
            return row;
        y += height;
    }
    return -1;
}

void THourvaneListBox::SetItemIndex(int row)
{
    // Moves only the item index. The selected project changes when Click follows; a row out of
    // range clears the index.
    fItemIndex = row >= 0 && row < Count() ? row : -1;
    if (fItemIndex >= 0) {
        // As a list box does: the row comes into view with the least scrolling.
        const QRect rect = ItemRect(fItemIndex);
        if (rect.top() < 0)
            SetTopIndex(fItemIndex);
        else if (rect.bottom() >= viewport()->height())
            while (fTopIndex < fItemIndex && ItemRect(fItemIndex).bottom() >= viewport()->height())
                SetTopIndex(fTopIndex + 1);
    }
    viewport()->update();
}

void THourvaneListBox::SetTopIndex(int row)
{
    // The limit is the scroll bar's maximum, so UpdateScrollRange must have run for the current
    // rows before this is called.
    const int top = std::clamp(row, 0, verticalScrollBar()->maximum());
    if (top == fTopIndex)
        return;
    fTopIndex = top;
    // fTopIndex is already set; the blocked signal would only come back through scrollContentsBy
    // and set it again.
    const QSignalBlocker blocker(verticalScrollBar());
    verticalScrollBar()->setValue(top);
    viewport()->update();
}

void THourvaneListBox::UpdateScrollRange()
{
    // The last top row is the first one from which the rest fits the view.
    int maxTop = Count();
    int height = 0;
    while (maxTop > 0 && height + RowHeight(maxTop - 1) <= viewport()->height()) {
        --maxTop;
        height += RowHeight(maxTop);
    }
    // Not even the last row fits, or the list is empty: the last row may then be the top one, or
    // the maximum is 0.
    if (maxTop == Count())
        maxTop = std::max(0, Count() - 1);
    const QSignalBlocker blocker(verticalScrollBar());
    verticalScrollBar()->setRange(0, maxTop);
    verticalScrollBar()->setPageStep(std::max(1, viewport()->height() / S(40)));
    fTopIndex = std::clamp(fTopIndex, 0, maxTop);
    verticalScrollBar()->setValue(fTopIndex);
}

void THourvaneListBox::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    fLineWidth = viewport()->width();
    UpdateScrollRange();
}

// The scroll bar's value is a row number, not a pixel offset, so the deltas are of no use and the
// viewport is repainted whole.
void THourvaneListBox::scrollContentsBy(int, int)
{
    fTopIndex = verticalScrollBar()->value();
    viewport()->update();
}

// --- Selection ---

void THourvaneListBox::ChangeSelected(THourvaneProject* project)
{
    fSelected = project ? project->Serial() : 0;
    viewport()->update();
    TellChanged();
}

// Handlers run synchronously and may refill the list, so row indexes and header pointers held by a
// caller may be stale afterwards.
void THourvaneListBox::TellChanged()
{
    if (OnChanged)
        OnChanged(this);
    Q_EMIT SelectionChanged(fSelected);
}

void THourvaneListBox::SetSelected(THourvaneProject* project)
{
    // A project that has no row leaves the selection as it is. Null does not clear it either: it
    // only picks the first project row when nothing is selected yet.
    const int64_t before = fSelected;
    if (project) {
        const auto it = std::find_if(fRows.begin(), fRows.end(), [&](const TRow& row) {
            return row.Serial == project->Serial();
        });
        if (it == fRows.end())
            return;
        const int row = static_cast<int>(it - fRows.begin());
        fSelected = project->Serial();
        fItemIndex = row;
        // Scrolls only when no part of the row is in view; a partly visible row stays where it is.
        if (!ItemRect(row).intersects(viewport()->rect()))
            SetTopIndex(row);
    } else if (!fSelected) {
        const auto it =
            std::find_if(fRows.begin(), fRows.end(), [](const TRow& row) { return row.Serial; });
        if (it != fRows.end())
            fSelected = it->Serial;
    }
    if (fSelected != before) {
        viewport()->update();
        TellChanged();
    }
}

void THourvaneListBox::Click()
{
    // A header row gives no project, and the project already selected is not reported again.
    THourvaneProject* project = RowProject(fItemIndex);
    if (project && project->Serial() != fSelected)
        ChangeSelected(project);
}

void THourvaneListBox::HandleKey(int& key)
{
    // The first project row from a row on, stepping by Step; -1 when there is none.
    const auto projectRowFrom = [this](int row, int step) {
        // Header rows are stepped over. With header, A, B, header, C and the index on B (2), Down
        // passes row 3 and lands on 4. From index -1, Down starts at row 0 and Up finds nothing.
        for (; row >= 0 && row < Count(); row += step)
            if (RowProject(row))
                return row;
        return -1;
    };
    int target = -1;
    switch (key) {
    case Qt::Key_Down:
        target = projectRowFrom(fItemIndex + 1, 1);
        break;
    case Qt::Key_Up:
        target = projectRowFrom(fItemIndex - 1, -1);
        break;
    case Qt::Key_Home:
        target = projectRowFrom(0, 1);
        break;
    case Qt::Key_End:
        target = projectRowFrom(Count() - 1, -1);
        break;
    default:
        return;
    }
    if (target >= 0) {
        SetItemIndex(target);
        Click();
    }
    // Zero tells keyPressEvent that the key is used up, even when there was no row to go to, so
    // the base class does not scroll on it.
    key = 0;
}

void THourvaneListBox::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    // The keypad modifier is masked out so that arrows, Home and End on the numeric pad work too.
    // With Shift, Ctrl or Alt held the key is not offered to HandleKey.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
        HandleKey(key);
    if (key == 0) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete && Selected() && OnProjectDelete) {
        OnProjectDelete(this, Selected());
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// --- Mouse ---

bool THourvaneListBox::ButtonShownFor(const THourvaneProject& project) const
{
    // A read-only member of a cloud project cannot start its timer: no button, no toggle.
    return project.IsProjectEditor() || project.IsRestricted();
}

void THourvaneListBox::mousePressEvent(QMouseEvent* event)
{
    // The keys that move the selection reach the list from the first click, wherever the
    // focus was; a press outside the rows takes it too.
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    const int row = ItemAtPos(point);
    if (row < 0)
        return;
    THourvaneListBoxHeader* header = RowHeader(row);
    THourvaneProject* project = RowProject(row);
    // The right button opens the menu for the row under the pointer without selecting it.
    if (event->button() == Qt::RightButton) {
        if (project && OnPopup)
            OnPopup(this, project, point.x(), point.y());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The caption opens and closes its header as the arrow before it does.
    if (header) {
        // Toggled on the old header object, which the fill copies and then destroys. `header`
        // dangles after FillProjects, hence the immediate return.
        header->Open = !header->Open;
        FillProjects(nullptr);
        return;
    }
    // The press is used up here even without a handler, so starting a timer does not change the
    // selection. Where the button is not shown for the project, the same spot selects the row like
    // the rest of it.
    if (project && InIconZone(point.x()) && ButtonShownFor(*project)) {
        if (OnStartStop) {
            OnStartStop(this, project);
            viewport()->update();
        }
        return;
    }
    // The strip S(26) wide at the right end opens the same menu as the right button, also without
    // selecting.
    if (project && point.x() >= fLineWidth - S(26) && point.x() <= fLineWidth && OnPopup) {
        OnPopup(this, project, point.x(), point.y());
        return;
    }
    SetItemIndex(row);
    Click();
    // Headers are never dragged; a drag carries the project pressed, selected or not.
    if (project) {
        // Only arms the drag. It starts in mouseMoveEvent once the pointer has gone the platform's
        // drag distance, so a slightly shaky click stays a click.
        fDragProject = project->Serial();
        fPressPoint = point;
    }
}

void THourvaneListBox::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (fDragProject && (event->buttons() & Qt::LeftButton)) {
        if (!fDragging &&
            (point - fPressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            fDragging = true;
            viewport()->setCursor(Qt::DragMoveCursor);
        }
        if (fDragging)
            AutoScroll(point.y());
    }
    // Looked up after AutoScroll, which may have moved another row under the pointer.
    const int row = ItemAtPos(point);
    if (row < 0)
        return;
    const int focusedBefore = fFocusedIndex;
    const int buttonBefore = fPlayButtonIndex;
    if (THourvaneProject* project = RowProject(row)) {
        // The button appears when the pointer enters the icon zone and stays when it moves on
        // along the row. Another row's icon zone takes it over, and a header row removes it.
        if (InIconZone(point.x()) && row != fPlayButtonIndex && ButtonShownFor(*project))
            fPlayButtonIndex = row;
        if (TProjectFlagList* flags = project->GetFlags()) {
            // FlagRect is compared in the row's own coordinates, so the row's position is
            // subtracted first.
            const QPoint inRow = point - ItemRect(row).topLeft();
            for (const TProjectFlag& flag : *flags)
                if (flag.FlagRect.contains(inRow)) {
                    // "!" shows the hint even while help balloons are off.
                    const QString hint = QStringLiteral("!") + flag.Text;
                    // Move events come in quick succession; remembering the last hint keeps one
                    // flag's tooltip from being shown again on each of them.
                    if (fHint != hint) {
                        fHint = hint;
                        QToolTip::showText(viewport()->mapToGlobal(point), flag.Text, viewport());
                    }
                }
        }
    } else {
        fPlayButtonIndex = -1;
    }
    fFocusedIndex = row;
    if (fFocusedIndex != focusedBefore || fPlayButtonIndex != buttonBefore) {
        fUnfocusTimer.start();
        viewport()->update();
    }
}

void THourvaneListBox::mouseReleaseEvent(QMouseEvent* event)
{
    // The drop comes before EndDrag, which clears the dragged serial. EndDrag also runs after a
    // plain click, to disarm what the press armed.
    if (fDragging && event->button() == Qt::LeftButton)
        DragDrop(DragProject(), event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        EndDrag();
}

void THourvaneListBox::EndDrag()
{
    if (fDragging)
        viewport()->unsetCursor();
    fDragging = false;
    fDragProject = 0;
}

void THourvaneListBox::leaveEvent(QEvent* event)
{
    QAbstractScrollArea::leaveEvent(event);
    if (fFocusedIndex >= 0)
        fUnfocusTimer.start();
}

void THourvaneListBox::UnfocusTick()
{
    // The hover is kept as long as the pointer is on the viewport; the timer goes on and asks
    // again. Once the pointer is away, the timer stops and the highlight goes.
    if (viewport()->underMouse())
        return;
    fUnfocusTimer.stop();
    if (fFocusedIndex >= 0) {
        fFocusedIndex = -1;
        viewport()->update();
    }
}

void THourvaneListBox::AutoScroll(int y)
{
    // While the button is held, y may lie above or below the viewport, and such positions scroll
    // too. SetTopIndex clamps the result.
    if (y > viewport()->height() - ScaledPx10 && fTopIndex < Count() - 1)
        SetTopIndex(fTopIndex + ScaledPx1);
    else if (y < 10 && fTopIndex > 0)
        SetTopIndex(fTopIndex - ScaledPx1);
}

void THourvaneListBox::ShowMessage(const QString& text)
{
    if (OnMessage)
        OnMessage(text);
    else
        TMessageBox::Information(this, text);
}

// --- Dropping ---

void THourvaneListBox::DragDrop(THourvaneProject* dragged, const QPoint& point)
{
    THourvaneProjectList& projects = fRoot.Projects();
    // The project may have left the list during the drag, and a release outside the viewport
    // cancels the drop.
    if (!dragged || projects.IndexOf(dragged) < 0 || !viewport()->rect().contains(point))
        return;
    // Setting a group key or archive state can raise the events that refill the list. Such a fill
    // would destroy `header` while its tag is still in use, so the flag holds refills off until
    // the method returns.
    const QScopedValueRollback<bool> dropping(fDropping, true);
    const int row = ItemAtPos(point);
    THourvaneListBoxHeader* header = RowHeader(row);
    THourvaneProject* target = RowProject(row);
    bool changed = false;
    // The point is inside the viewport, so no row here means the empty space below the last one;
    // it counts as the archive.
    if (row < 0 || (header && header->HeaderType == htArchived)) {
        if (!dragged->Archived()) {
            dragged->SetArchived(true);
            changed = true;
        }
    } else if (header) {
        // Must come before the key comparison: for an archived project GetGroupKey gives no group
        // and SetGroupKey does nothing.
        if (dragged->Archived()) {
            dragged->SetArchived(false);
            changed = true;
        }
        if (!SameKey(GetGroupKey(*dragged), header->Tag)) {
            SetGroupKey(*dragged, header->Tag);
            changed = true;
        } else {
            // Dropped on the header of its own group, the project moves to the place of that
            // group's first project. If A is in one group and B and C in another, C dropped on the
            // second header calls Move(2, 1); B is already first and nothing changes.
            const int from = projects.IndexOf(dragged);
            int first = -1;
            for (int i = 0; i < projects.Count() && first < 0; ++i)
                if (SameKey(GetGroupKey(*projects[i]), header->Tag))
                    first = i;
            if (first >= 0 && first != from) {
                projects.Move(from, first);
                changed = true;
            }
        }
    } else if (target && target != dragged) {
        // Only one difference is settled per drop: archive state first, then group, and position
        // only when both already match. A project that changes group keeps its place in the
        // project list.
        if (dragged->Archived() != target->Archived()) {
            dragged->SetArchived(target->Archived());
            if (!target->Archived())
                SetGroupKey(*dragged, GetGroupKey(*target));
            changed = true;
        } else if (!SameKey(GetGroupKey(*dragged), GetGroupKey(*target))) {
            SetGroupKey(*dragged, GetGroupKey(*target));
            changed = true;
        } else if (fRoot.SortMode() != smNone) {
            ShowMessage(QStringLiteral("Cannot rearange projects when sorted."));
        } else {
            const int from = projects.IndexOf(dragged);
            const int to = projects.IndexOf(target);
            if (from != to) {
                projects.Move(from, to);
                changed = true;
            }
        }
    }
    if (!changed)
        return;
    // Filled directly, since the event refills were held off. `header` is invalid from here on,
    // and the handler below meets rows that already show the new state.
    FillProjects(nullptr);
    if (OnOrderChanged)
        OnOrderChanged(this);
}

// --- Painting ---

void THourvaneListBox::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), ToQColor(ListColor));
    fLineWidth = viewport()->width();
    int y = 0;
    // Accumulates y from the top row as ItemRect does, so what is painted and what a click hits
    // match. The last row may be cut off by the viewport's edge.
    for (int row = fTopIndex; row < Count() && y < viewport()->height(); ++row) {
        const QRect rect(0, y, viewport()->width(), RowHeight(row));
        if (RowProject(row))
            PaintProjectRow(painter, row, rect);
        else
            PaintHeaderRow(painter, row, rect);
        y += rect.height();
    }
}

void THourvaneListBox::PaintProjectRow(QPainter& painter, int row, const QRect& rect)
{
    THourvaneProject& project = *RowProject(row);
    // The running colour replaces the stripes, which follow the row index with headers counted in.
    // Hover and selection darken whatever was chosen, one after the other, so a selected row under
    // the pointer gets both steps.
    TColor background = project.GetActive() ? RunningColor
                        : (row % 2 == 1)    ? OddRowColor
                                            : EvenRowColor;
    if (row == fFocusedIndex)
        background = ChangeLuminance(background, -25);
    if (project.Serial() == fSelected)
        background = ChangeLuminance(background, -50);
    // The current row also looks hot while the list has the keyboard focus, which shows where the
    // arrow keys start from.
    const bool hot = row == fFocusedIndex || (row == fItemIndex && hasFocus());
    DrawProjectTile(painter, project, rect, ptlNone, hot ? bsHot : bsNormal, background);

    if (row != fPlayButtonIndex)
        return;
    // Drawn after the tile so that it covers the icon. The picture size is fixed, so it is centred
    // in the row: a 40-high row leaves (40 - 32) / 2 = 4 above it.
    const QRect button(rect.left() + S(16), rect.top() + (rect.height() - ButtonSize) / 2,
                       ButtonSize, ButtonSize);
    painter.fillRect(button, ToQColor(project.GetColor()));
    painter.setFont(FaceFont(QStringLiteral("FontAwesome"), 10));
    // White on the project's colour unless that colour is too light to carry it.
    painter.setPen(ToQColor(ReadableTextColor(clWhite, project.GetColor(), 3.0)));
    painter.drawText(button, Qt::AlignCenter | Qt::TextSingleLine,
                     QString(QChar(project.GetActive() ? PauseGlyph : PlayGlyph)));
}

void THourvaneListBox::PaintHeaderRow(QPainter& painter, int row, const QRect& rect)
{
    const THourvaneListBoxHeader& header = *RowHeader(row);
    painter.fillRect(rect,
                     ToQColor(row == fFocusedIndex ? ChangeLuminance(ListColor, -25) : ListColor));
    QFont font = FaceFont(QString::fromLatin1(LightFontFaceNames[fRoot.FontType()]), 18);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font);
    QString caption = header.Caption;
    // Only the first row carries the note, so a filtered list says so once, however many headers
    // it has.
    if (row == 0 && !fFilter.IsEmpty())
        caption += QStringLiteral(" - (Filtered)");
    const int x = rect.left() + S(15);
    // Centres the text line: for a row at 80, 40 high, with a 24-high font, (80 + 80 + 40 - 24) /
    // 2 = 88, which leaves 8 on either side. drawText with a point takes the baseline, hence the
    // ascent added below.
    const int y = (rect.top() + rect.top() + rect.height() - metrics.height()) / 2;
    const QString shown = metrics.elidedText(caption, Qt::ElideRight, rect.width() - x - S(8));
    painter.drawText(QPoint(x, y + metrics.ascent()), shown);

    const int l = rect.left();
    const int t = rect.top();
    QPolygon triangle;
    // Open draws a triangle with its right angle at the lower right; closed draws one that points
    // right at the caption.
    if (header.Open)
        triangle << QPoint(l + S(4), t + S(25)) << QPoint(l + S(9), t + S(25))
                 << QPoint(l + S(9), t + S(20));
    else
        triangle << QPoint(l + S(6), t + S(25)) << QPoint(l + S(10), t + S(21))
                 << QPoint(l + S(6), t + S(17));
    // The saved state keeps the antialiasing, pen and brush of the triangle from reaching the rows
    // painted next with the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(ToQColor(TriangleColor));
    painter.setBrush(ToQColor(TriangleColor));
    painter.drawPolygon(triangle);
    painter.restore();
}
