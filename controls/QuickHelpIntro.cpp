#include "controls/QuickHelpIntro.h"

#include "core/storage/TreeFiler.h"
#include "grid/FloatGrid.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace {

TQuickHelpIntro* gIntroTour = nullptr;

// How often a step waiting for a modal box to close looks again, in ms.
constexpr int ModalBoxRecheck = 250;

void FreeIntroTour()
{
    delete gIntroTour;
    gIntroTour = nullptr;
}

// A control shows when it and every parent up to its window are visible.
bool ControlShowing(const QWidget* control)
{
    return control && control->isVisible() && !control->window()->isMinimized();
}

// A window of ours that stays on top of the others (the tray popup) covers the point: a step
// pointing there would point at the popup, not at the control under it.
bool CoveredByAnotherWindow(const QWidget* control, const QPoint& screenPoint)
{
    const QWidget* own = control->window();
    if (own->windowFlags() & Qt::WindowStaysOnTopHint)
        return false;
    for (const QWidget* top : QApplication::topLevelWidgets()) {
        if (top == own || !top->isVisible() || top->isMinimized() ||
            !(top->windowFlags() & Qt::WindowStaysOnTopHint) || top->windowType() == Qt::ToolTip ||
            top->inherits("TQuickHelpBalloonWindowEx"))
            continue;
        if (top->frameGeometry().contains(screenPoint))
            return true;
    }
    return false;
}

// A title is a node name in the data file; one that cannot be a name is never stored.
bool StorableTitle(const QString& title)
{
    return !title.isEmpty() && !title.contains(QLatin1Char('\r')) &&
           !title.contains(QLatin1Char('\n')) && !title.contains(QChar(u'\0'));
}

} // namespace

TQuickHelpIntro& IntroTour()
{
    AssertKitThread();
    if (!gIntroTour) {
        gIntroTour = new TQuickHelpIntro();
        qAddPostRoutine(FreeIntroTour);
    }
    return *gIntroTour;
}

void InitQuickHelpIntro()
{
    IntroTour();
}

// ---------------------------------------------------------------------------------------------
// Steps

TQuickHelpIntroItem::TQuickHelpIntroItem(const QString& group, const QString& title,
                                         const QString& text, TJvBalloonPosition stemLocation)
    : Title(title), Text(text), Group(group), StemLocation(stemLocation)
{
}

void TQuickHelpIntroItem::Activate()
{
    Status = qsActivated;
}

void TQuickHelpIntroItem::ShowBalloon(QWidget* anchorWindow, const QPoint& screenPoint)
{
    if (!fOwner)
        return;
    auto* balloon = new TQuickHelpBalloonHint(fOwner);
    fOwner->fBalloon = balloon;
    fOwner->WireBalloon(balloon, this);
    balloon->Images = fOwner->Images;
    balloon->DefaultImageIndex = fOwner->DefaultImageIndex;
    balloon->Links = QStringList{QStringLiteral("<< Prev"), QStringLiteral("Next >>")} + Links;
    balloon->Options = boShowCloseBtn | boCustomAnimation;
    balloon->CustomAnimationStyle = atBlend;
    balloon->CustomAnimationTime = 250;
    balloon->DefaultBalloonPosition = StemLocation;
    const QPoint at = anchorWindow ? anchorWindow->mapFromGlobal(screenPoint) : screenPoint;
    balloon->ActivateHintPos(anchorWindow, at, Title, Text, -1, ikCustom,
                             fOwner->DefaultImageIndex);
}

TQuickHelpIntroControlItem::TQuickHelpIntroControlItem(const QString& group, const QString& title,
                                                       const QString& text, QWidget* control,
                                                       TJvBalloonPosition stemLocation, int offsetX,
                                                       int offsetY)
    : TQuickHelpIntroItem(group, title, text, stemLocation), Control(control), OffsetX(offsetX),
      OffsetY(offsetY)
{
    if (!control)
        return;
    if (control->toolTip().isEmpty())
        control->setToolTip(QStringLiteral("%1~%2").arg(text, title));
    control->setProperty("ShowHint", true);
}

std::unique_ptr<TQuickHelpIntroControlItem>
TQuickHelpIntroControlItem::CreateHint(const QString& group, const QString& hint, QWidget* control,
                                       TJvBalloonPosition stemLocation, int offsetX, int offsetY)
{
    const TBalloonText parts = ParseBalloonText(hint);
    if (control)
        control->setToolTip(hint);
    return std::make_unique<TQuickHelpIntroControlItem>(group, parts.Header, parts.Msg, control,
                                                        stemLocation, offsetX, offsetY);
}

