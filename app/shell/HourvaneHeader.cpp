#include "app/shell/HourvaneHeader.h"

#include "controls/MervoTransparentButton.h"
#include "controls/TransparentButton.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/ProjectData.h"
#include "core/services/MervoDPI.h"
#include "platform/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr TColor GlyphColor = clWhite;
constexpr TColor HighlightColor = 0xFF00000D; // clHighlight
// The page bar's buttons: the text buttons as high as the glyph buttons are square, both
// clear of the triangle at the bottom edge.
constexpr int ButtonTop = 14;
constexpr int ButtonHeight = 40;
constexpr int GlyphButtonWidth = 40;
// Room beside a caption.
constexpr int CaptionPadding = 14;
constexpr int RightMargin = 8;

int S(int value)
{
    return ScaleSizeToDPI(value);
}

// The highlight a hovered page name or glyph takes, lightened where the system's would not
// read on the dark header (its darkest, pressed shade included). The pen aims past 4.5:1: the
// thin strokes of the light face never cover a whole pixel, so their ink is paler than the pen.
TColor HotColor()
{
    return ReadableTextColor(ColorToRGB(HighlightColor),
                             ChangeLuminance(THourvaneHeader::HeaderColor, -15), 7.0);
}

QFont PageFont()
{
    QFont font = FaceFont(QStringLiteral("Segoe UI Light"));
    font.setPixelSize(S(21));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont GlyphFont()
{
    QFont font(QStringLiteral("FontAwesome"));
    font.setPixelSize(S(20));
    return font;
}

bool HasLightWeight(const QString& family)
{
    const QStringList styles = QFontDatabase::styles(family);
    return std::any_of(styles.begin(), styles.end(), [&family](const QString& style) {
        return QFontDatabase::weight(family, style) < QFont::Normal;
    });
}

// The word mark's two faces for a font type. A family without a light weight here (Arial's
// stand-in has none) would show both parts alike; the mark then takes the family of the page
// bar's captions, which has one.
std::pair<QFont, QFont> WordMarkFonts(int fontType)
{
    const auto make = [](const char* boldFace, const char* lightFace) {
        QFont bold = FaceFont(QString::fromLatin1(boldFace), ScaleFontSize(26));
        bold.setBold(true);
        bold.setStyleStrategy(QFont::PreferQuality);
        QFont light = FaceFont(QString::fromLatin1(lightFace), ScaleFontSize(26));
        light.setWeight(QFont::Light);
        light.setStyleStrategy(QFont::PreferQuality);
        return std::make_pair(bold, light);
    };
    auto fonts = make(FontFaceNames[size_t(fontType)], LightFontFaceNames[size_t(fontType)]);
    if (!HasLightWeight(QFontInfo(fonts.second).family()))
        fonts = make(FontFaceNames[ftSegoe], LightFontFaceNames[ftSegoe]);
    return fonts;
}

} // namespace

