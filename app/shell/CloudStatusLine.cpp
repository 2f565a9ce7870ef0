/*
 * Turns the state of a project and its connection into one line of text with a glyph and colours,
 * and shows it in a small widget. CloudStatusOf picks the state; Show takes its result, and
 * HideLine serves the case where it returns nothing. SetBusy swaps the glyph for the indicator.
 * Show and SetBusy can come in either order, because each looks at the state the other left in the
 * child widgets. Mouse events on the two labels go out as signals.
 */
#include "app/shell/CloudStatusLine.h"

#include "app/shell/Indicator.h"
#include "cloud/HourvaneCloud.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "grid/GridDateTexts.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace {

// TColor holds red in its lowest byte, so Red, 0x0000FF, becomes QColor(255, 0, 0). Passing the
// number straight to QColor would give blue.
void Paint(QLabel* label, TColor color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    label->setPalette(palette);
}

} // namespace

TCloudStatusLine::TCloudStatusLine(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlCloudStatus"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(ScaleSizeToDPI(6), ScaleSizeToDPI(2), ScaleSizeToDPI(6),
                               ScaleSizeToDPI(2));
    layout->setSpacing(ScaleSizeToDPI(6));
    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    QFont glyphFont(QStringLiteral("FontAwesome"));
    glyphFont.setPixelSize(ScaleSizeToDPI(14));
    lbStatus->setFont(glyphFont);
    lbStatus->setFixedSize(ScaleSizeToDPI(TIndicator::Size), ScaleSizeToDPI(TIndicator::Size));
    lbStatus->setAlignment(Qt::AlignCenter);
    lbStatus->setCursor(Qt::PointingHandCursor);
    lbStatus->setToolTip(QStringLiteral("Synchronize this project now"));
    // QLabel has no signal for a plain click, so eventFilter watches the label's mouse events
    // instead.
    lbStatus->installEventFilter(this);
    idSyncing = new TIndicator(this);
    idSyncing->setObjectName(QStringLiteral("idSyncing"));
    idSyncing->SetSpeed(16);
    idSyncing->hide();
    lbCloudStatus = new QLabel(this);
    lbCloudStatus->setObjectName(QStringLiteral("lbCloudStatus"));
    QFont lineFont(QStringLiteral("Calibri"));
    lineFont.setPointSize(9);
    lbCloudStatus->setFont(lineFont);
    lbCloudStatus->setTextInteractionFlags(Qt::NoTextInteraction);
    lbCloudStatus->installEventFilter(this);
    layout->addWidget(lbStatus);
    layout->addWidget(idSyncing);
    layout->addWidget(lbCloudStatus, 1);
    hide();
}

// Only listens: after a signal the event still goes to the base class, which does not consume it,
// so the labels handle it as usual.
bool TCloudStatusLine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lbStatus && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        Q_EMIT StatusClicked();
    if (watched == lbCloudStatus && event->type() == QEvent::MouseButtonDblClick)
        Q_EMIT LineDoubleClicked();
    return QWidget::eventFilter(watched, event);
}

void TCloudStatusLine::Show(const TCloudStatus& status)
{
    lbCloudStatus->setText(status.Text);
    lbCloudStatus->setToolTip(status.Text);
    lbStatus->setText(QString(QChar(status.Glyph)));
    Paint(lbCloudStatus, status.Line);
    Paint(lbStatus, status.GlyphColor);
    lbCloudStatus->show();
    // While the indicator runs the glyph stays hidden; its new text and colour are already set and
    // appear once SetBusy(false) shows it.
    if (!idSyncing->Active())
        lbStatus->show();
    show();
}

void TCloudStatusLine::HideLine()
{
    // Hiding the label itself, and not just the whole widget, lets SetBusy(false) see that there
    // is no line and keep the glyph hidden.
    lbCloudStatus->hide();
    lbStatus->hide();
    hide();
}

void TCloudStatusLine::SetBusy(bool busy)
{
    if (busy) {
        lbStatus->hide();
        idSyncing->show();
        idSyncing->SetActive(true);
        return;
    }
    idSyncing->SetActive(false);
    idSyncing->hide();
    // isVisibleTo(this) does not depend on the parents being on screen. With isVisible, a round
    // that ends while the page is hidden would leave the glyph missing when the page comes back.
    lbStatus->setVisible(lbCloudStatus->isVisibleTo(this));
}

QString CloudWaitingText(int count)
{
    return count == 1 ? QStringLiteral("1 change waiting to be sent")
                      : QStringLiteral("%1 changes waiting to be sent").arg(count);
}

std::optional<TCloudStatus> CloudStatusOf(const THourvane& root, const THourvaneProject* project,
                                          int32_t failure)
{
    using L = TCloudStatusLine;
    if (!project || project->dbID() <= 0)
        return std::nullopt;
    if (!root.CloudConnectionAllowed())
        return TCloudStatus{QStringLiteral("No cloud access..."), L::GlyphWarning, L::Grey,
                            L::Grey};
    const QString performance = root.CloudPerformance();
    // Work the cloud has not confirmed is told until a round confirms it: the project's own
    // result says nothing of edits made since, and a failure beside it does not send it.
    const int waiting = project->UnsentWorkCount();
    const QString waitingPart =
        waiting > 0 ? CloudWaitingText(waiting) + QStringLiteral(" - ") : QString();
    // With a failure and 3 activities waiting, the text is "Connection: ", the code, " - 3 changes
    // waiting to be sent - " and the statistics; with none waiting that middle part drops out.
    if (failure != 0)
        return TCloudStatus{QStringLiteral("Connection: ") +
                                THourvaneCloudService::CodeStr(failure) + QStringLiteral(" - ") +
                                waitingPart + performance,
                            L::GlyphWarning, L::Red, L::Red};
    // A negative result is a failure and 0 a success; a positive one falls through to the last
    // return and its grey cloud.
    if (project->LastError() < 0)
        return TCloudStatus{QStringLiteral("Project: ") +
                                THourvaneCloudService::CodeStr(project->LastError()) +
                                QStringLiteral(" - ") + waitingPart + performance,
                            L::GlyphWarning, L::Red, L::Red};
    const QString synced = project->LastSyncTime() > 0
                               ? DateTimeToStr(QStringLiteral("datetime"),
                                               CloudTimeToDateTime(project->LastSyncTime()), false)
                               : QStringLiteral("never");
    // Comes before the success case, so a project whose last round went through shows no check
    // mark while edits still wait.
    if (waiting > 0)
        return TCloudStatus{QStringLiteral("%1 (last sync: %2) - %3")
                                .arg(CloudWaitingText(waiting), synced, performance),
                            L::GlyphCloud, L::Grey, L::Grey};
    // One arg call with three strings fills the places in a single pass, so a "%2" inside
    // LastSyncInfo stays plain text; chained calls would replace it.
    if (project->LastError() == 0)
        return TCloudStatus{QStringLiteral("Project is up to date. %1 (last sync: %2) - %3")
                                .arg(project->LastSyncInfo(), synced, performance),
                            L::GlyphCheck, L::Green, L::Grey};
    return TCloudStatus{
        QStringLiteral("%1 (last sync: %2) - %3").arg(project->LastSyncInfo(), synced, performance),
        L::GlyphCloud, L::Grey, L::Grey};
}
