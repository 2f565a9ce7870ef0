#include "app/dialogs/SelectTimeForm.h"

#include "app/dialogs/DateTimePickerEx.h"
#include "app/dialogs/DialogSupport.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include "ui_SelectTimeForm.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <cmath>
#include <tuple>
#include <utility>

namespace {

constexpr double OneSecond = 1.0 / 86400.0;

} // namespace

TSelectTimeForm::TSelectTimeForm(QWidget* parent)
    : QDialog(parent), fUi(std::make_unique<Ui::TSelectTimeForm>())
{
    fUi->setupUi(this);
    // It has no picture: kept out of the layout, so the choices do not sit behind a gap.
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setFixedSize(32, 32);
    image->hide();
    // Editing a value says which way the user means, also while its text is no number yet.
    for (const auto& [edit, choice] : {std::pair{fUi->seMinutesAgo, fUi->rbMinutesAgo},
                                       std::pair{fUi->seHoursAgo, fUi->rbHoursAgo}}) {
        QRadioButton* way = choice;
        connect(edit, &TNumberSpinBox::Typed, this, [way] { way->setChecked(true); });
        connect(edit, &QDoubleSpinBox::valueChanged, this, [way] { way->setChecked(true); });
    }
    connect(fUi->JvTimeEdit1, &QTimeEdit::timeChanged, this,
            [this] { fUi->rbOnTime->setChecked(true); });
    // A time typed over the selected text is read whole, not field by field into the old one.
    InstallSectionKeys(fUi->JvTimeEdit1);
    // The edits share one width, wide enough for "180", "1.25" and "23:59" with their arrows.
    const int editWidth =
        qMax(fUi->JvTimeEdit1->sizeHint().width(), fUi->seMinutesAgo->sizeHint().width()) +
        fontMetrics().horizontalAdvance(QLatin1Char('0')) * 3;
    for (QWidget* edit :
         {static_cast<QWidget*>(fUi->seMinutesAgo), static_cast<QWidget*>(fUi->seHoursAgo),
          static_cast<QWidget*>(fUi->JvTimeEdit1)})
        edit->setFixedWidth(editWidth);
    fUi->choices->setColumnMinimumWidth(1,
                                        fontMetrics().horizontalAdvance(QStringLiteral("M")) * 2);
    // OK checks the choice first; only a sound one closes the dialog.
    connect(fUi->Button1, &QPushButton::clicked, this, &TSelectTimeForm::Button1Click);
    connect(fUi->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TSelectTimeForm::~TSelectTimeForm() = default;

double TSelectTimeForm::ChosenTime(double now) const
{
    // The present moment's distance from the nearest whole minute (within half a minute
    // either way): a typed time of day means that minute as the clock now runs.
    const double minutes = std::nearbyint(now * 1440.0);
    const double offset = now - minutes / 1440.0;
    if (fUi->rbMinutesAgo->isChecked())
        return fTime - fUi->seMinutesAgo->value() / 1440.0;
    if (fUi->rbHoursAgo->isChecked())
        return fTime - fUi->seHoursAgo->value() / 24.0;
    const QTime typed = fUi->JvTimeEdit1->time();
    return DateOf(fTime) + EncodeTime(typed.hour(), typed.minute(), 0, 0) + offset;
}

void TSelectTimeForm::Button1Click()
{
    for (const auto& [edit, choice, unit] :
         {std::tuple{fUi->seMinutesAgo, fUi->rbMinutesAgo, QStringLiteral("minutes")},
          std::tuple{fUi->seHoursAgo, fUi->rbHoursAgo, QStringLiteral("hours")}}) {
        if (!choice->isChecked())
            continue;
        if (edit->Readable()) {
            // Taken now: OK may come by a click while the entry has not ended.
            edit->interpretText();
            continue;
        }
        const QString typed = edit->text().trimmed();
        edit->Restore();
        ShowDialogMessage(this,
                          QStringLiteral("\"%1\" is not a number of %2 from %3 to %4 "
                                         "(such as %5). The %2 stay %6.")
                              .arg(typed, unit, edit->textFromValue(edit->minimum()),
                                   edit->textFromValue(edit->maximum()), edit->textFromValue(1.5),
                                   edit->textFromValue(edit->value())));
        edit->setFocus();
        edit->selectAll();
        return;
    }
    if (fUi->rbOnTime->isChecked() && !fUi->JvTimeEdit1->hasAcceptableInput()) {
        ShowDialogMessage(this, QStringLiteral("Please enter the time as hours and minutes, "
                                               "for example 14:30."));
        fUi->JvTimeEdit1->setFocus();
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
        const QSignalBlocker blocker(form.fUi->JvTimeEdit1);
        form.fUi->JvTimeEdit1->setTime(SerialToTime(time));
    }
    const QPoint placed = PlaceDialog(form, windowPos);
    const bool confirmed = form.exec() == QDialog::Accepted;
    StoreDialogPlace(form, placed, windowPos);
    if (confirmed)
        time = form.fTime;
    return confirmed;
}
