/*
 * Shows a yes-or-no question as a panel of three labels and two buttons and sees that it is
 * answered once. A click and a countdown that has run out both end in QuestionAnswered, which
 * calls the asker's handler and then has the list remove the panel. A second timer lets a
 * refresher rewrite the texts, and a change makes the popup lay itself out again. QuestionHeight
 * and Arrange measure the wrapped texts in the same way, so a panel given that height has room for
 * what Arrange places.
 */
#include "app/tray/ProjectQuestion.h"

#include "app/tray/AlertLayout.h"
#include "app/tray/ProjectButtons.h"
#include "app/tray/ProjectQuestionList.h"
#include "controls/IconsUnit.h"
#include "core/services/MervoDPI.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <algorithm>

namespace {

int S(int n)
{
    return ScaleSizeToDPI(n);
}

constexpr TColor QuestionColor = 0xAEFFFF;
constexpr TColor QuestionButtonColor = 0x6CE4F5;
// A question that tells a duration (the resume question) counts on while it shows: checked
// each second, its panel laid out again only when the text changed.
constexpr int QuestionRefreshInterval = 1000;

} // namespace

TProjectQuestion::TProjectQuestion(TProjectQuestionList& list, QWidget* parent)
    : TAeroPanel(parent), fQuestions(list)
{
    SetColor(QuestionColor);
    SetAeroStyle(asNone);
    TIconListLibrary& icons = GetIconLibrary();
    SetImages(0, &icons.LargeImageList());
    SetImageIndex(0, icons.GetImageListIndex(QStringLiteral("Alert")));
    SetImageLeft(4);
    SetImageTop(S(6));

    fHeaderLabel = new QLabel(this);
    fHeaderLabel->setObjectName(QStringLiteral("fHeaderLabel"));
    fHeaderLabel->setFont(AlertFont(false, 12, true));
    fHeaderLabel->setWordWrap(true);
    fHeaderLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fHeaderLabel->setGeometry(S(42), S(4), S(100), S(20));
    fCaptionLabel = new QLabel(this);
    fCaptionLabel->setObjectName(QStringLiteral("fCaptionLabel"));
    fCaptionLabel->setFont(AlertFont(true, 10));
    fCaptionLabel->setWordWrap(true);
    fCaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fCaptionLabel->setGeometry(S(42), S(22), S(100), 2 * S(16));
    fTimeLabel = new QLabel(this);
    fTimeLabel->setObjectName(QStringLiteral("fTimeLabel"));
    fTimeLabel->setFont(AlertFont(true, 10));
    QPalette blue = fTimeLabel->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 0xC0));
    fTimeLabel->setPalette(blue);
    // The time label keeps its blue. All three let the mouse through, so a click on a text reaches
    // the panel beneath.
    for (QLabel* label : {fHeaderLabel, fCaptionLabel, fTimeLabel}) {
        QPalette palette = label->palette();
        if (label != fTimeLabel)
            palette.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
        label->setPalette(palette);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const auto makeButton = [this](const char* name, const char* caption, bool yes) {
        auto* button = new TAeroButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->SetCaption(QString::fromLatin1(caption));
        button->setFont(AlertFont(true, 12));
        // A shade darker than the panel, so they read as buttons.
        button->SetColor(QuestionButtonColor);
        button->SetAeroStyle(asNone);
        button->SetDrawEdges(true);
        button->resize(S(50), S(25) - S(2));
        button->setCursor(Qt::PointingHandCursor);
        button->OnClick = [this, yes](QObject*) { QuestionAnswered(yes); };
        return button;
    };
    fYes = makeButton("fYes", "Yes", true);
    fNo = makeButton("fNo", "No", false);

    // Neither timer runs yet: SetTimeOut starts the countdown, and the list starts the refresh
    // once there is a refresher.
    fTimer.setInterval(1000);
    QObject::connect(&fTimer, &QTimer::timeout, this, [this] { QuestionCountdown(); });
    fRefreshTimer.setInterval(QuestionRefreshInterval);
    QObject::connect(&fRefreshTimer, &QTimer::timeout, this, [this] {
        // New texts can wrap into more or fewer lines, so the whole popup is laid out again and
        // not just this panel.
        if (RefreshTexts())
            fQuestions.ProjectButtons().ReAlign();
    });
}

TProjectQuestion::~TProjectQuestion() = default;

QString TProjectQuestion::HeaderText() const
{
    return fHeaderLabel->text();
}

void TProjectQuestion::SetHeaderText(const QString& value)
{
    fHeaderLabel->setText(value);
}

QString TProjectQuestion::CaptionText() const
{
    return fCaptionLabel->text();
}

// An empty caption is hidden and measures 0 high, so the panel shrinks by its lines.
void TProjectQuestion::SetCaptionText(const QString& value)
{
    fCaptionLabel->setText(value);
    fCaptionLabel->setVisible(!value.isEmpty());
}

QString TProjectQuestion::TimeText() const
{
    return fTimeLabel->text();
}

