#pragma once

// The guided intro tour: steps registered by the screens under a group, shown one after the
// other as anchored balloons with "<< Prev" and "Next >>". Which steps were seen, and whether
// the tour is on, live in the data file. Main thread only.

#include "controls/QuickHelpBalloon.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TFloatGrid;
class TTreeFilerNode;

enum TQuickHelpIntroItemStatus : uint8_t
{
    qsNone,
    qsActivated
};

class TQuickHelpIntro;

// One step of the tour.
class TQuickHelpIntroItem
{
public:
    // sender: the step; linkIndex counts the step's own links from 0 ("<< Prev" is -2,
    // "Next >>" -1).
    using THintQueryEvent =
        std::function<void(TQuickHelpIntroItem* sender, int linkIndex, bool& closeHint)>;

    TQuickHelpIntroItem(const QString& group, const QString& title, const QString& text,
                        TJvBalloonPosition stemLocation);
    virtual ~TQuickHelpIntroItem() = default;
    TQuickHelpIntroItem(const TQuickHelpIntroItem&) = delete;
    TQuickHelpIntroItem& operator=(const TQuickHelpIntroItem&) = delete;

    QString Title;
    QString Text;
    TQuickHelpIntroItemStatus Status = qsNone;
    QString Group;
    QString WikiURL;
    TJvBalloonPosition StemLocation;
    QStringList Links;
    THintQueryEvent OnHintQuery;

    // Marks the step shown and shows its balloon; the subclasses find the point first.
    virtual void Activate();
    // The control the step points at, or null.
    virtual QWidget* Target() const { return nullptr; }
    // Shows the step's balloon with its stem on a screen point of anchorWindow.
    virtual void ShowBalloon(QWidget* anchorWindow, const QPoint& screenPoint);

protected:
    friend class TQuickHelpIntro;
    TQuickHelpIntro* fOwner = nullptr;
};

// A step pointing at a control.
class TQuickHelpIntroControlItem : public TQuickHelpIntroItem
{
public:
    // The control gets the hint "Text~Title" when it has none yet; its hint shows in any case.
    TQuickHelpIntroControlItem(const QString& group, const QString& title, const QString& text,
                               QWidget* control, TJvBalloonPosition stemLocation, int offsetX = 0,
                               int offsetY = 0);
    // A step built from a hint text ("!text~title"): the control's hint becomes hint.
    static std::unique_ptr<TQuickHelpIntroControlItem>
    CreateHint(const QString& group, const QString& hint, QWidget* control,
               TJvBalloonPosition stemLocation, int offsetX = 0, int offsetY = 0);

    QPointer<QWidget> Control;
    // 0: the middle; negative: counted from the right or bottom edge.
    int OffsetX = 0;
    int OffsetY = 0;

    // The screen point the step points at.
    QPoint ScreenPoint() const;
    void Activate() override;
    QWidget* Target() const override { return Control; }
};

// A step pointing at the cell that heads a value name's column (or row) of a grid.
class TQuickHelpIntroFloatGridItem : public TQuickHelpIntroItem
{
public:
    TQuickHelpIntroFloatGridItem(const QString& group, const QString& title, const QString& text,
                                 TFloatGrid* floatGrid, const QString& valueName,
                                 TJvBalloonPosition stemLocation);

    QPointer<TFloatGrid> FloatGrid;
    QString ValueName;

    void Activate() override;
    QWidget* Target() const override;
};

class TQuickHelpIntro : public QObject
{
    Q_OBJECT

public:
    TQuickHelpIntro();
    ~TQuickHelpIntro() override;

    // Takes a step; steps keep the order in which the screens add them.
    TQuickHelpIntroItem* Add(std::unique_ptr<TQuickHelpIntroItem> item);
    const std::vector<std::unique_ptr<TQuickHelpIntroItem>>& Items() const { return fItems; }

    // Shows the group's next step after delay ms (0: never, as a stopped timer). A step whose
    // window a modal box blocks waits until the box has closed; a balloon on screen hides while
    // a box is up and shows again after it.
    void Execute(const QString& group, int delay);
    // Closes a balloon on screen and drops a step waiting to show (the page it belongs to has
    // gone); the steps' statuses stay, so the group goes on where it stood next time.
    void CancelHints();
    // Every step unshown, no group finished, the tour on.
    void Reset();
    void ReadFromFiler(TTreeFilerNode& filer);
    void WriteToFiler(TTreeFilerNode& filer) const;

    bool Enabled = true;
    const TImageList* Images = nullptr;
    int DefaultImageIndex = -1;

    // State for the screens and tests.
    bool IsGroupHandled(const QString& group) const;
    TQuickHelpIntroItem* PendingItem() const { return fActivateItem; }
    TQuickHelpBalloonHint* Balloon() const { return fBalloon; }
    QTimer* Timer() const { return fTimer; }
    const QString& ActiveGroup() const { return fActiveGroup; }

private:
    friend class TQuickHelpIntroItem;
    void TimerTick();
    void AddHandledGroup(const QString& group);
    void WireBalloon(TQuickHelpBalloonHint* balloon, TQuickHelpIntroItem* item);

    std::vector<std::unique_ptr<TQuickHelpIntroItem>> fItems;
    QStringList fHandledGroups;
    QTimer* fTimer;
    TQuickHelpIntroItem* fActivateItem = nullptr;
    QString fActiveGroup;
    bool fActivatePrevious = false;
    QPointer<TQuickHelpBalloonHint> fBalloon;
};

// The process-wide tour; the kit's initialisation creates it.
TQuickHelpIntro& IntroTour();
void InitQuickHelpIntro();
