/*
 * Opens and closes a section by changing the height of the header's parent widget, its container.
 * SetIsOpen chooses the way: without a container it only stores the state, with a partner it goes
 * through Exchange, otherwise it works out a target height and sets it at once or lets the timer
 * walk there. Finish then repaints and reports the change. Drawing and clicks ask IsOpen, which
 * measures the container, so they follow its height even in mid-animation. Loaded should run
 * first, as Collapse restores the alignment it remembers.
 */
#include "controls/OrvikRollUp.h"

#include "controls/KitThread.h"

#include <QTimer>
#include <algorithm>

namespace {

// The pause before each step of an animated open or close.
constexpr int StepInterval = 5;

} // namespace

TOrvikRollUp::TOrvikRollUp(QWidget* parent) : TAeroPanel(parent), fAnimation(new QTimer(this))
{
    fAnimation->setInterval(StepInterval);
    connect(fAnimation, &QTimer::timeout, this, [this] { AnimationTick(); });
}

TOrvikRollUp::~TOrvikRollUp() = default;

// With a header 25 high and a margin of 5, a container of 30 is closed and one of 31 is open.
bool TOrvikRollUp::IsOpen() const
{
    const QWidget* container = parentWidget();
    if (!container)
        return fIsOpen;
    return height() + fCollapseMargin < container->height();
}

bool TOrvikRollUp::Animating() const
{
    return fAnimation->isActive();
}

void TOrvikRollUp::SetExchangePanel(TOrvikRollUp* value)
{
    if (value == fExchangePanel)
        return;
    // The other side is unlinked first, while fExchangePanel still leads to it.
    if (!value && fExchangePanel)
        fExchangePanel->fExchangePanel = nullptr;
    if (value)
        value->fExchangePanel = this;
    fExchangePanel = value;
}

void TOrvikRollUp::Loaded()
{
    // Remembered before the state is applied: Exchange may set the container to Expanding, and
    // Collapse would then restore that instead of the original policy.
    if (const QWidget* container = parentWidget())
        fOldAlign = container->sizePolicy().verticalPolicy();
    SetIsOpen(fIsOpen);
}

// From 23 to 45 gives 30, 40, 45; from 30 down to 5 gives 30, 20, 10, 5. Equal ends give that one
// height, so the list is never empty.
std::vector<int> TOrvikRollUp::AnimationHeights(int from, int to)
{
    std::vector<int> heights;
    const int step = from <= to ? 1 : -1;
    for (int h = from;; h += step) {
        if (h % 10 == 0 || h == to)
            heights.push_back(h);
        if (h == to)
            break;
    }
    return heights;
}

void TOrvikRollUp::SetContainerHeight(QWidget* container, int height)
{
    // A container placed by its own height keeps it inside a layout only as a fixed height.
    if (container->sizePolicy().verticalPolicy() == QSizePolicy::Fixed)
        container->setFixedHeight(height);
    else
        container->resize(container->width(), height);
}

// The limits go first: an earlier setFixedHeight left minimum and maximum equal, and the container
// could not grow whatever its policy.
void TOrvikRollUp::SetClientAlign(QWidget* container)
{
    container->setMinimumHeight(0);
    container->setMaximumHeight(QWIDGETSIZE_MAX);
    QSizePolicy policy = container->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Expanding);
    container->setSizePolicy(policy);
}

