#include "app/dialogs/SelectTimeForm.h"

#include "app/dialogs/DialogSupport.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr double OneSecond = 1.0 / 86400.0;

template <class T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TSelectTimeForm::TSelectTimeForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectTimeForm"));
    setWindowTitle(QStringLiteral("Select time"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    Image1 = Named(new QLabel(this), "Image1");
    // It has no picture: kept out of the layout, so the choices do not sit behind a gap.
    Image1->setFixedSize(32, 32);
    Image1->hide();
    Label1 = Named(new QLabel(QStringLiteral("At which time you want to switch projects:"), this),
                   "Label1");
    rbMinutesAgo = Named(new QRadioButton(QStringLiteral("Minutes ago:"), this), "rbMinutesAgo");
    rbMinutesAgo->setChecked(true);
    seMinutesAgo = Named(new QSpinBox(this), "seMinutesAgo");
    seMinutesAgo->setRange(0, 180);
    seMinutesAgo->setSingleStep(5);
    seMinutesAgo->setValue(30);
    rbHoursAgo = Named(new QRadioButton(QStringLiteral("Hours ago:"), this), "rbHoursAgo");
    seHoursAgo = Named(new QSpinBox(this), "seHoursAgo");
    seHoursAgo->setRange(1, 100);
    seHoursAgo->setValue(1);
    rbOnTime = Named(new QRadioButton(QStringLiteral("On time:"), this), "rbOnTime");
    JvTimeEdit1 = Named(new QTimeEdit(this), "JvTimeEdit1");
    JvTimeEdit1->setDisplayFormat(QStringLiteral("HH:mm"));
    // Editing a value says which way the user means.
    connect(seMinutesAgo, &QSpinBox::valueChanged, rbMinutesAgo,
            [this] { rbMinutesAgo->setChecked(true); });
    connect(seHoursAgo, &QSpinBox::valueChanged, rbHoursAgo,
            [this] { rbHoursAgo->setChecked(true); });
    connect(JvTimeEdit1, &QTimeEdit::timeChanged, rbOnTime, [this] { rbOnTime->setChecked(true); });
    // The edits share one width, wide enough for "180" and "23:59" with their arrows.
    const int editWidth = qMax(JvTimeEdit1->sizeHint().width(), seMinutesAgo->sizeHint().width()) +
                          fontMetrics().horizontalAdvance(QLatin1Char('0')) * 2;
    for (QWidget* edit : {static_cast<QWidget*>(seMinutesAgo), static_cast<QWidget*>(seHoursAgo),
                          static_cast<QWidget*>(JvTimeEdit1)})
        edit->setFixedWidth(editWidth);

    Button1 = Named(new QPushButton(QStringLiteral("OK"), this), "Button1");
    Button1->setDefault(true);
    Button2 = Named(new QPushButton(QStringLiteral("Cancel"), this), "Button2");
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Button1, QDialogButtonBox::AcceptRole);
    buttons->addButton(Button2, QDialogButtonBox::RejectRole);
    // OK checks the choice first; only a sound one closes the dialog.
    connect(Button1, &QPushButton::clicked, this, &TSelectTimeForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* choices = new QGridLayout;
    choices->setColumnMinimumWidth(1, fontMetrics().horizontalAdvance(QStringLiteral("M")) * 2);
    choices->addWidget(rbMinutesAgo, 0, 0);
    choices->addWidget(seMinutesAgo, 0, 2);
    choices->addWidget(rbHoursAgo, 1, 0);
    choices->addWidget(seHoursAgo, 1, 2);
    choices->addWidget(rbOnTime, 2, 0);
    choices->addWidget(JvTimeEdit1, 2, 2);
    choices->setColumnStretch(3, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(Label1);
    right->addSpacing(6);
    right->addLayout(choices);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(right);
    layout->addSpacing(8);
    layout->addStretch(1);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

double TSelectTimeForm::ChosenTime(double now) const
{
    // The present moment's distance from the nearest whole minute (within half a minute
    // either way): a typed time of day means that minute as the clock now runs.
    const double minutes = std::nearbyint(now * 1440.0);
    const double offset = now - minutes / 1440.0;
    if (rbMinutesAgo->isChecked())
        return fTime - seMinutesAgo->value() / 1440.0;
    if (rbHoursAgo->isChecked())
        return fTime - seHoursAgo->value() / 24.0;
    const QTime typed = JvTimeEdit1->time();
    return DateOf(fTime) + EncodeTime(typed.hour(), typed.minute(), 0, 0) + offset;
}

void TSelectTimeForm::Button1Click()
{
    if (rbOnTime->isChecked() && !JvTimeEdit1->hasAcceptableInput()) {
        ShowDialogMessage(this, QStringLiteral("Please enter the time as hours and minutes, "
                                               "for example 14:30."));
        JvTimeEdit1->setFocus();
        return;
    }
    const double now = Now();
    const double chosen = ChosenTime(now);
    if (chosen > now + OneSecond) {
        ShowDialogMessage(this, QStringLiteral("The chosen time, %1, lies in the future. Please "
                                               "choose a time that has passed.")
                                    .arg(DialogTimeText(chosen)));
        return;
    }
    if (fNotBefore != 0 && chosen < fNotBefore) {
        ShowDialogMessage(this, QStringLiteral("The chosen time, %1, lies before the start of the "
                                               "running activity (%2). Please choose a later "
                                               "time.")
                                    .arg(DialogTimeText(chosen), DialogTimeText(fNotBefore)));
        return;
    }
    fTime = chosen;
    accept();
}

bool TSelectTimeForm::Execute(double& time, QPoint& windowPos, double notBefore, QWidget* parent)
{
    TSelectTimeForm form(parent);
    form.fTime = time;
    form.fNotBefore = notBefore;
    {
        // Showing the given time is not the user choosing "On time".
        const QSignalBlocker blocker(form.JvTimeEdit1);
        form.JvTimeEdit1->setTime(SerialToTime(time));
    }
    const QPoint placed = PlaceDialog(form, windowPos);
    const bool confirmed = form.exec() == QDialog::Accepted;
    StoreDialogPlace(form, placed, windowPos);
    if (confirmed)
        time = form.fTime;
    return confirmed;
}