QPoint TQuickHelpIntroControlItem::ScreenPoint() const
{
    if (!Control)
        return QPoint();
    const int x =
        OffsetX == 0 ? Control->width() / 2 : (OffsetX < 0 ? Control->width() + OffsetX : OffsetX);
    const int y = OffsetY == 0 ? Control->height() / 2
                               : (OffsetY < 0 ? Control->height() + OffsetY : OffsetY);
    return Control->mapToGlobal(QPoint(x, y));
}

void TQuickHelpIntroControlItem::Activate()
{
    if (!ControlShowing(Control))
        return;
    const QPoint point = ScreenPoint();
    if (CoveredByAnotherWindow(Control, point))
        return;
    TQuickHelpIntroItem::Activate();
    ShowBalloon(Control->window(), point);
}

TQuickHelpIntroFloatGridItem::TQuickHelpIntroFloatGridItem(
    const QString& group, const QString& title, const QString& text, TFloatGrid* floatGrid,
    const QString& valueName, TJvBalloonPosition stemLocation)
    : TQuickHelpIntroItem(group, title, text, stemLocation), FloatGrid(floatGrid),
      ValueName(valueName)
{
}

QWidget* TQuickHelpIntroFloatGridItem::Target() const
{
    return FloatGrid;
}

void TQuickHelpIntroFloatGridItem::Activate()
{
    if (!ControlShowing(FloatGrid))
        return;
    TQuickHelpIntroItem::Activate();
    // A name the grid does not know is a slip of the screen that registered the step: the
    // step counts as shown and the tour goes on.
    const int index = FloatGrid->GetSafeValueIndex(ValueName);
    if (index < 0) {
        qWarning("Intro tour: the grid has no value name \"%s\"", qUtf8Printable(ValueName));
        return;
    }
    const int col = FloatGrid->FormatType() == ftColumn ? index : 0;
    const int row = FloatGrid->FormatType() == ftColumn ? 0 : index;
    // A column out of view (scrolled away, or the grid too narrow) waits for a later turn: a
    // balloon at the grid's corner would point at whatever lies there.
    const QRect cell = FloatGrid->CellScreenRect(col, row);
    const QWidget* view = FloatGrid->viewport();
    const QPoint point = cell.center();
    if (cell.isEmpty() || !view->rect().contains(view->mapFromGlobal(point)) ||
        CoveredByAnotherWindow(FloatGrid, point)) {
        Status = qsNone;
        return;
    }
    ShowBalloon(FloatGrid->window(), point);
}

// ---------------------------------------------------------------------------------------------
// The tour

TQuickHelpIntro::TQuickHelpIntro() : fTimer(new QTimer(this))
{
    AssertKitThread();
    fTimer->setSingleShot(true);
    connect(fTimer, &QTimer::timeout, this, [this] { TimerTick(); });
}

TQuickHelpIntro::~TQuickHelpIntro()
{
    fTimer->stop();
    // The balloons are children; their destructors fire no events, so none reaches a step
    // that is already gone.
    const auto balloons = findChildren<TQuickHelpBalloonHint*>(Qt::FindDirectChildrenOnly);
    for (TQuickHelpBalloonHint* balloon : balloons)
        delete balloon;
}

TQuickHelpIntroItem* TQuickHelpIntro::Add(std::unique_ptr<TQuickHelpIntroItem> item)
{
    item->fOwner = this;
    fItems.push_back(std::move(item));
    return fItems.back().get();
}

bool TQuickHelpIntro::IsGroupHandled(const QString& group) const
{
    return fHandledGroups.contains(group, Qt::CaseInsensitive);
}

void TQuickHelpIntro::AddHandledGroup(const QString& group)
{
    if (!IsGroupHandled(group))
        fHandledGroups.append(group);
}