void TOrvikRollUp::SetIsOpen(bool value)
{
    AssertKitThread();
    // A new toggle takes over from a running one where it stands.
    fAnimation->stop();
    fSteps.clear();
    QWidget* container = parentWidget();
    if (!container) {
        fIsOpen = value;
        Finish();
        return;
    }
    if (fExchangePanel) {
        Exchange(value);
        return;
    }
    const int h = container->height();
    int target;
    if (value) {
        int extent = 0;
        // The header is a child too and counts. isHidden() rather than isVisible() lets this work
        // before the form is shown, when no child is visible yet.
        for (const QObject* object : container->children()) {
            const auto* child = qobject_cast<const QWidget*>(object);
            if (child && !child->isHidden() && !child->isWindow())
                extent = std::max(extent, child->geometry().top() + child->height());
        }
        // A lowest child edge at 120 gives a container of 123.
        target = extent + 3;
        // Only growth is animated; a container already taller than its contents is cut to the
        // target at once.
        if (fAnimate && h <= target) {
            StartAnimation(h, target);
            return;
        }
    } else {
        // A container that fills the free space is not resized, but the change is still reported.
        if (container->sizePolicy().verticalPolicy() != QSizePolicy::Fixed) {
            Finish();
            return;
        }
        target = height() + fCollapseMargin;
        if (fAnimate && h >= target) {
            StartAnimation(h, target);
            return;
        }
    }
    fTarget = target;
    SetContainerHeight(container, target);
    Finish();
}

void TOrvikRollUp::StartAnimation(int from, int to)
{
    fSteps = AnimationHeights(from, to);
    fNextStep = 0;
    fTarget = to;
    fAnimation->start();
}

void TOrvikRollUp::AnimationTick()
{
    QWidget* container = parentWidget();
    // The container may have gone between two ticks.
    if (!container || fNextStep >= fSteps.size()) {
        fAnimation->stop();
        return;
    }
    SetContainerHeight(container, fSteps[fNextStep++]);
    if (fNextStep < fSteps.size())
        return;
    // Stopped before Finish, so that a handler sees Animating() false and a toggle it starts keeps
    // its timer running.
    fAnimation->stop();
    fSteps.clear();
    SetContainerHeight(container, fTarget);
    Finish();
}

// The event comes last, and the callers touch no member after it, since a handler may free the
// header.
void TOrvikRollUp::Finish()
{
    FullRepaint();
    if (OnOpenChanged)
        OnOpenChanged(this);
}

// The policy is restored before the height, because SetContainerHeight chooses between a fixed
// height and a plain resize by it. No event is raised here; Exchange does that for both headers.
void TOrvikRollUp::Collapse()
{
    fAnimation->stop();
    if (QWidget* container = parentWidget()) {
        QSizePolicy policy = container->sizePolicy();
        policy.setVerticalPolicy(fOldAlign);
        container->setSizePolicy(policy);
        SetContainerHeight(container, height() + fCollapseMargin);
    }
    FullRepaint();
}

void TOrvikRollUp::Exchange(bool open)
{
    // Events may free either header: hold both weakly.
    QPointer<TOrvikRollUp> self(this);
    QPointer<TOrvikRollUp> partner = fExchangePanel;
    TOrvikRollUp* opened = open ? this : partner.data();
    TOrvikRollUp* closed = open ? partner.data() : this;
    closed->Collapse();
    if (QWidget* container = opened->parentWidget())
        SetClientAlign(container);
    opened->FullRepaint();
    // Both headers have their final layout before the first event. The handler may free this
    // header or its partner, hence the second check below.
    if (self && OnOpenChanged)
        OnOpenChanged(this);
    if (self && partner && partner->OnOpenChanged)
        partner->OnOpenChanged(this);
}

void TOrvikRollUp::DoDraw(TColor aColor)
{
    // Chosen afresh at each draw: an open section shows the close symbol, a closed one the open
    // symbol.
    SetImageIndex(0, IsOpen() ? fCloseImageIndex : fOpenImageIndex);
    TAeroPanel::DoDraw(aColor);
}

void TOrvikRollUp::FullRepaint()
{
    DoDraw(Color());
    repaint();
}

void TOrvikRollUp::DoImageClick(int image)
{
    // The base class's click handling may free the header, so the weak pointer is tested before
    // any member is read. A click during an opening animation finds the container already taller
    // than closed and so closes it.
    QPointer<TOrvikRollUp> self(this);
    TAeroPanel::DoImageClick(image);
    if (self && fRollUpEnabled)
        SetIsOpen(!IsOpen());
}
