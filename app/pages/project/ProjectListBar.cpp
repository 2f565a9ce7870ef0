/*
 * Lays out a fixed-height toolbar with two text buttons at the left and a cloud glyph at the
 * right, and turns their click callbacks into Qt signals. The bar does no work on projects itself:
 * whoever owns it connects to the signals and tells it through the setters what may be clicked.
 * All buttons are children of the bar, so they go with it and their callbacks may hold this.
 */
#include "app/pages/project/ProjectListBar.h"

#include "controls/MervoTransparentButton.h"
#include "core/services/MervoDPI.h"

#include <QBoxLayout>

namespace {

constexpr TColor BarColor = 0x3D3D4D;

} // namespace

TProjectListBar::TProjectListBar(QWidget* parent) : TAeroPanel(parent)
{
    setObjectName(QStringLiteral("pnlProjectButtons"));
    SetAeroStyle(asNone);
    SetColor(BarColor);
    setFixedHeight(ScaleSizeToDPI(32));
    auto* row = new QHBoxLayout(this);
    // Margins of 3 above and below plus the buttons' 26 fill the bar's 32 unscaled pixels; change
    // one and the others have to follow.
    row->setContentsMargins(ScaleSizeToDPI(4), ScaleSizeToDPI(3), ScaleSizeToDPI(4),
                            ScaleSizeToDPI(3));
    row->setSpacing(ScaleSizeToDPI(4));
    const auto button = [this](const QString& name, const QString& caption, const QString& hint) {
        auto* b = new TAeroButton(this);
        b->setObjectName(name);
        b->SetAeroStyle(asNone);
        b->SetUseParent(true);
        b->SetFlat(true);
        b->SetFontColor(clWhite);
        b->SetCaption(caption);
        b->setToolTip(hint);
        b->setFixedHeight(ScaleSizeToDPI(26));
        // As wide as the caption plus padding, but not below the minimum. Unscaled, a caption of
        // 50 pixels gives 74, while one of 20 would give 44 and is raised to 60.
        b->setFixedWidth(std::max(ScaleSizeToDPI(60), b->fontMetrics().horizontalAdvance(caption) +
                                                          ScaleSizeToDPI(24)));
        return b;
    };
    btnAddProject = button(QStringLiteral("btnAddProject"), QStringLiteral("Add"),
                           QStringLiteral("Adds a new project.~Add project"));
    btnDeleteProject =
        button(QStringLiteral("btnDeleteProject"), QStringLiteral("Delete"),
               QStringLiteral("Press here to delete the active project. The action cannot be "
                              "undone.~Delete project"));
    btnAddProject->OnClick = [this](QObject*) { Q_EMIT AddClicked(); };
    btnDeleteProject->OnClick = [this](QObject*) { Q_EMIT DeleteClicked(); };
    MvTransparentButton2 = TMvTransparentButton::BarGlyphButton(
        this, QStringLiteral("MvTransparentButton2"), 0xF0ED, BarColor);
    MvTransparentButton2->setToolTip(
        QStringLiteral("Choose the cloud projects kept on this computer"));
    MvTransparentButton2->setFixedSize(ScaleSizeToDPI(30), ScaleSizeToDPI(26));
    MvTransparentButton2->OnClick = [this](QObject*) { Q_EMIT CloudClicked(); };
    row->addWidget(btnAddProject);
    row->addWidget(btnDeleteProject);
    // The stretch takes the spare width and pushes the glyph to the right edge.
    row->addStretch(1);
    row->addWidget(MvTransparentButton2);
}

void TProjectListBar::SetAddAvailable(bool available)
{
    btnAddProject->setEnabled(available);
}

// Hides the glyph altogether, whereas SetCloudEnabled leaves it in place and only stops clicks;
// the two states are independent.
void TProjectListBar::SetCloudAvailable(bool available)
{
    MvTransparentButton2->setVisible(available);
}

void TProjectListBar::SetCloudEnabled(bool enabled)
{
    MvTransparentButton2->setEnabled(enabled);
}