void TQuickHelpIntro::Execute(const QString& group, int delay)
{
    if (!Enabled || IsGroupHandled(group))
        return;
    fActiveGroup = group;
    if (fBalloon) {
        // Its close handler frees it.
        fBalloon->CancelHint();
        return;
    }
    auto start = [this, delay](TQuickHelpIntroItem* item) {
        fActivateItem = item;
        // A timer of 0 ms never fires, as the tour's timer always behaved.
        if (delay > 0)
            fTimer->start(delay);
    };
    if (fActivatePrevious) {
        fActivatePrevious = false;
        for (auto it = fItems.rbegin(); it != fItems.rend(); ++it) {
            if ((*it)->Group == group && (*it)->Status == qsActivated) {
                start(it->get());
                return;
            }
        }
    }
    for (const auto& item : fItems) {
        if (item->Group == group && item->Status == qsNone) {
            start(item.get());
            return;
        }
    }
    AddHandledGroup(group);
}

void TQuickHelpIntro::TimerTick()
{
    fTimer->stop();
    TQuickHelpIntroItem* item = fActivateItem;
    // A balloon shown now would float over the modal box (a save box, a question) the user is
    // working in: the step waits for the box to close, looking again a few times a second.
    if (item && BlockedByModalBox(item->Target())) {
        fTimer->start(ModalBoxRecheck);
        return;
    }
    fActivateItem = nullptr;
    if (item)
        item->Activate();
}

void TQuickHelpIntro::WireBalloon(TQuickHelpBalloonHint* balloon, TQuickHelpIntroItem* item)
{
    balloon->OnCloseBtnClick = [this, item](TQuickHelpBalloonHint*, bool& canClose) {
        if (item->Status == qsNone)
            item->Status = qsActivated;
        AddHandledGroup(item->Group);
        fActiveGroup.clear();
        canClose = true;
    };
    balloon->OnBalloonClick = [item](TQuickHelpBalloonHint* sender) {
        if (item->Status == qsNone)
            item->Status = qsActivated;
        sender->CancelHint();
    };
    balloon->OnHintTimeOut = [item](TQuickHelpBalloonHint*) {
        if (item->Status == qsNone)
            item->Status = qsActivated;
    };
    balloon->OnHintBtnClick = [this, item](TQuickHelpBalloonHint* sender, int linkIndex,
                                           bool& closeHint) {
        if (linkIndex == 0 || linkIndex == 1) {
            item->Status = linkIndex == 0 ? qsNone : qsActivated;
            fActivatePrevious = linkIndex == 0;
            if (fBalloon == sender)
                fBalloon = nullptr;
            Execute(fActiveGroup, 100);
        }
        if (item->OnHintQuery)
            item->OnHintQuery(item, linkIndex - 2, closeHint);
    };
    // Every balloon of the tour goes once it has closed, also one the links let go of.
    balloon->OnClose = [this](TQuickHelpBalloonHint* sender) {
        sender->OnCloseBtnClick = nullptr;
        sender->OnClose = nullptr;
        if (fBalloon == sender)
            fBalloon = nullptr;
        sender->deleteLater();
    };
}

void TQuickHelpIntro::CancelHints()
{
    fTimer->stop();
    fActivateItem = nullptr;
    TQuickHelpBalloonHint* balloon = fBalloon;
    if (!balloon)
        return;
    balloon->OnCloseBtnClick = nullptr;
    balloon->OnClose = nullptr;
    fBalloon = nullptr;
    balloon->CancelHint();
    balloon->deleteLater();
}

void TQuickHelpIntro::Reset()
{
    for (const auto& item : fItems)
        item->Status = qsNone;
    fHandledGroups.clear();
    Enabled = true;
}

void TQuickHelpIntro::ReadFromFiler(TTreeFilerNode& filer)
{
    // A load (a backup put back, say) never brings back what this run has shown or turned
    // off: the file can only add seen steps.
    Enabled = filer.ReadBool(QStringLiteral("Enabled"), Enabled) && Enabled;
    TTreeFilerNode* handled = filer.GetNodeByName(QStringLiteral("Handled"));
    for (const auto& item : fItems) {
        if (StorableTitle(item->Title) && handled->ReadBool(item->Title, false))
            item->Status = qsActivated;
    }
}

void TQuickHelpIntro::WriteToFiler(TTreeFilerNode& filer) const
{
    filer.WriteBool(QStringLiteral("Enabled"), Enabled);
    TTreeFilerNode* handled = filer.GetNodeByName(QStringLiteral("Handled"));
    for (const auto& item : fItems) {
        if (item->Status == qsActivated && StorableTitle(item->Title))
            handled->WriteBool(item->Title, true);
    }
}
