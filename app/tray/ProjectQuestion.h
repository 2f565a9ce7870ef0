#pragma once

#include "controls/AeroPanel.h"
#include "core/model/HourvanePopup.h"

#include <QString>
#include <QTimer>
#include <cstdint>

class QLabel;
class TProjectQuestionList;

// A yes-or-no question in the popup, between the header and the tiles; with a time-out it
// counts down and answers No by itself.
class TProjectQuestion : public TAeroPanel
{
    Q_OBJECT

public:
    TProjectQuestion(TProjectQuestionList& list, QWidget* parent);
    ~TProjectQuestion() override;

    QString HeaderText() const;
    void SetHeaderText(const QString& value);
    QString CaptionText() const;
    void SetCaptionText(const QString& value);
    QString TimeText() const;
    void* Data() const { return fData; }
    int32_t DataType() const { return fDataType; }
    int32_t TimeOut() const { return fTimeOut; }
    void SetTimeOut(int32_t value);
    bool Answered() const { return fAnswered; }
    TAeroButton* YesButton() const { return fYes; }
    TAeroButton* NoButton() const { return fNo; }

    // The height the panel needs at its current width.
    int QuestionHeight() const;
    // Places the labels and buttons for the panel's size.
    void Arrange();
    // One second of the countdown (the timer's tick).
    void QuestionCountdown();
    // Asks the refresher for the texts as of now; true when they changed.
    bool RefreshTexts();
    // Answers once; the panel then goes.
    void QuestionAnswered(bool confirmed);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TProjectQuestionList;
    void PlaceTimeLabel();

    TProjectQuestionList& fQuestions;
    QLabel* fHeaderLabel = nullptr;
    QLabel* fCaptionLabel = nullptr;
    QLabel* fTimeLabel = nullptr;
    TAeroButton* fYes = nullptr;
    TAeroButton* fNo = nullptr;
    void* fData = nullptr;
    TQuestionEvent fOnResponse;
    TQuestionTexts fRefresher;
    int32_t fDataType = 0;
    int32_t fTimeOut = 0;
    bool fAnswered = false;
    QTimer fTimer;
    QTimer fRefreshTimer;
};
