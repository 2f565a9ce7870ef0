/*
 * Gives the pages of reports, invoices and clients one look: background colour, light font, bar
 * buttons and the day format of date edits. The functions share no state here; each works on the
 * widget it is handed or returns a new one. Sizes are taken in design pixels and scaled here, so a
 * caller that scales them first would scale twice.
 */
#include "reports/ui/PageParts.h"

#include "controls/TransparentButton.h"
#include "core/services/MervoDPI.h"
#include "grid/FloatGridEditors.h"
#include "grid/GridDateTexts.h"
#include "platform/Fonts.h"

#include <QDateEdit>
#include <QFontMetrics>
#include <QPalette>
#include <QSignalBlocker>
#include <QWidget>

void PaintBackground(QWidget* widget, TColor color)
{
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    pal.setColor(QPalette::Base, ToQColor(color));
    widget->setPalette(pal);
}

QFont LightFont(int pixels)
{
    QFont font = FaceFont(QStringLiteral("Segoe UI Light"));
    font.setPixelSize(ScaleToDPI(pixels));
    return font;
}

TTransparentButton* NewBarButton(const QString& name, const QString& caption, int padding)
{
    // Made without a parent: the caller has to place it in a widget or delete it.
    auto* b = new TTransparentButton;
    b->setObjectName(name);
    b->SetCaption(caption);
    b->setFont(LightFont(16));
    b->SetFontColor(clWhite);
    b->SetHotTrack(true);
    b->SetFrameStyle(fsNone);
    b->SetHotTrackFontColor(0xFF00000D); // the highlight colour
    b->setFixedHeight(ScaleToDPI(32));
    // Measured in the button's own font, so setFont has to come first; the padding is the sum of
    // both sides.
    b->setMinimumWidth(QFontMetrics(b->font()).horizontalAdvance(caption) + ScaleToDPI(padding));
    return b;
}

void ShowUserDateFormat(QDateEdit* edit)
{
    PrepareGridDateFormats();
    const QSignalBlocker quiet(edit);
    edit->setDisplayFormat(OldToQtDateTimeFormat(GridDateFormats(false).ShortDateFormat));
}
