#include "app/tray/HourvanePopupStandIn.h"

#include "controls/MessageBox.h"

#include <QMessageBox>
#include <QTimer>

THourvanePopupStandIn::~THourvanePopupStandIn()
{
    delete fBox;
}

bool THourvanePopupStandIn::AddQuestion(const QString& header, const QString& text, void* data,
                                        int32_t dataType, TQuestionEvent onResponse,
                                        int32_t timeOut)
{
    if (fBox && fDataType == dataType)
        return false;
    fDataType = dataType;
    // Transient for the main window: brought over the question, the window would hide it and
    // the user would start a timer without seeing it.
    QMessageBox* box =
        TMessageBox::MakeBox(fOwner.data(), {TMessageBox::TKind::Question, text,
                                             TMessageBox::Yes | TMessageBox::No,
                                             TMessageBox::NoButton, TMessageBox::NoButton, header})
            .release();
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    fBox = box;
    // Called once: by the answer or by the end of the time-out, whichever comes first.
    auto answered = std::make_shared<bool>(false);
    fAnswered = answered;
    const auto answer = [this, box, data, dataType, onResponse, answered](bool confirmed) {
        if (*answered)
            return;
        *answered = true;
        void* value = data;
        if (onResponse)
            onResponse(box, value, dataType, confirmed);
        fDataType = -1;
    };
    // A message box finishes with the standard button chosen; closing it counts as No.
    QObject::connect(box, &QMessageBox::finished, box,
                     [answer](int result) { answer(result == QMessageBox::Yes); });
    if (timeOut > 0)
        QTimer::singleShot(timeOut * 1000, box, [box] { box->done(QMessageBox::No); });
    box->show();
    return true;
}

void THourvanePopupStandIn::WithdrawQuestion(int32_t dataType)
{
    if (!fBox || fDataType != dataType)
        return;
    *fAnswered = true;
    fDataType = -1;
    fBox->close();
    fBox = nullptr;
}

void THourvanePopupStandIn::SetOwnerWindow(QWidget* owner)
{
    fOwner = owner;
}

void THourvanePopupStandIn::RaiseQuestion()
{
    if (fBox && fBox->isVisible())
        fBox->raise();
}

void InstallPopupStandIn()
{
    SetHourvanePopupFactory([] { return std::make_unique<THourvanePopupStandIn>(); });
}
