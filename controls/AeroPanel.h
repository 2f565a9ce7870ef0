#pragma once

#include "controls/AeroPaint.h"

#include <QImage>
#include <QMargins>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class TImageList;

class TAeroButton;
class TAeroPanel;

using TAeroPanelPaintEvent = std::function<void(TAeroPanel* sender, QPainter& canvas)>;
using TAeroPanelImageClickEvent = std::function<void(TAeroPanel* sender, int image)>;
using TAeroNotifyEvent = std::function<void(QObject* sender)>;

// The flow layout's directions, as the old toolkit named them.
enum TFlowStyle : uint8_t
{
    fsLeftRightTopBottom,
    fsRightLeftTopBottom,
    fsLeftRightBottomTop,
    fsRightLeftBottomTop,
    fsTopBottomLeftRight,
    fsBottomTopLeftRight,
    fsTopBottomRightLeft,
    fsBottomTopRightLeft
};

// A control's margins as the old toolkit kept them: the flow layout and a panel's AutoSize keep
// them around a child only while its AlignWithMargins is set. Unset margins are 3 on every side.
QMargins ControlMargins(const QWidget* control);
void SetControlMargins(QWidget* control, const QMargins& value);
bool AlignWithMargins(const QWidget* control);
void SetAlignWithMargins(QWidget* control, bool value);

// The font colour that means "the control's contrast colour": the window-text system colour.
constexpr TColor clWindowText = 0xFF000008;

// A panel painted from its own off-screen image: a background style, a one-pixel frame, up to
// four images, a caption, a progress fill and, on request, a flow layout of its children.
// Main thread only.
class TAeroPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TAeroPanel(QWidget* parent = nullptr);
    ~TAeroPanel() override;

    TAeroStyle AeroStyle() const { return fAeroStyle; }
    void SetAeroStyle(TAeroStyle value);
    TAeroDirection AeroDirection() const { return fAeroDirection; }
    void SetAeroDirection(TAeroDirection value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    // clWindowText paints the caption in the contrast colour of Color.
    TColor FontColor() const { return fFontColor; }
    void SetFontColor(TColor value);
    TDrawEdges DrawEdges() const { return fDrawEdges; }
    void SetDrawEdges(TDrawEdges value);
    const TImageList* Images(int slot) const { return fImages[static_cast<size_t>(slot)]; }
    void SetImages(int slot, const TImageList* value);
    int ImageIndex(int slot) const { return fImageIndex[static_cast<size_t>(slot)]; }
    void SetImageIndex(int slot, int value);
    QRect ImageRect(int slot) const { return fImageRects[static_cast<size_t>(slot)]; }
    int ImageTop() const { return fImageTop; }
    void SetImageTop(int value) { fImageTop = value; }
    int ImageLeft() const { return fImageLeft; }
    void SetImageLeft(int value) { fImageLeft = value; }
    int BorderColorOffset() const { return fBorderColorOffset; }
    void SetBorderColorOffset(int value) { fBorderColorOffset = value; }
    int ProgressColorOffset() const { return fProgressColorOffset; }
    void SetProgressColorOffset(int value) { fProgressColorOffset = value; }
    const QString& Caption() const { return fCaption; }
    void SetCaption(const QString& value);
    int Progress() const { return fProgress; }
    void SetProgress(int value);
    bool CloseButton() const { return fCloseButton; }
    void SetCloseButton(bool value) { fCloseButton = value; }
    bool UseFlowPanel() const { return fUseFlowPanel; }
    void SetUseFlowPanel(bool value);
    bool AutoSizeHeight() const { return fAutoSizeHeight; }
    void SetAutoSizeHeight(bool value) { fAutoSizeHeight = value; }
    TFlowStyle FlowStyle() const { return fFlowStyle; }
    void SetFlowStyle(TFlowStyle value) { fFlowStyle = value; }
    bool AutoWrap() const { return fAutoWrap; }
    void SetAutoWrap(bool value) { fAutoWrap = value; }
    // Fit the panel to its visible children (margins included) whenever they are laid out while
    // the panel shows; a flow keeps wrapping at the size the caller gave the panel.
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool value);
    int BorderWidth() const { return fBorderWidth; }
    void SetBorderWidth(int value);
    Qt::Alignment Alignment() const { return fAlignment; }
    void SetAlignment(Qt::Alignment value);
    int CaptionRight() const { return fCaptionRight; }

    const QImage& DoubleBuffer() const { return fDoubleBuffer; }
    bool RequiresUpdate() const { return fRequiresUpdate; }
    void SetRequiresUpdate(bool value) { fRequiresUpdate = value; }

    TAeroPanelPaintEvent OnPaint;
    TAeroPanelImageClickEvent OnImageClick;

    // Redraws the off-screen image with Color as background.
    void DoDraw();
    virtual void DoDraw(TColor aColor);
    // Redraws and repaints at once.
    void FullRefresh();
    void ComputeCaptionRight();
    // Lays the children out as a flow when UseFlowPanel is set, then fits an AutoSize panel.
    void AlignControls();

