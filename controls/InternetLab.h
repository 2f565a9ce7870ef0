#pragma once

#include <QWidget>
#include <functional>

// An underlined caption that opens a web address in the default browser, or starts a mail to
// an address, when clicked, and shows the visited colour from then on. Only web and mail
// addresses are ever handed on. Paints no background of its own. Main thread only.
class TinternetLink : public QWidget
{
    Q_OBJECT

public:
    explicit TinternetLink(QWidget* parent = nullptr);
    ~TinternetLink() override;

    const QString& Link() const { return fInternetLink; }
    void SetLink(const QString& value) { fInternetLink = value; }
    const QString& Caption() const { return fCaption; }
    void SetCaption(const QString& value);
    // Link is a mail address: a click starts a mail to it.
    bool IsEmail() const { return fIsEmail; }
    void SetIsEmail(bool value) { fIsEmail = value; }
    // Visited.
    bool Clicked() const { return fClicked; }
    void SetClicked(bool value);
    // A click opens Link; without, it only raises OnLinkClick.
    bool IsLink() const { return fIsLink; }
    void SetIsLink(bool value) { fIsLink = value; }
    // Keep the bounds and shorten the caption in the middle, rather than fit the bounds to it.
    bool FixedWidth() const { return fFixedWidth; }
    void SetFixedWidth(bool value);
    bool UseHandCursor() const { return fUseHandCursor; }
    void SetUseHandCursor(bool value);

    // Opens Link (or a mail to it); false when nothing was opened.
    bool DoLinkClick();
    // The font the caption is painted in: underlined, 8 points.
    QFont LinkFont() const;

    std::function<void(QObject* sender)> OnLinkClick;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitBounds();

    QString fInternetLink;
    QString fCaption;
    bool fIsEmail = false;
    bool fClicked = false;
    bool fIsLink = true;
    bool fFixedWidth = false;
    bool fUseHandCursor = false;
    // Pressed on it and not yet released: the focus rectangle shows.
    bool fPressed = false;
};
