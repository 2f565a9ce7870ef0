#pragma once

#include "controls/HourvaneShell.h"
#include "platform/Color.h"

#include <QPolygon>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

class THourvane;

class TMvTransparentButton;
class TTransparentButton;

// The main window's dark header: the timer glyph in the running project's colour, the word
// mark, and the page bar, right-aligned, with a small triangle under the button of the page in
// front. It paints itself and places its buttons by hand (no layout): the buttons that are
// hidden leave no gap. What it shows of the model it asks for through the functions below, so
// it never holds a project.
class THourvaneHeader : public QWidget
{
    Q_OBJECT

public:
    static constexpr TColor HeaderColor = 0x3D3D4D;
    static constexpr TColor FrontFaceColor = 0x00FFFF; // yellow
    static constexpr int DesignHeight = 70;

    explicit THourvaneHeader(QWidget* parent = nullptr);

    // The page in front: its button's face turns yellow (the others white) and the triangle
    // moves under it.
    THVANPageType PageType() const { return fPageType; }
    void SetPageType(THVANPageType value);
    // The button of a page; null for none.
    TTransparentButton* PageButton(THVANPageType page) const;

    // The invoices and clients buttons show only while invoices are in use.
    void SetInvoicesInUse(bool value);
    // The site the bug-report button opens "/bugreport/" of; empty hides the button.
    const QString& SupportURL() const { return fSupportURL; }
    void SetSupportURL(const QString& value);
    // The bug-report page, or empty without a support site.
    QString BugReportURL() const;
    // The cloud button shows once there is a cloud menu to open.
    void SetCloudAvailable(bool value);
    void SetUsersAvailable(bool value);
    void SetWebViewAvailable(bool value);
    bool HelpDown() const;
    void SetHelpDown(bool value);

    // Places the page bar for the present width: the settings button at the right edge, then
    // each visible glyph and page button to its left without gaps, Reports and Projects
    // always.
    void FormResize();
    // Paints the header onto canvas (the paint event's work, also for pictures).
    void PaintBox2Paint(QPainter& canvas);

    // Where the word mark ends up: the clickable area from the glyph to the end of the name.
    QRect WordMarkRect() const { return fWordMarkRect; }
    // The rectangle of the timer glyph and, for a frame, the quarter it leaves out.
    static QRect GlyphRect();
    static QRect GlyphGap(int frame);
    // The triangle under a button centred at x, in a box of height h.
    static QPolygon Triangle(int x, int h);

    // The header shows the model and hears it: the timer glyph in the running project's colour
    // or the inactive one, the word mark's face family and the invoice pages in use, repainted
    // as the model's project and options signals arrive (TimerColor, FontType set here).
    void FollowModel(THourvane& root);
    // What the header shows of the model. TimerColor: the running project's colour, else the
    // inactive timer colour; IconIndex: the tray's frame; MarkColor: the colour of the
    // project in view (the triangle's); FontType: the face family of the word mark.
    std::function<TColor()> TimerColor;
    std::function<int()> IconIndex;
    std::function<TColor()> MarkColor;
    std::function<int()> FontType;

    // The page buttons and the glyph buttons by their given names.
    TTransparentButton* btnProjects;
    TTransparentButton* btnReports;
    TTransparentButton* btnInvoices;
    TTransparentButton* btnClients;
    TMvTransparentButton* btnSettings;
    TMvTransparentButton* btnCloud;
    TMvTransparentButton* btnUsers;
    TMvTransparentButton* btnWebView;
    TMvTransparentButton* btnBugReport;
    TMvTransparentButton* btnHelp;

Q_SIGNALS:
    // A click on a page button (it took the focus first, so an open editor committed).
    void PageClicked(THVANPageType page);
    void HelpToggled(bool down);
    void BugReportClicked();
    void CloudClicked();
    void WebViewClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TTransparentButton* MakePageButton(const QString& name, const QString& caption,
                                       THVANPageType page);
    TMvTransparentButton* MakeGlyphButton(const QString& name, char16_t glyph, const QString& hint);
    void SetButtonVisible(QWidget* button, bool visible);

    THVANPageType fPageType = pptProject;
    QString fSupportURL;
    QRect fWordMarkRect;
};
