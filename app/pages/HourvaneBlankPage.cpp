/*
 * Builds a page that holds nothing but one centred note, its %1 filled with the subject the caller
 * passes.
 */
#include "app/pages/HourvaneBlankPage.h"

#include <QBoxLayout>
#include <QLabel>

THourvaneBlankPage::THourvaneBlankPage(IHourvaneShell& shell, const QString& name,
                                       const QString& what, QWidget* parent)
    : THourvanePage(shell, name, parent)
{
    auto* note = new QLabel(
        QStringLiteral("The %1 page is not part of this version of Hourvane yet.").arg(what), this);
    // Given names are unique within the window: each page's note has its own.
    note->setObjectName(name + QLatin1String("NotYet"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    // Given the page as its parent, the layout installs itself there, so the note is resized with
    // the page.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
}