protected:
    virtual void DoImageClick(int image);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The image row's start (steps shared by painting and ComputeCaptionRight).
    int ImageRowStart(bool forMeasure) const;
    bool SlotUsed(int slot) const;
    QFont CaptionFont() const;
    void RedrawNestedButtons(QWidget* container);
    void FlowChildren(const QRect& client);
    void AdjustSize(const QRect& client);
    // Resizes the panel itself; such sizes never become the caller's size.
    void ResizeSelf(const QSize& size);

    TAeroStyle fAeroStyle = asGlass;
    TAeroDirection fAeroDirection = adTopBottom;
    QImage fDoubleBuffer;
    bool fRequiresUpdate = true;
    TDrawEdges fDrawEdges = AllDrawEdges;
    std::array<const TImageList*, 4> fImages{};
    std::array<int, 4> fImageIndex{-1, -1, -1, -1};
    std::array<QRect, 4> fImageRects{};
    int fImageTop = -1;
    QString fCaption;
    int fImageLeft = -1;
    int fBorderColorOffset = -25;
    int fProgress = 0;
    int fProgressColorOffset = 25;
    bool fCloseButton = false;
    bool fUseFlowPanel = false;
    bool fAutoSizeHeight = false;
    TFlowStyle fFlowStyle = fsLeftRightTopBottom;
    bool fAutoWrap = false;
    int fCaptionRight = 0;
    TColor fColor = 0xFF00000F; // clBtnFace
    TColor fFontColor = clWindowText;
    int fBorderWidth = 0;
    Qt::Alignment fAlignment = Qt::AlignHCenter;
    bool fAligning = false;
    bool fAutoSize = false;
    // The size the caller last gave the panel, and the size the panel last gave itself.
    QSize fExplicitSize;
    QSize fOwnSize;
};

enum TAeroButtonState : uint8_t
{
    bsNormal,
    bsHot,
    bsPressed,
    bsDisabled
};

enum TAeroButtonStyle : uint8_t
{
    bsButton,
    bsSeparator,
    bsCheveron
};

// A button painted from its own off-screen image in the panel styles: four states, three kinds
// (button, separator, chevron), an image, an optional drop-down menu and sub-folder arrow
// zone, and the background of the nearest TAeroPanel behind it on request. Main thread only.
class TAeroButton : public QWidget
{
    Q_OBJECT

public:
    explicit TAeroButton(QWidget* parent = nullptr);
    ~TAeroButton() override;