THourvaneHeader::THourvaneHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlHeader"));
    setFixedHeight(S(DesignHeight));
    // The paint event covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);

    btnProjects =
        MakePageButton(QStringLiteral("btnProjects"), QStringLiteral("Projects"), pptProject);
    btnReports = MakePageButton(QStringLiteral("btnReports"), QStringLiteral("Reports"), pptReport);
    btnInvoices =
        MakePageButton(QStringLiteral("btnInvoices"), QStringLiteral("Invoices"), pptInvoices);
    btnClients =
        MakePageButton(QStringLiteral("btnClients"), QStringLiteral("Clients"), pptClients);

    btnSettings = MakeGlyphButton(QStringLiteral("btnSettings"), u'\xF013',
                                  QStringLiteral("Program settings~Settings"));
    btnSettings->setFocusPolicy(Qt::StrongFocus);
    btnSettings->OnClick = [this](QObject*) { Q_EMIT PageClicked(pptConfig); };
    btnCloud = MakeGlyphButton(QStringLiteral("btnCloud"), u'\xF0C2',
                               QStringLiteral("Cloud account and synchronisation~Cloud"));
    btnCloud->OnClick = [this](QObject*) { Q_EMIT CloudClicked(); };
    btnUsers = MakeGlyphButton(QStringLiteral("btnUsers"), u'\xF0C0',
                               QStringLiteral("Users and groups of the team~Users"));
    btnUsers->setFocusPolicy(Qt::StrongFocus);
    btnUsers->OnClick = [this](QObject*) { Q_EMIT PageClicked(pptUsers); };
    btnWebView = MakeGlyphButton(QStringLiteral("btnWebView"), u'\xF0AC',
                                 QStringLiteral("The links in the project notes~Web view"));
    btnWebView->OnClick = [this](QObject*) { Q_EMIT WebViewClicked(); };
    btnBugReport = MakeGlyphButton(QStringLiteral("btnBugReport"), u'\xF188',
                                   QStringLiteral("Report a problem on our web site~Bug report"));
    btnBugReport->OnClick = [this](QObject*) { Q_EMIT BugReportClicked(); };
    // Its hint comes with its step of the intro tour.
    btnHelp = MakeGlyphButton(QStringLiteral("btnHelp"), u'\xF128', QString());
    btnHelp->OnClick = [this](QObject*) {
        btnHelp->SetDown(!btnHelp->Down());
        Q_EMIT HelpToggled(btnHelp->Down());
    };

    // Tab goes along the bar as it is seen, left to right.
    QWidget* previous = btnProjects;
    for (QWidget* next :
         std::array<QWidget*, 9>{btnReports, btnInvoices, btnClients, btnCloud, btnUsers,
                                 btnWebView, btnBugReport, btnHelp, btnSettings})
        setTabOrder(std::exchange(previous, next), next);
    // The pages by keyboard, in the bar's order: Ctrl+1 to Ctrl+6. A page whose button is
    // hidden or disabled is not offered by its key either.
    const std::pair<THVANPageType, int> keys[] = {{pptProject, Qt::Key_1},  {pptReport, Qt::Key_2},
                                                  {pptInvoices, Qt::Key_3}, {pptClients, Qt::Key_4},
                                                  {pptUsers, Qt::Key_5},    {pptConfig, Qt::Key_6}};
    for (const auto& [page, key] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        shortcut->setObjectName(QStringLiteral("scPage%1").arg(QChar(key)));
        connect(shortcut, &QShortcut::activated, this, [this, page = page] {
            TTransparentButton* button = PageButton(page);
            if (!button || !button->isVisible() || !button->isEnabled())
                return;
            // As a click: the focus first, so an editor open on the page commits.
            button->setFocus(Qt::ShortcutFocusReason);
            Q_EMIT PageClicked(page);
        });
    }

    // Until the cloud menu, the users page and the web-link viewer are there, their buttons
    // would do nothing.
    btnCloud->hide();
    btnUsers->hide();
    btnWebView->hide();
    btnBugReport->hide();
    SetPageType(pptProject);
}

TTransparentButton* THourvaneHeader::MakePageButton(const QString& name, const QString& caption,
                                                    THVANPageType page)
{
    auto* button = new TTransparentButton(this);
    button->setObjectName(name);
    button->SetCaption(caption);
    button->setFont(PageFont());
    button->SetFrameStyle(fsNone);
    button->SetFontColor(GlyphColor);
    button->SetHotTrack(true);
    button->SetHotTrackFontColor(HotColor());
    button->SetShowPressed(false);
    // The click takes the focus first, so a cell editor open on the page commits before the
    // page changes and the table refills; Tab reaches it too, and Space or Enter clicks it.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    const QFontMetrics metrics(button->font());
    button->resize(metrics.horizontalAdvance(caption) + 2 * S(CaptionPadding), S(ButtonHeight));
    button->OnClick = [this, page](QObject*) { Q_EMIT PageClicked(page); };
    return button;
}

