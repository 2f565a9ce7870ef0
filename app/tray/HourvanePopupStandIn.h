#pragma once

#include "core/model/HourvanePopup.h"

#include <QPointer>

#include <memory>

class QMessageBox;
class QWidget;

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
    void WithdrawQuestion(int32_t dataType) override;

    // The window a question stays above (transient for it); the main window.
    void SetOwnerWindow(QWidget* owner);
    // Brings the open question up over its owner, which has just come to the front.
    void RaiseQuestion();

    // The box of the open question, null when none is open.
    QMessageBox* OpenQuestion() const { return fBox; }

private:
    QPointer<QMessageBox> fBox;
    QPointer<QWidget> fOwner;
    int32_t fDataType = -1;
    // Set once the open question's handler ran or must not run any more.
    std::shared_ptr<bool> fAnswered;
};

// Installs the stand-in as the popup the root state object makes.
void InstallPopupStandIn();
