/*
 * Keeps the popup's open questions and carries each from asking to removal. The data type is the
 * key: one question of a type can be open at a time. Changes to the list or to the texts end in a
 * ReAlign of the popup. An answered question stays listed while its handler runs and is taken out
 * afterwards.
 */
#include "app/tray/ProjectQuestionList.h"

#include "app/tray/HourvaneAlertForm.h"
#include "app/tray/ProjectButtons.h"

#include <algorithm>

// The panels are also children of the popup's widget, so the list must be destroyed before that
// widget. Deleting a child takes it off its parent.
TProjectQuestionList::~TProjectQuestionList()
{
    for (TProjectQuestion* question : fItems)
        delete question;
}

TProjectQuestion* TProjectQuestionList::Add(const QString& header, const QString& text, void* data,
                                            int32_t dataType, TQuestionEvent onResponse,
                                            int32_t timeOut)
{
    if (ByDataType(dataType))
        return nullptr;
    auto* question = new TProjectQuestion(*this, &fProjectButtons.Parent());
    question->setObjectName(QStringLiteral("Question%1").arg(dataType));
    question->SetHeaderText(header);
    question->SetCaptionText(text);
    question->fData = data;
    question->fDataType = dataType;
    question->fOnResponse = std::move(onResponse);
    question->SetTimeOut(timeOut);
    fItems.push_back(question);
    // Laid out last, when the panel is listed and has the texts its height depends on.
    fProjectButtons.ReAlign();
    return question;
}

TProjectQuestion* TProjectQuestionList::ByDataType(int32_t dataType) const
{
    for (TProjectQuestion* question : fItems)
        if (question->DataType() == dataType)
            return question;
    return nullptr;
}

void TProjectQuestionList::RemoveQuestion(TProjectQuestion* question)
{
    // A question that is no longer listed is ignored, so removing it twice does no harm.
    const auto it = std::find(fItems.begin(), fItems.end(), question);
    if (it == fItems.end())
        return;
    fItems.erase(it);
    // Settled: no tick or refresh may reach it any more.
    question->fAnswered = true;
    question->fTimer.stop();
    question->fRefreshTimer.stop();
    // Its button may still be inside its click: the panel goes once that is over.
    question->hide();
    question->deleteLater();
    fProjectButtons.ReAlign();
}

void TProjectQuestionList::RefreshTexts()
{
    bool changed = false;
    for (TProjectQuestion* question : fItems) {
        // The call stands left of the || so that each question is refreshed even after an earlier
        // one has changed. Refreshers must not add or remove questions, as this loop walks the
        // list itself.
        changed = question->RefreshTexts() || changed;
        if (question->fRefresher && !question->fRefreshTimer.isActive())
            question->fRefreshTimer.start();
    }
    if (changed)
        fProjectButtons.ReAlign();
}

// The first call comes one interval later, not at once. An empty refresher stops the ticking.
void TProjectQuestionList::SetRefresher(TProjectQuestion* question, TQuestionTexts refresher)
{
    question->fRefresher = std::move(refresher);
    if (question->fRefresher)
        question->fRefreshTimer.start();
    else
        question->fRefreshTimer.stop();
}
