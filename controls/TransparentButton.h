#pragma once

#include "platform/Color.h"

#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

class TImageList;

// How the frame of a transparent button is drawn.
enum TFrameStyle : uint8_t
{
    fsRegular,
    fsIndent,
    fsExplorer,
    fsNone,
    fsLight,
    fsDark,
    fsMono
};

// Where the caption goes; the picture takes the opposite side.
enum TTextAlign : uint8_t
{
    ttaTopLeft,
    ttaTop,
    ttaTopRight,
    ttaRight,
    ttaBottomRight,
    ttaBottom,
    ttaBottomLeft,
    ttaLeft,
    ttaCenter
};

// What the hot-track font takes over from the button's font (with hoFollowFont) and what it
// keeps of its own.
enum THotTrackFontOption : uint8_t
{
    hoFollowFont = 0x01,
    hoPreserveCharSet = 0x02,
    hoPreserveColor = 0x04,
    hoPreserveHeight = 0x08,
    hoPreserveName = 0x10,
    hoPreservePitch = 0x20,
    hoPreserveStyle = 0x40
};
using THotTrackFontOptions = uint8_t;

using TButtonNotifyEvent = std::function<void(QObject* sender)>;

// A flat button drawn over its parent: a caption and an optional picture placed by TextAlign
// and Spacing, a frame in one of the classic styles, a hot-track font while the mouse is over
// it, a latched Down state and an optional drop-down menu. Reached by Tab as by a click (an
// owner may narrow its focus policy); Space, Enter and Return do what a click does, and the
// focus the keyboard gave it shows as a dotted frame. Main thread only.
class TTransparentButton : public QWidget
{
    Q_OBJECT

public:
    explicit TTransparentButton(QWidget* parent = nullptr);
    ~TTransparentButton() override;

    const QString& Caption() const { return fCaption; }
    void SetCaption(const QString& value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    // Without Transparent the button fills its background with Color.
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool value);
    TColor FontColor() const { return fFontColor; }
    void SetFontColor(TColor value);
    bool HotTrack() const { return fHotTrack; }
    void SetHotTrack(bool value);
    const QFont& HotTrackFont() const { return fHotTrackFont; }
    void SetHotTrackFont(const QFont& value);
    TColor HotTrackFontColor() const { return fHotTrackFontColor; }
    void SetHotTrackFontColor(TColor value);
    THotTrackFontOptions HotTrackFontOptions() const { return fHotTrackFontOptions; }
    void SetHotTrackFontOptions(THotTrackFontOptions value);
    TFrameStyle FrameStyle() const { return fFrameStyle; }
    void SetFrameStyle(TFrameStyle value);
    TTextAlign TextAlign() const { return fTextAlign; }
    void SetTextAlign(TTextAlign value);
    int Spacing() const { return fSpacing; }
    void SetSpacing(int value);
    // How far the content moves while pressed.
    int Offset() const { return fOffset; }
    void SetOffset(int value);
    bool ShowPressed() const { return fShowPressed; }
    void SetShowPressed(bool value);
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool value);
    bool Down() const { return fDown; }
    void SetDown(bool value);
    const TImageList* Images() const { return fImages; }
    void SetImages(const TImageList* value);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int value);
    QMenu* DropDownMenu() const { return fDropDownMenu; }
    void SetDropDownMenu(QMenu* value);

    // The mouse is over the button.
    bool MouseInControl() const { return fMouseInControl; }
    // The left mouse button went down on it and is still held.
    bool MouseDown() const { return fMouseDown; }
    // The hot-track font as painted: the button's font with what HotTrackFontOptions take over.
    QFont TrackFont() const;
    TColor TrackFontColor() const;

    TButtonNotifyEvent OnClick;

protected:
    // The paint steps, in order: background and frame, then the content (picture and caption).
    virtual void PaintFrame(QPainter& canvas);
    // The frame of FrameStyle alone, without the background.
    void DrawFrameLines(QPainter& canvas);
    virtual void PaintContent(QPainter& canvas);
    // The picture into rect (already placed; the press offset is the step's own business).
    virtual void PaintImage(QPainter& canvas, const QRect& rect);
    // The picture's size for placing it; empty for none.
    virtual QSize GlyphExtent() const;
    virtual bool HasGlyph() const;
    // The colour of the focus frame: the caption's, which reads on the button's face.
    virtual TColor FocusColor() const;
    // The caption into rect by the text rules: TextAlign, Spacing, word wrap, press offset,
    // hot-track font and colour, embossed when disabled.
    void PaintCaption(QPainter& canvas, const QRect& rect);
    // The press offset applies now.
    bool ShowsPressed() const;
    // Rectangle of the picture for a glyph of the given size, by TextAlign and Spacing.
    QRect GlyphRect(QSize glyph) const;

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The drop-down menu under the button; it comes up again when the menu closes.
    void DropDown();

    QString fCaption;
    TColor fColor = 0xFF00000F; // clBtnFace
    bool fTransparent = true;
    TColor fFontColor = 0xFF000008; // clWindowText
    bool fHotTrack = false;
    QFont fHotTrackFont;
    TColor fHotTrackFontColor = 0xFF000008;
    THotTrackFontOptions fHotTrackFontOptions = hoFollowFont | hoPreserveColor;
    TFrameStyle fFrameStyle = fsRegular;
    TTextAlign fTextAlign = ttaCenter;
    int fSpacing = 2;
    int fOffset = 1;
    bool fShowPressed = true;
    bool fWordWrap = false;
    bool fDown = false;
    const TImageList* fImages = nullptr;
    int fImageIndex = 0;
    QPointer<QMenu> fDropDownMenu;
    bool fMouseInControl = false;
    bool fMouseDown = false;
    // The focus came by the keyboard (Tab, a shortcut, a key typed here): it shows. A click's
    // focus does not, as a pressed button shows itself.
    bool fKeyFocus = false;
};
