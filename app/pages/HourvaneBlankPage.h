#pragma once

#include "controls/HourvanePage.h"

// A page this version does not have yet: a note under the page's given name, so that the page
// bar's button does not lead to a blank screen.
class THourvaneBlankPage : public THourvanePage
{
    Q_OBJECT

public:
    // What: the page's subject in the note ("reports").
    THourvaneBlankPage(IHourvaneShell& shell, const QString& name, const QString& what,
                       QWidget* parent = nullptr);
};
