#pragma once

#include "controls/AeroPanel.h"

class TAeroButton;
class TMvTransparentButton;

// The bar under the project list, on the project page's toolbar colours: "Add", "Delete" and
// the glyph that chooses the cloud projects kept on this computer. The buttons go out as
// signals; "Add" and the glyph are offered only while the page can answer them.
class TProjectListBar : public TAeroPanel
{
    Q_OBJECT

public:
    explicit TProjectListBar(QWidget* parent = nullptr);

    void SetAddAvailable(bool available);
    void SetCloudAvailable(bool available);
    // The glyph shows but takes no click while a choice of cloud projects runs.
    void SetCloudEnabled(bool enabled);

Q_SIGNALS:
    void AddClicked();
    void DeleteClicked();
    void CloudClicked();

private:
    TAeroButton* btnAddProject = nullptr;
    TAeroButton* btnDeleteProject = nullptr;
    TMvTransparentButton* MvTransparentButton2 = nullptr;
};