    TAeroButtonState State() const { return fState; }
    TAeroButtonStyle Style() const { return fStyle; }
    void SetStyle(TAeroButtonStyle value);
    TAeroStyle AeroStyle() const { return fAeroStyle; }
    void SetAeroStyle(TAeroStyle value);
    TAeroDirection AeroDirection() const { return fAeroDirection; }
    void SetAeroDirection(TAeroDirection value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    TColor FontColor() const { return fFontColor; }
    void SetFontColor(TColor value);
    const QString& Caption() const { return fCaption; }
    void SetCaption(const QString& value);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int value);
    const TImageList* Images() const { return fImages; }
    void SetImages(const TImageList* value);
    // A picture used when there is no image list; not owned.
    const QImage* Icon() const { return fIcon; }
    void SetIcon(const QImage* value);
    bool HasSubFolderArrow() const { return fHasSubFolderArrow; }
    void SetHasSubFolderArrow(bool value);
    bool DrawEdges() const { return fDrawEdges; }
    void SetDrawEdges(bool value);
    TDrawEdges DrawEdgesType() const { return fDrawEdgesType; }
    void SetDrawEdgesType(TDrawEdges value);
    bool UseParent() const { return fUseParent; }
    void SetUseParent(bool value);
    TDrawEdge CheveronDirection() const { return fCheveronDirection; }
    void SetCheveronDirection(TDrawEdge value);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool value);
    bool Flat() const { return fFlat; }
    void SetFlat(bool value);
    QMenu* DropDownMenu() const { return fDropDownMenu; }
    void SetDropDownMenu(QMenu* value);
    bool Down() const { return fDown; }
    // Callers refresh: the image is not marked for redraw.
    void SetDown(bool value);
    bool DisabledGray() const { return fDisabledGray; }
    void SetDisabledGray(bool value);
    bool TextShadow() const { return fTextShadow; }
    void SetTextShadow(bool value);
    int LumaOffsetPressed() const { return fLumaOffsetPressed; }
    void SetLumaOffsetPressed(int value) { fLumaOffsetPressed = value; }
    int LumaOffsetHot() const { return fLumaOffsetHot; }
    void SetLumaOffsetHot(int value) { fLumaOffsetHot = value; }

    const QImage& DoubleBuffer() const { return fDoubleBuffer; }
    bool RequiresUpdate() const { return fRequiresUpdate; }
    void SetRequiresUpdate(bool value) { fRequiresUpdate = value; }

    TAeroNotifyEvent OnClick;
    TAeroNotifyEvent OnButtonClick;

    virtual void DoDraw();
    void FullRefresh();
    // (width, height) the content needs; (-1, -1) without caption and image list.
    QPoint GetDesiredSize() const;
    void UpdateAutoSize();
    // Draws the button's image with its top-left corner at (x, y); -1 picks the default place.
    virtual void DrawImage(QPainter& canvas, int x, int y);

    // Where the drop-down menu opens for a button whose bottom-left and top-left corners lie at
    // these screen points, on a monitor of the given geometry.
    static QPoint MenuPopupPoint(const QPoint& bottomLeft, const QPoint& topLeft,
                                 const QRect& monitor);
    // The geometry of the monitor at a screen point.
    static QRect ScreenGeometryAt(const QPoint& point);
    // Where this button's menu looks for the monitor; empty: ScreenGeometryAt. Tests put
    // another screen in.
    std::function<QRect(const QPoint&)> ScreenGeometry;

protected:
    // Called after the background; clearing drawDefault leaves out the default content.
    virtual void DrawCustomContent(QPainter& canvas, bool& drawDefault);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont TextFont() const;
    TAeroPanel* ParentPanel() const;
    void MarkForRedraw();

    QImage fDoubleBuffer;
    bool fRequiresUpdate = true;
    TAeroStyle fAeroStyle = asGlass;
    TAeroDirection fAeroDirection = adTopBottom;
    int fImageIndex = 0;
    QString fCaption;
    TAeroButtonState fState = bsNormal;
    TAeroButtonStyle fStyle = bsButton;
    bool fHasSubFolderArrow = false;
    const QImage* fIcon = nullptr;
    bool fDrawEdges = false;
    const TImageList* fImages = nullptr;
    bool fUseParent = false;
    TDrawEdge fCheveronDirection = deLeft;
    bool fAutoSize = false;
    bool fFlat = false;
    QPointer<QMenu> fDropDownMenu;
    TDrawEdges fDrawEdgesType = AllDrawEdges;
    bool fDown = false;
    bool fDisabledGray = false;
    bool fTextShadow = false;
    int fLumaOffsetPressed = -50;
    int fLumaOffsetHot = -25;
    TColor fColor = 0xFF00000F; // clBtnFace
    TColor fFontColor = clWindowText;
};