TMvTransparentButton* THourvaneHeader::MakeGlyphButton(const QString& name, char16_t glyph,
                                                       const QString& hint)
{
    auto* button = new TMvTransparentButton(this);
    button->setObjectName(name);
    button->SetColor(HeaderColor);
    button->SetTransparent(false);
    button->SetFrameStyle(fsNone);
    button->SetHotTrack(true);
    button->SetHotTrackFontColor(HotColor());
    button->SetGlyphFont(GlyphFont());
    button->SetGlyphFontColor(GlyphColor);
    button->SetGlyphDownColor(GlyphColor);
    button->SetGlyphFontChar(glyph);
    button->setCursor(Qt::PointingHandCursor);
    // Reached by Tab; a click leaves the focus where it was, as before these took any.
    button->setFocusPolicy(Qt::TabFocus);
    if (!hint.isEmpty())
        button->setToolTip(hint);
    button->resize(S(GlyphButtonWidth), S(ButtonHeight));
    return button;
}

TTransparentButton* THourvaneHeader::PageButton(THVANPageType page) const
{
    switch (page) {
    case pptProject:
        return btnProjects;
    case pptReport:
        return btnReports;
    case pptConfig:
        return btnSettings;
    case pptInvoices:
        return btnInvoices;
    case pptClients:
        return btnClients;
    case pptUsers:
        return btnUsers;
    }
    return nullptr;
}

void THourvaneHeader::SetPageType(THVANPageType value)
{
    fPageType = value;
    for (TTransparentButton* text : {btnProjects, btnReports, btnInvoices, btnClients})
        text->SetFontColor(text == PageButton(value) ? FrontFaceColor : GlyphColor);
    for (TMvTransparentButton* glyph : {btnSettings, btnUsers}) {
        const TColor face = glyph == PageButton(value) ? FrontFaceColor : GlyphColor;
        glyph->SetGlyphFontColor(face);
        glyph->SetGlyphDownColor(face);
    }
    update();
}

void THourvaneHeader::SetButtonVisible(QWidget* button, bool visible)
{
    if (button->isHidden() != visible)
        return;
    button->setVisible(visible);
    FormResize();
    update();
}

void THourvaneHeader::SetInvoicesInUse(bool value)
{
    if (btnInvoices->isHidden() != value && btnClients->isHidden() != value)
        return;
    btnInvoices->setVisible(value);
    btnClients->setVisible(value);
    FormResize();
    update();
}

void THourvaneHeader::SetSupportURL(const QString& value)
{
    fSupportURL = value.trimmed();
    SetButtonVisible(btnBugReport, !fSupportURL.isEmpty());
}

QString THourvaneHeader::BugReportURL() const
{
    if (fSupportURL.isEmpty())
        return QString();
    QString base = fSupportURL;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/bugreport/");
}

void THourvaneHeader::SetCloudAvailable(bool value)
{
    SetButtonVisible(btnCloud, value);
}

void THourvaneHeader::SetUsersAvailable(bool value)
{
    SetButtonVisible(btnUsers, value);
}

void THourvaneHeader::SetWebViewAvailable(bool value)
{
    SetButtonVisible(btnWebView, value);
}

bool THourvaneHeader::HelpDown() const
{
    return btnHelp->Down();
}

void THourvaneHeader::SetHelpDown(bool value)
{
    btnHelp->SetDown(value);
}

void THourvaneHeader::FormResize()
{
    const int top = S(ButtonTop);
    int x = width() - btnSettings->width() - RightMargin;
    btnSettings->move(x, top);
    for (QWidget* button : std::array<QWidget*, 7>{btnHelp, btnBugReport, btnWebView, btnUsers,
                                                   btnCloud, btnClients, btnInvoices}) {
        if (button->isHidden())
            continue;
        x -= button->width();
        button->move(x, top);
    }
    x -= btnReports->width();
    btnReports->move(x, top);
    btnProjects->move(x - btnProjects->width(), top);
}

QRect THourvaneHeader::GlyphRect()
{
    return QRect(S(19), S(19), S(32), S(32));
}

QRect THourvaneHeader::GlyphGap(int frame)
{
    const QRect glyph = GlyphRect();
    const int half = glyph.width() / 2;
    const QSize quarter(glyph.width() - half, glyph.height() - half);
    const QPoint left = glyph.topLeft();
    const QPoint right = left + QPoint(half, 0);
    switch (((frame % 4) + 4) % 4) {
    case 0:
        return QRect(right, quarter);
    case 1:
        return QRect(right + QPoint(0, half), quarter);
    case 2:
        return QRect(left + QPoint(0, half), quarter);
    default:
        return QRect(left, quarter);
    }
}

