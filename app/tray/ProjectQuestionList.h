#pragma once

#include "app/tray/ProjectQuestion.h"
#include "core/model/HourvanePopup.h"

#include <QString>
#include <cstdint>
#include <vector>

class TProjectButtons;

// The open questions of the popup, in the order they were asked.
class TProjectQuestionList
{
public:
    explicit TProjectQuestionList(TProjectButtons& projects) : fProjectButtons(projects) {}
    ~TProjectQuestionList();
    TProjectQuestionList(const TProjectQuestionList&) = delete;
    TProjectQuestionList& operator=(const TProjectQuestionList&) = delete;

    // Null, adding nothing, when a question of the data type is open.
    TProjectQuestion* Add(const QString& header, const QString& text, void* data, int32_t dataType,
                          TQuestionEvent onResponse, int32_t timeOut);
    int Count() const { return static_cast<int>(fItems.size()); }
    TProjectQuestion* GetQuestion(int index) const { return fItems[static_cast<size_t>(index)]; }
    TProjectQuestion* ByDataType(int32_t dataType) const;
    // Takes the panel out (it goes once the events in progress are done) and lays out again.
    void RemoveQuestion(TProjectQuestion* question);
    // Every open question's refresher.
    void RefreshTexts();
    // Gives an open question its refresher; it runs about once a minute from now on.
    void SetRefresher(TProjectQuestion* question, TQuestionTexts refresher);
    TProjectButtons& ProjectButtons() const { return fProjectButtons; }

private:
    TProjectButtons& fProjectButtons;
    std::vector<TProjectQuestion*> fItems;
};
