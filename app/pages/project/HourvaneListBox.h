#pragma once

#include "app/pages/project/ProjectListRows.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class THourvane;
class THourvaneListBox;
class THourvaneProject;

using THourvaneListBoxNotify = std::function<void(THourvaneListBox* sender)>;
using THourvaneListBoxStartStop =
    std::function<void(THourvaneListBox* sender, THourvaneProject* project)>;
using THourvaneListBoxAction = THourvaneListBoxStartStop;
// X, Y in the list's client (viewport) coordinates.
using THourvaneListBoxPopup =
    std::function<void(THourvaneListBox* sender, THourvaneProject* project, int x, int y)>;

// The project list of the main window's navigation column: the root's projects that pass the
// filter, under collapsible group headers ("Projects", one per category or client, "Archived
// projects"). A press on a project's icon starts or stops its timer, the right edge or the
// right button asks for its menu, elsewhere selects it; a press on a header opens or closes it. A
// press takes the keyboard focus, so the selection keys work from the first click; projects are
// dragged to reorder, regroup or archive them.
class THourvaneListBox : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit THourvaneListBox(THourvane& root, QWidget* parent = nullptr);
    ~THourvaneListBox() override;

    // Rebuilds the rows; SelectProject (else the current selection, when it is still listed)
    // becomes the selection, or the first listed project.
    void FillProjects(THourvaneProject* selectProject);
    // Down, Up, Home and End move the selection over the project rows and are consumed
    // (Key := 0) whether or not they moved it; other keys pass.
    void HandleKey(int& key);

    THourvaneProject* Selected() const { return ProjectOf(fSelected); }
    void SetSelected(THourvaneProject* project);
    THourvaneListBoxGrouping Grouping() const { return fGrouping; }
    // Another grouping refills the list once the events at hand are handled.
    void SetGrouping(THourvaneListBoxGrouping grouping);
    THourvaneListBoxFilter& Filter() { return fFilter; }
    const QString& SearchStringEx() const { return fSearchStringEx; }
    void SetSearchStringEx(const QString& value) { fSearchStringEx = value; }
    // The number of project rows.
    int VisibleCount() const;

    QString GetGroupKey(const THourvaneProject& project) const;
    // Writes ClientNumber or Category of a project that is not archived; nothing otherwise.
    void SetGroupKey(THourvaneProject& project, const QString& key) const;
    // Whether a project passes the filter and the keyword search.
    bool MatchFilter(const THourvaneProject& project) const;

    // --- Rows ---
    int Count() const { return static_cast<int>(fRows.size()); }
    QString RowText(int row) const;
    THourvaneListBoxHeader* RowHeader(int row) const;
    THourvaneProject* RowProject(int row) const;
    int RowHeight(int row) const;
    // The selected row (the list's item index); -1 for none.
    int ItemIndex() const { return fItemIndex; }
    void SetItemIndex(int row);
    int TopIndex() const { return fTopIndex; }
    void SetTopIndex(int row);
    // The row's rectangle in viewport coordinates.
    QRect ItemRect(int row) const;
    // The row at a viewport point; -1 outside the rows.
    int ItemAtPos(const QPoint& point) const;
    const std::vector<std::unique_ptr<THourvaneListBoxHeader>>& Headers() const { return fHeaders; }
    // The hover row and the row that shows the start/stop button; -1 for none.
    int FocusedIndex() const { return fFocusedIndex; }
    int ButtonRow() const { return fPlayButtonIndex; }

    // Drops the dragged project at a viewport point (a point below the rows counts as after
    // the last row). A drag moves the project whose row was pressed.
    void DragDrop(THourvaneProject* dragged, const QPoint& point);
    THourvaneProject* DragProject() const { return ProjectOf(fDragProject); }

    // The selection changed: OnChanged, then SelectionChanged for every listener the window
    // connects (the project page, the header, the cloud status line).
    THourvaneListBoxNotify OnChanged;
    THourvaneListBoxNotify OnOrderChanged;
    THourvaneListBoxStartStop OnStartStop;
    THourvaneListBoxAction OnProjectDelete;
    THourvaneListBoxPopup OnPopup;
    // A message for the user; unassigned, it shows in a message box.
    std::function<void(const QString& text)> OnMessage;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The selected project's serial; 0 when none is selected.
    void SelectionChanged(int64_t projectSerial);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Rows, the selection and the dragged project keep serials: a project deleted meanwhile
    // (a nested loop, the cloud) is found gone instead of read after it was freed.
    struct TRow
    {
        QString Text;
        THourvaneListBoxHeader* Header = nullptr;
        int64_t Serial = 0; // 0 for a header row
    };

    THourvaneProject* ProjectOf(int64_t serial) const;

    bool ButtonShownFor(const THourvaneProject& project) const;
    void Click();
    void ChangeSelected(THourvaneProject* project);
    void TellChanged();
    void UpdateScrollRange();
    void PaintProjectRow(QPainter& painter, int row, const QRect& rect);
    void PaintHeaderRow(QPainter& painter, int row, const QRect& rect);
    void UnfocusTick();
    void ShowMessage(const QString& text);
    void AutoScroll(int y);
    void EndDrag();

    THourvane& fRoot;
    int64_t fSelected = 0;
    int fFocusedIndex = -1;
    int fPlayButtonIndex = -1;
    THourvaneListBoxGrouping fGrouping = lbgCategory;
    QTimer fUnfocusTimer;
    // Single shot, 0 ms: one refill for a burst of changes heard from the model.
    QTimer fRefillTimer;
    std::vector<std::unique_ptr<THourvaneListBoxHeader>> fHeaders;
    THourvaneListBoxFilter fFilter;
    int fLineWidth = 0;
    QString fSearchStringEx;
    QString fHint;

    std::vector<TRow> fRows;
    int fItemIndex = -1;
    int fTopIndex = 0;

    int64_t fDragProject = 0;
    // A drop is changing the model: its row and header pointers must stay until it refills.
    bool fDropping = false;
    QPoint fPressPoint;
    bool fDragging = false;
};