QPolygon THourvaneHeader::Triangle(int x, int h)
{
    const int s = S(7);
    return QPolygon({QPoint(x - s, h), QPoint(x, h - s), QPoint(x + s, h)});
}

void THourvaneHeader::PaintBox2Paint(QPainter& canvas)
{
    const QRect box = rect();
    canvas.fillRect(box, ToQColor(HeaderColor));

    // The timer glyph: the tray icon's frame, three quarters of a square as two rectangles.
    const TColor timer = TimerColor ? TimerColor() : TColor(0xF5F5F5);
    const QRect glyph = GlyphRect();
    const QRect gap = GlyphGap(IconIndex ? IconIndex() : 0);
    const int half = glyph.width() / 2;
    // The full half beside the gap and the quarter under or over it.
    const bool gapRight = gap.left() > glyph.left();
    const bool gapTop = gap.top() == glyph.top();
    const QRect whole =
        gapRight ? QRect(glyph.left(), glyph.top(), half, glyph.height())
                 : QRect(glyph.left() + half, glyph.top(), glyph.width() - half, glyph.height());
    const QRect rest =
        QRect(gap.left(), gapTop ? glyph.top() + half : glyph.top(), gap.width(), gap.height());
    if (glyph.right() < btnProjects->x()) {
        canvas.fillRect(whole, ToQColor(ColorToRGB(timer)));
        canvas.fillRect(rest, ToQColor(ColorToRGB(timer)));
    }

    // The word mark: the first part bold in the regular face, the rest in the light face.
    const int fontType =
        std::clamp(FontType ? FontType() : int(ftSegoe), 0, int(FontFaceNames.size()) - 1);
    auto [bold, light] = WordMarkFonts(fontType);
    const QString first = QStringLiteral("Hour");
    const QString second = QStringLiteral("vane");
    const QFontMetrics boldMetrics(bold);
    const QFontMetrics lightMetrics(light);
    const int top = S(14);
    const int baseline = top + std::max(boldMetrics.ascent(), lightMetrics.ascent());
    const int left = S(70);
    const int firstWidth = boldMetrics.horizontalAdvance(first);
    const int right = left + firstWidth + lightMetrics.horizontalAdvance(second);
    // A window narrowed below the header's width keeps its page buttons readable: the word
    // mark gives way rather than run under them.
    if (right <= btnProjects->x() - S(8)) {
        canvas.setPen(Qt::white);
        canvas.setRenderHint(QPainter::TextAntialiasing);
        canvas.setFont(bold);
        canvas.drawText(left, baseline, first);
        canvas.setFont(light);
        canvas.drawText(left + firstWidth, baseline, second);
    }
    const QRect mark(QPoint(S(19), S(19)), QPoint(right, S(51)));
    if (mark != fWordMarkRect)
        fWordMarkRect = mark;

    // The triangle under the page in front.
    if (const TTransparentButton* button = PageButton(fPageType); button && !button->isHidden()) {
        const TColor color = MarkColor ? MarkColor() : clWhite;
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(ToQColor(ColorToRGB(color)));
        canvas.drawPolygon(Triangle(button->x() + button->width() / 2, box.height()));
    }
}

void THourvaneHeader::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter canvas(this);
    PaintBox2Paint(canvas);
}

void THourvaneHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void THourvaneHeader::FollowModel(THourvane& root)
{
    TimerColor = [&root] {
        const THourvaneProject* running = root.ActiveProject();
        return running ? running->Color() : root.InactiveTimerColor();
    };
    FontType = [&root] { return int(root.FontType()); };
    SetInvoicesInUse(root.Invoices().Use());
    const THourvaneEvents& events = root.Events();
    connect(&events, &THourvaneEvents::InvoicesChanged, this,
            [this, &root] { SetInvoicesInUse(root.Invoices().Use()); });
    // The triangle takes the colour of the project in view; the idle timer glyph the inactive
    // colour chosen in the options.
    connect(&events, &THourvaneEvents::ProjectChanged, this, qOverload<>(&QWidget::update));
    connect(&events, &THourvaneEvents::OptionsChanged, this, qOverload<>(&QWidget::update));
}
