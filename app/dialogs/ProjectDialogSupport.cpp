/*
 * Shared parts of the project dialogs: placement, the button row, the choice of a source project
 * and the binding of a dialog to one project. ExecuteFor stores the root and the serial, lets the
 * derived class fill itself and runs the dialog modally. While it runs, Project and SelectSource
 * work from that stored pair. Serial 0 stands for no project throughout.
 */
#include "app/dialogs/ProjectDialogSupport.h"

#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"

#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

void CentreProjectDialog(QDialog& dialog, QWidget* over)
{
    // Sized first, since the centring below uses the final width and height.
    dialog.adjustSize();
    QRect area;
    if (over && over->window()->isVisible())
        area = over->window()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        area = screen->availableGeometry();
    else if (QGuiApplication::primaryScreen())
        area = QGuiApplication::primaryScreen()->availableGeometry();
    // Without a window or a screen the area stays invalid and the dialog is not moved. An area
    // 1000 by 800 at the origin has its centre at (499, 399), so a dialog of 400 by 200 goes to
    // (299, 299).
    if (area.isValid())
        dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

TProjectGridButtons AddProjectGridButtons(QDialog& dialog, QBoxLayout& layout)
{
    TProjectGridButtons b;
    auto* buttons = new QHBoxLayout;
    b.Add = new QPushButton(QStringLiteral("Add"), &dialog);
    b.Add->setObjectName(QStringLiteral("btnAdd"));
    b.Delete = new QPushButton(QStringLiteral("Delete"), &dialog);
    b.Delete->setObjectName(QStringLiteral("btnDelete"));
    b.Import = new QPushButton(QStringLiteral("Import..."), &dialog);
    b.Import->setObjectName(QStringLiteral("btnImport"));
    b.OK = new QPushButton(QStringLiteral("OK"), &dialog);
    b.OK->setObjectName(QStringLiteral("btnOK"));
    b.OK->setDefault(true);
    b.Cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    b.Cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(b.Add);
    buttons->addWidget(b.Delete);
    buttons->addWidget(b.Import);
    buttons->addStretch(1);
    buttons->addWidget(b.OK);
    buttons->addWidget(b.Cancel);
    layout.addLayout(buttons);
    return b;
}

int64_t SelectSourceProject(QWidget* parent, THourvane& root, int64_t exceptSerial,
                            const QString& prompt,
                            const std::function<bool(const THourvaneProject&)>& offer,
                            const TSelectSourceProject& choose)
{
    // Filled in step with names, so that an index in the combo box is also the index of the
    // serial.
    QList<int64_t> offered;
    QStringList names;
    for (const auto& project : root.Projects()) {
        if (project->Serial() != exceptSerial && offer(*project)) {
            offered.append(project->Serial());
            names.append(project->Name());
        }
    }
    if (choose) {
        const int64_t chosen = choose(offered);
        // The answer is checked against the offered serials, so a caller gets 0 or a project that
        // passed the filter.
        return offered.contains(chosen) ? chosen : 0;
    }
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SelectProjectDialog"));
    dialog.setWindowTitle(QStringLiteral("Select Project"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(prompt, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* list = new QComboBox(&dialog);
    list->setObjectName(QStringLiteral("cbProjects"));
    list->addItems(names);
    // Long names stay readable in the list; the closed box is cut with an ellipsis.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(24);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Fixed at the layout's preferred size, but at least 243 by 103.
    dialog.setFixedSize(dialog.sizeHint().expandedTo(QSize(243, 103)));
    CentreProjectDialog(dialog, parent);
    // The index is -1 when no project was offered, so OK on an empty list also returns 0.
    if (dialog.exec() != QDialog::Accepted || list->currentIndex() < 0)
        return 0;
    return offered.value(list->currentIndex());
}

bool TProjectBoundDialog::ExecuteFor(THourvaneProject* aProject)
{
    // A project without an owning root is refused, because later lookups go through the root.
    if (!aProject || !aProject->Hourvane())
        return false;
    fRoot = aProject->Hourvane();
    fProjectSerial = aProject->Serial();
    // Must follow the two assignments, as Fill may call Project. OK is disabled only afterwards,
    // so that nothing done while filling leaves it enabled.
    Fill();
    OkButton()->setEnabled(false);
    CentreProjectDialog(*this, parentWidget());
    return exec() == QDialog::Accepted;
}

// Passes the bound serial as the exception, so a project is never offered as its own source. Gives
// 0 before ExecuteFor has bound a root.
int64_t TProjectBoundDialog::SelectSource(const QString& prompt,
                                          const std::function<bool(const THourvaneProject&)>& offer)
{
    return fRoot ? SelectSourceProject(this, *fRoot, fProjectSerial, prompt, offer, fSelectSource)
                 : 0;
}

// Searches the root on every call, so the result should not be kept across anything that runs an
// event loop. The root itself is held as a plain pointer and has to outlive the dialog's run.
THourvaneProject* TProjectBoundDialog::Project() const
{
    return fRoot ? fRoot->ProjectBySerial(fProjectSerial) : nullptr;
}
