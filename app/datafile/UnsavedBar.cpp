/*
 * Shows a coloured strip with a sentence about data that is not on disk, and a button that leads
 * to the data file's SaveElsewhere. The bar keeps no state of its own: at each UnsavedChanged,
 * Follow reads the state from the data file again, has CaptionOf build the text and shows or hides
 * the bar. The data file is held by reference and must outlive the bar.
 */
#include "app/datafile/UnsavedBar.h"

#include "app/datafile/MainFormDataFile.h"
#include "core/services/MervoDPI.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

TUnsavedBar::TUnsavedBar(TMainFormDataFile& dataFile, QWidget* parent)
    : QWidget(parent), fDataFile(dataFile)
{
    setObjectName(QStringLiteral("pnlUnsaved"));
    // A plain child widget does not paint its palette's Window colour unless this is set.
    setAutoFillBackground(true);
    // A warning's colours, apart from the update bar's pale yellow: this one is about the data.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xA8, 0x1E, 0x1E));
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    auto* layout = new QHBoxLayout(this);
    const int gap = ScaleSizeToDPI(5);
    layout->setContentsMargins(ScaleSizeToDPI(8), gap, gap, gap);
    layout->setSpacing(ScaleSizeToDPI(8));
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgUnsaved"));
    const int size = ScaleSizeToDPI(16);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    layout->addWidget(icon);
    fCaption = new QLabel(this);
    fCaption->setObjectName(QStringLiteral("lbUnsaved"));
    // The caption carries a folder path and a reason: as plain text, a "<" or "&" in them is shown
    // as it stands, not read as markup.
    fCaption->setTextFormat(Qt::PlainText);
    fCaption->setWordWrap(true);
    fCaption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont bold = fCaption->font();
    bold.setBold(true);
    fCaption->setFont(bold);
    layout->addWidget(fCaption, 1);
    fSaveElsewhere = new QPushButton(QStringLiteral("Save elsewhere..."), this);
    fSaveElsewhere->setObjectName(QStringLiteral("btnSaveElsewhere"));
    layout->addWidget(fSaveElsewhere, 0, Qt::AlignVCenter);
    connect(fSaveElsewhere, &QPushButton::clicked, this, [this] { fDataFile.SaveElsewhere(); });
    connect(&fDataFile, &TMainFormDataFile::UnsavedChanged, this, &TUnsavedBar::Follow);
    // The signal tells later changes only; this call takes over the state that already holds at
    // construction.
    Follow();
}

QString TUnsavedBar::Caption() const
{
    return fCaption->text();
}

QString TUnsavedBar::CaptionOf(const QString& reason, const QString& copy, bool tried)
{
    // The reason decides alone: without one the text is empty, whatever the copy and tried say.
    if (reason.isEmpty())
        return QString();
    // Each arg works on its own literal before the pieces are joined, so a "%1" inside the reason
    // is not replaced by the path.
    QString text = QStringLiteral("Changes are not saved: %1.").arg(reason);
    if (!copy.isEmpty())
        text += QStringLiteral(" A copy is kept in \"%1\" until a save succeeds.")
                    .arg(QDir::toNativeSeparators(copy));
    else if (tried)
        text += QStringLiteral(" No copy of them could be kept: save them elsewhere.");
    else
        text += QStringLiteral(" Each save keeps a copy in another folder instead.");
    return text;
}

void TUnsavedBar::Follow()
{
    fCaption->setText(CaptionOf(fDataFile.UnsavedReason(), fDataFile.UnsavedCopy(),
                                fDataFile.UnsavedCopyTried()));
    setVisible(fDataFile.Unsaved());
}
