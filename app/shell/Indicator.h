#pragma once

#include <QImage>
#include <QWidget>

class QTimer;

// The busy spinner: 16 × 16 pixels of twelve frames over a snapshot of what lies behind it,
// so it needs no transparent redraw of its parent on every frame. Runs while Active.
class TIndicator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int FrameCount = 12;
    static constexpr int Size = 16;

    explicit TIndicator(QWidget* parent = nullptr);

    bool Active() const { return fActive; }
    // Becoming active takes a fresh snapshot of the background first.
    void SetActive(bool value);
    int Speed() const { return fSpeed; }
    // Frames per second, kept in 1..1000 (the interval is 1000 div Speed milliseconds).
    void SetSpeed(int value);
    int Interval() const;
    int FrameIndex() const { return fIndex; }
    // The timer's step: the next frame, 0 after the last.
    void Tick();
    // A fixed background instead of snapshots.
    void FillBackGround(const QColor& color);
    // Takes the snapshot of the parent behind the indicator, while snapshots are wanted.
    void GrabBackGround();
    // What the indicator shows now, at the device pixel ratio.
    QImage Picture() const;

    // Set while an indicator takes its snapshot: indicators paint nothing then, so the parent's
    // picture does not hold the indicator itself.
    static bool Grabbing;

    // The frames as drawn at a device pixel ratio (drawn once per ratio).
    static const QImage& Frame(int index, qreal ratio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool fActive = false;
    QTimer* fTimer;
    int fSpeed = 10;
    int fIndex = 0;
    QImage fBackGround;
    bool fNeedsGrabbing = true;
    bool fGrabQueued = false;
};
