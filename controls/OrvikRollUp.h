#pragma once

#include "controls/AeroPanel.h"

#include <QPointer>
#include <QSizePolicy>
#include <vector>

class QTimer;

// The header of a collapsible section. It sits in the section's container (its parent) with
// the section's controls; opening grows the container to show them all, closing shrinks it to
// the header and CollapseMargin. Image slot 0 shows the open or close symbol and a click on any
// image toggles. Two headers may be paired: opening one closes the other, and the open one's
// container fills the free space.
//
// A container's alignment is its vertical size policy: Fixed stands for a container placed by
// its own height (it can close), anything else for one that fills the free space (closing it
// resizes nothing). The open state is read from the container's height every time.
class TOrvikRollUp : public TAeroPanel
{
    Q_OBJECT

public:
    explicit TOrvikRollUp(QWidget* parent = nullptr);
    ~TOrvikRollUp() override;

    bool IsOpen() const;
    void SetIsOpen(bool value);
    // The state Loaded applies, and the state reported while the header has no container.
    bool DefaultIsOpen() const { return fIsOpen; }
    void SetDefaultIsOpen(bool value) { fIsOpen = value; }
    int CloseImageIndex() const { return fCloseImageIndex; }
    void SetCloseImageIndex(int value) { fCloseImageIndex = value; }
    int OpenImageIndex() const { return fOpenImageIndex; }
    void SetOpenImageIndex(int value) { fOpenImageIndex = value; }
    bool Animate() const { return fAnimate; }
    void SetAnimate(bool value) { fAnimate = value; }
    bool RollUpEnabled() const { return fRollUpEnabled; }
    void SetRollUpEnabled(bool value) { fRollUpEnabled = value; }
    int CollapseMargin() const { return fCollapseMargin; }
    void SetCollapseMargin(int value) { fCollapseMargin = value; }
    TOrvikRollUp* ExchangePanel() const { return fExchangePanel; }
    void SetExchangePanel(TOrvikRollUp* value);

    // An animated open or close is under way.
    bool Animating() const;

    // Called once the form has set the header and its container up: remembers the
    // container's alignment and applies DefaultIsOpen.
    void Loaded();
    void FullRepaint();
    using TAeroPanel::DoDraw;
    void DoDraw(TColor aColor) override;

    // The heights an animated open or close passes through from `from` to `to`: every
    // multiple of 10 on the way and `to` itself.
    static std::vector<int> AnimationHeights(int from, int to);

    TAeroNotifyEvent OnOpenChanged;

protected:
    void DoImageClick(int image) override;

private:
    static void SetContainerHeight(QWidget* container, int height);
    static void SetClientAlign(QWidget* container);
    // The partner's way of closing: back to its remembered alignment, header and margin high.
    void Collapse();
    void Exchange(bool open);
    void StartAnimation(int from, int to);
    void AnimationTick();
    void Finish();

    int fCloseImageIndex = 0;
    int fOpenImageIndex = 0;
    bool fAnimate = false;
    bool fIsOpen = false;
    bool fRollUpEnabled = true;
    int fCollapseMargin = 5;
    // A freed partner is no partner.
    QPointer<TOrvikRollUp> fExchangePanel;
    QSizePolicy::Policy fOldAlign = QSizePolicy::Fixed;

    QTimer* fAnimation;
    std::vector<int> fSteps;
    size_t fNextStep = 0;
    int fTarget = 0;
};