// The value is in seconds. With 0 or less the timer is not started, and the time label stays blank
// until the first tick.
void TProjectQuestion::SetTimeOut(int32_t value)
{
    fTimeOut = value;
    if (value > 0)
        fTimer.start();
}

// The height of a text wrapped into a width, in a label's font; 0 for no text.
static int WrappedHeight(const QLabel& label, int width)
{
    const QString text = label.text();
    if (text.isEmpty())
        return 0;
    // The rectangle is far taller than any question, so only the width limits the text. The width
    // is kept at 1 or more for panels that have no real size yet.
    return QFontMetrics(label.font())
        .boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, text)
        .height();
}

// The panel must have its final width first, since the wrapping depends on it. Unscaled, with a
// header 20 high at y 4 and a caption 32 high, the caption starts at 24 and the result is 7 + 24 +
// 32 + 25 = 88. Arrange then puts the buttons at 88 - 28 = 60, just below the caption's end at 56.
int TProjectQuestion::QuestionHeight() const
{
    // The header wraps too: "Close Hourvane?" does not fit a compact popup in one line.
    const int headerWidth = width() - fHeaderLabel->x() - S(8);
    const int textWidth = width() - fCaptionLabel->x() - S(10);
    const int captionTop = fHeaderLabel->y() + WrappedHeight(*fHeaderLabel, headerWidth);
    const int h = S(7) + captionTop + WrappedHeight(*fCaptionLabel, textWidth);
    return std::max(h, 0) + S(25);
}

void TProjectQuestion::resizeEvent(QResizeEvent* event)
{
    TAeroPanel::resizeEvent(event);
    Arrange();
}

void TProjectQuestion::Arrange()
{
    const int w = width();
    const int h = height();
    const int headerWidth = std::max(1, w - fHeaderLabel->x() - S(8));
    // The header is sized first because the caption starts at its lower edge.
    fHeaderLabel->resize(headerWidth, WrappedHeight(*fHeaderLabel, headerWidth));
    const int textWidth = std::max(1, w - fCaptionLabel->x() - S(10));
    fCaptionLabel->setGeometry(fCaptionLabel->x(), fHeaderLabel->y() + fHeaderLabel->height(),
                               textWidth, WrappedHeight(*fCaptionLabel, textWidth));
    // The buttons stand on either side of the middle: in an unscaled panel 200 wide, Yes (50 wide)
    // starts at 45 and No at 105.
    fYes->move(w / 2 - fYes->width() - S(5), h - S(25) - S(3));
    fNo->move(w / 2 + S(5), h - S(25) - S(3));
    PlaceTimeLabel();
}

// The label is fitted to its text first, as "(10s)" is wider than "(9s)" and the right edge has to
// stay in place. It is centred on the No button, so that button must be placed before.
void TProjectQuestion::PlaceTimeLabel()
{
    fTimeLabel->adjustSize();
    fTimeLabel->move(width() - S(4) - fTimeLabel->width(),
                     fNo->y() + (fNo->height() - fTimeLabel->height()) / 2);
}

void TProjectQuestion::QuestionCountdown()
{
    // Without a time-out there is nothing to count.
    if (fAnswered || !fTimer.isActive())
        return;
    --fTimeOut;
    fTimeLabel->setText(QStringLiteral("(%1s)").arg(fTimeOut));
    PlaceTimeLabel();
    // Zero is still shown for a full second: a time-out of 2 counts 1, 0, -1, and No is given on
    // the third tick.
    if (fTimeOut < 0)
        QuestionAnswered(false);
}

bool TProjectQuestion::RefreshTexts()
{
    if (!fRefresher || fAnswered)
        return false;
    QString header = HeaderText();
    QString text = CaptionText();
    // The refresher edits the two copies. Its true alone is not enough: one text must really
    // differ, which saves a layout each second. The caller does the layout.
    if (!fRefresher(header, text) || (header == HeaderText() && text == CaptionText()))
        return false;
    SetHeaderText(header);
    SetCaptionText(text);
    return true;
}

void TProjectQuestion::QuestionAnswered(bool confirmed)
{
    if (fAnswered)
        return;
    // Set before the handler runs, so that a click or tick arriving meanwhile cannot answer a
    // second time.
    fAnswered = true;
    fTimer.stop();
    fRefreshTimer.stop();
    // What the user answers is what the panel says now.
    QPointer<TProjectQuestion> self(this);
    void* answerData = fData;
    if (fOnResponse) {
        // The handler is called through a copy, because fOnResponse would be destroyed under it if
        // it deletes this panel.
        const TQuestionEvent handler = fOnResponse;
        handler(this, answerData, fDataType, confirmed);
    }
    // The handler may have ended the popup with its panels.
    if (!self)
        return;
    // Members may be touched again only after the check above. If the handler has already removed
    // the question, RemoveQuestion does not find it and returns.
    fData = answerData;
    fQuestions.RemoveQuestion(this);
}
