#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class TImageList;

// A small image button of the popup (minimize, "Administer"): the image, and the caption
// beside it when there is one. Tab reaches it; Space or Enter clicks it.
class TJvDesktopAlertButton : public QWidget
{
    Q_OBJECT

public:
    explicit TJvDesktopAlertButton(QWidget* parent);
    void SetImages(const TImageList* images) { fImages = images; }
    void SetImageIndex(int index);
    int ImageIndex() const { return fImageIndex; }
    void SetCaption(const QString& caption);
    const QString& Caption() const { return fCaption; }
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    const TImageList* fImages = nullptr;
    int fImageIndex = -1;
    QString fCaption;
    bool fPressed = false;
    bool fHot = false;
};
