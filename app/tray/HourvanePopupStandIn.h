#pragma once

#include "core/model/HourvanePopup.h"

#include <QPointer>

class QMessageBox;

// Stands in for the tray popup window until it is built: it shows nothing of its own, but its
// questions (resume an activity after an absence) reach the user as a non-modal Yes/No box.
class THourvanePopupStandIn : public THourvaneNullPopup
{
public:
    THourvanePopupStandIn() = default;
    ~THourvanePopupStandIn() override;
    THourvanePopupStandIn(const THourvanePopupStandIn&) = delete;
    THourvanePopupStandIn& operator=(const THourvanePopupStandIn&) = delete;

    bool AddQuestion(const QString& header, const QString& text, void* data, int32_t dataType,
                     TQuestionEvent onResponse, int32_t timeOut) override;

    // The box of the open question, null when none is open.
    QMessageBox* OpenQuestion() const { return fBox; }

private:
    QPointer<QMessageBox> fBox;
    int32_t fDataType = -1;
};

// Installs the stand-in as the popup the root state object makes.
void InstallPopupStandIn();
