/*
 * Asks for the start, task, status and description of an activity about to run, and hands them
 * back in a TActivityChoice. The constructor builds the widgets once; Execute then fills them from
 * the project, runs the dialog and copies the fields out after a confirmed close. Button1Click
 * stands between the Start button and accept, and keeps the dialog open while the start time is
 * refused. Times are serials, doubles that count days. The end and duration fields are linked to
 * the start by dtpStartChange but are not part of the result.
 */
#include "app/dialogs/ActivityTimerBookForm.h"

#include "app/dialogs/DateTimePickerEx.h"
#include "app/dialogs/DialogSupport.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Serials count days, so a second is 1/86400 of one.
constexpr double OneSecond = 1.0 / 86400.0;
constexpr double MSecsPerDay = 86400000.0;

// Sets the object name and returns the widget in its own type, so that creating, naming and
// assigning fit in one expression.
template <class T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The dialog's picture: a stopwatch running, at the screen's pixel density.
QPixmap StopwatchPicture(int side, qreal ratio)
{
    // The pixmap is made in device pixels: side 64 at ratio 1.5 gives 96 by 96. With the ratio set
    // before the painter starts, the painter still works in logical units.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below lie in a square of 64 units, whatever side is asked for.
    p.scale(side / 64.0, side / 64.0);
    const QColor dark(0x3D, 0x3D, 0x4D);
    const QColor green(0x4C, 0xC2, 0x6E);
    p.setPen(Qt::NoPen);
    p.setBrush(dark);
    p.drawRoundedRect(QRectF(27, 2, 10, 7), 2, 2);
    p.drawRect(QRectF(30, 8, 4, 5));
    p.save();
    p.translate(50, 14);
    p.rotate(45);
    p.drawRoundedRect(QRectF(-3, -4, 6, 8), 1.5, 1.5);
    p.restore();
    const QPointF centre(32, 37);
    p.drawEllipse(centre, 25, 25);
    p.setBrush(Qt::white);
    p.drawEllipse(centre, 21, 21);
    // The running quarter.
    QPainterPath quarter;
    quarter.moveTo(centre);
    // Angles count counter-clockwise from three o'clock: from 90 (twelve o'clock) a sweep of -90
    // runs clockwise to three o'clock.
    quarter.arcTo(QRectF(centre.x() - 18, centre.y() - 18, 36, 36), 90, -90);
    quarter.closeSubpath();
    p.setBrush(green);
    p.drawPath(quarter);
    p.setPen(QPen(dark, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(i * 30);
        // Every third mark is a long one, 3.5 units against 2: the quarters at twelve, three, six
        // and nine.
        p.drawLine(QPointF(0, -19.5), QPointF(0, i % 3 == 0 ? -16 : -17.5));
        p.restore();
    }
    p.setPen(QPen(dark, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(0, -15));
    p.setPen(Qt::NoPen);
    p.setBrush(dark);
    p.drawEllipse(centre, 3, 3);
    return pixmap;
}

// 06:00 is 21,600,000 ms of 86,400,000, so 0.25. An invalid time counts as no time at all.
double TimeToDays(const QTime& time)
{
    return time.isValid() ? time.msecsSinceStartOfDay() / MSecsPerDay : 0;
}

// The negated test also catches a NaN. An end before its start gives a negative span, which shows
// as 00:00:00.
QTime DaysToTime(double days)
{
    if (!(days > 0))
        return QTime(0, 0);
    return SerialToTime(TimeOf(days));
}

} // namespace

TActivityTimerBookForm::TActivityTimerBookForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ActivityTimerBookForm"));
    setWindowTitle(QStringLiteral("Add activity"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    Image1 = Named(new QLabel(this), "Image1");
    Image1->setFixedSize(64, 64);
    Image1->setPixmap(StopwatchPicture(64, devicePixelRatioF()));
    Memo1 = Named(new QLabel(QStringLiteral("Here an activity is started. The activity will be "
                                            "added directly to the activity list, but the end "
                                            "time will be filled when the activity is stopped "
                                            "or switched"),
                             this),
                  "Memo1");
    Memo1->setWordWrap(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Memo1->setMinimumWidth(fontMetrics().averageCharWidth() * 62);

    const QString pickerFormat = DefaultPickerFormat();
    Label1 = Named(new QLabel(QStringLiteral("Start time:"), this), "Label1");
    dtpStart = Named(new TDateTimePickerEx(this), "dtpStart");
    dtpStart->SetFormatString(pickerFormat);
    dtpStart->SetFieldName(QStringLiteral("start time"));
    Label2 = Named(new QLabel(QStringLiteral("End time:"), this), "Label2");
    dtpEnd = Named(new TDateTimePickerEx(this), "dtpEnd");
    dtpEnd->SetFormatString(pickerFormat);
    dtpEnd->SetFieldName(QStringLiteral("end time"));
    // With the end unchecked, UpdateEndEnabled greys the end and duration and dtpStartChange
    // returns before it links anything.
    dtpEnd->SetChecked(false);
    Label3 = Named(new QLabel(QStringLiteral("Duration:"), this), "Label3");
    dtpDuration = Named(new QTimeEdit(this), "dtpDuration");
    dtpDuration->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The key filter this installs is a child of the edit and is deleted with it.
    InstallSectionKeys(dtpDuration);
    Label6 = Named(new QLabel(QStringLiteral("Activity"), this), "Label6");
    cbActivity = Named(new QComboBox(this), "cbActivity");
    Label5 = Named(new QLabel(QStringLiteral("Status:"), this), "Label5");
    cbStatus = Named(new QComboBox(this), "cbStatus");
    Label4 = Named(new QLabel(QStringLiteral("Description"), this), "Label4");
    edDescription = Named(new QLineEdit(this), "edDescription");
    Label1->setBuddy(dtpStart);
    Label2->setBuddy(dtpEnd);
    Label3->setBuddy(dtpDuration);
    Label6->setBuddy(cbActivity);
    Label5->setBuddy(cbStatus);
    Label4->setBuddy(edDescription);
    // Long task and status names must not widen the dialog off the screen: the field cuts
    // them, its tip and its open list show them whole.
    for (QComboBox* list : {cbActivity, cbStatus}) {
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(18);
        connect(list, &QComboBox::currentTextChanged, list,
                [list](const QString& text) { list->setToolTip(text); });
    }

    // The pickers report through OnChange only what the user enters; a SetDateTime from code stays
    // silent. So Execute can fill them without starting the linking.
    const auto change = [this](TDateTimePickerEx* sender) { dtpStartChange(sender); };
    dtpStart->OnChange = change;
    dtpEnd->OnChange = change;
    connect(dtpDuration, &QTimeEdit::timeChanged, this, [this] { dtpStartChange(dtpDuration); });

    Button1 = Named(new QPushButton(QStringLiteral("Start"), this), "Button1");
    Button1->setDefault(true);
    Button2 = Named(new QPushButton(QStringLiteral("Cancel"), this), "Button2");
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Button1, QDialogButtonBox::AcceptRole);
    buttons->addButton(Button2, QDialogButtonBox::RejectRole);
    // Start goes through the check, not straight to accept. The box's own accepted and rejected
    // signals are not connected; the roles only arrange the buttons.
    connect(Button1, &QPushButton::clicked, this, &TActivityTimerBookForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(dtpStart, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(dtpEnd, 1, 1);
    fields->addWidget(Label3, 1, 2);
    fields->addWidget(dtpDuration, 1, 3);
    fields->addWidget(Label6, 2, 0);
    fields->addWidget(cbActivity, 2, 1);
    fields->addWidget(Label5, 2, 2);
    fields->addWidget(cbStatus, 2, 3);
    fields->addWidget(Label4, 3, 0);
    fields->addWidget(edDescription, 3, 1, 1, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    fields->setColumnMinimumWidth(2, 0);

    auto* right = new QVBoxLayout;
    right->addWidget(Memo1);
    right->addSpacing(10);
    right->addLayout(fields);
    auto* body = new QHBoxLayout;
    body->addWidget(Image1, 0, Qt::AlignTop);
    body->addSpacing(12);
    body->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // The dialog keeps to its size hint and the user cannot resize it, which is why the widths of
    // the combo boxes are limited above.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    UpdateEndEnabled();
}

void TActivityTimerBookForm::UpdateEndEnabled()
{
    const bool endInUse = dtpEnd->Checked();
    Label2->setEnabled(endInUse);
    Label3->setEnabled(endInUse);
    dtpDuration->setEnabled(endInUse);
    // An end that would be ignored must not look editable.
    dtpEnd->setEnabled(endInUse);
}

// A changed end sets the duration; a changed start or duration moves the end. With start 09:00 and
// duration 01:30 the end becomes 10:30; an end then set to 11:00 makes the duration 02:00, and a
// start moved to 10:00 keeps those two hours and gives 12:00.
void TActivityTimerBookForm::dtpStartChange(QWidget* sender)
{
    UpdateEndEnabled();
    if (!dtpEnd->Checked() || fLinking)
        return;
    // While one field is set from another, a change reported back returns above instead of linking
    // again.
    fLinking = true;
    if (sender == dtpEnd) {
        // Unlike the pickers, a QTimeEdit emits timeChanged for values set from code too.
        const QSignalBlocker blocker(dtpDuration);
        dtpDuration->setTime(DaysToTime(dtpEnd->DateTime() - dtpStart->DateTime()));
    } else {
        dtpEnd->SetDateTime(dtpStart->DateTime() + TimeToDays(dtpDuration->time()));
    }
    fLinking = false;
}

// Tests the start in order and reports the first refusal only; accept is reached with none. A
// start equal to fNotBefore passes, and the second of tolerance lets a start at the present moment
// through.
void TActivityTimerBookForm::Button1Click()
{
    const double start = dtpStart->DateTime();
    QString refusal;
    if (dtpStart->IsBlank() || start == 0)
        refusal = QStringLiteral("Please enter the start time of the activity.");
    else if (start > Now() + OneSecond)
        refusal = QStringLiteral("The start time, %1, lies in the future. Please choose a time "
                                 "that has passed.")
                      .arg(DialogTimeText(start));
    else if (fNotBefore != 0 && start < fNotBefore)
        refusal = QStringLiteral("The start time, %1, lies before the start of the running "
                                 "activity (%2). Please choose a later time.")
                      .arg(DialogTimeText(start), DialogTimeText(fNotBefore));
    if (!refusal.isEmpty()) {
        ShowDialogMessage(this, refusal);
        // The focus also brings a blank picker to life: its focusInEvent puts in the present
        // moment.
        dtpStart->setFocus();
        return;
    }
    accept();
}

bool TActivityTimerBookForm::Execute(QPoint& windowPos, const THourvaneProject& project,
                                     TActivityChoice& choice, double notBefore)
{
    // Set at each call, so a limit from an earlier use of the same dialog does not linger.
    fNotBefore = notBefore;
    const THourvaneActivity* last = project.Activities().LastActive();

    // The project's own tasks when it has any: an activity takes its task from those.
    const THourvaneTaskList& tasks = project.Tasks();
    cbActivity->clear();
    for (int i = 0; i < tasks.Count(); ++i)
        cbActivity->addItem(tasks.GetTask(i)->Name());
    // The choice falls from the last activity's task to the default task, then to the first, and
    // to -1 for an empty list. findText gives -1 when a name is not listed: with tasks A, B, C,
    // default B and a last activity on a task since removed, index 1 is chosen.
    int taskIndex = last ? cbActivity->findText(last->TaskName()) : -1;
    if (taskIndex < 0)
        if (const THourvaneTask* task = tasks.DefaultTask())
            taskIndex = cbActivity->findText(task->Name());
    cbActivity->setCurrentIndex(taskIndex >= 0 ? taskIndex : (tasks.Count() > 0 ? 0 : -1));

    cbStatus->clear();
    int statusIndex = -1;
    // Statuses belong to the root, not the project. Without a root the list stays empty and the
    // index -1, so a confirmed choice carries an empty status.
    if (const THourvane* root = project.Hourvane()) {
        const THourvaneStatusList& statuses = root->Statuses();
        for (int i = 0; i < statuses.Count(); ++i)
            cbStatus->addItem(statuses.GetStatus(i)->Name());
        statusIndex = last ? cbStatus->findText(last->Status()) : -1;
        if (statusIndex < 0)
            statusIndex = cbStatus->findText(statuses.GetDefaultStatusName(ptsOpen));
        if (statusIndex < 0 && statuses.Count() > 0)
            statusIndex = 0;
    }
    cbStatus->setCurrentIndex(statusIndex);
    for (QComboBox* list : {cbActivity, cbStatus}) {
        QAbstractItemView* view = list->view();
        // Measured after filling, as the width follows the longest name; the scroll bar's width is
        // added so that it does not cover the text.
        view->setMinimumWidth(view->sizeHintForColumn(0) +
                              view->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    }

    edDescription->setText(last ? last->Description() : QString());
    // A long description shows its beginning, not its end.
    edDescription->setCursorPosition(0);
    // The picker's format ends at seconds, so the milliseconds are cut: 09:07:12.480 becomes
    // 09:07:12.
    dtpStart->SetDateTime(Now());
    dtpEnd->SetDateTime(0);
    {
        const QSignalBlocker blocker(dtpDuration);
        dtpDuration->setTime(QTime(0, 0));
    }
    // The fields above were set without any change being reported, so the enabled state is brought
    // up to date here.
    UpdateEndEnabled();

    const QPoint placed = PlaceDialog(*this, windowPos);
    // Nothing of the project is read from here on: it may be gone when the dialog closes.
    const bool confirmed = exec() == QDialog::Accepted;
    // Done for a cancelled dialog too, before the result is looked at.
    StoreDialogPlace(*this, placed, windowPos);
    // On cancel the caller's choice is left as it was.
    if (confirmed) {
        choice.Start = dtpStart->DateTime();
        choice.Task = cbActivity->currentText();
        choice.Status = cbStatus->currentText();
        choice.Description = edDescription->text();
    }
    return confirmed;
}
