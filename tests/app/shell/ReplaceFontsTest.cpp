/*
 * Checks font substitution over a small widget tree. A table gives each control a starting font
 * and the family and boldness expected after one ReplaceMissingFonts call on the root. Later
 * checks reuse the same tree, so they depend on the fonts that the first pass left behind.
 */
#include "app/shell/FontSubstitution.h"
#include "controls/AeroPanel.h"
#include "controls/MervoTransparentButton.h"
#include "controls/TransparentButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(ReplaceFonts, OverASmallTree)
{
    auto font = [](const char* face, bool bold, bool light = false) {
        QFont f(QString::fromLatin1(face), 11);
        // setBold also sets the weight, to normal when false, so the light weight has to come
        // after it or it would be lost.
        f.setBold(bold);
        if (light)
            f.setWeight(QFont::Light);
        return f;
    };
    QWidget root;
    auto* captioned = new TAeroPanel(&root);
    captioned->SetCaption(QStringLiteral("Report filters"));
    auto* bare = new TAeroPanel(&root);
    auto* inBare = new QLabel(QStringLiteral("inside"), bare);
    auto* boldLabel = new QLabel(QStringLiteral("bold"), captioned);
    auto* plainLabel = new QLabel(QStringLiteral("plain"), &root);
    auto* lightEdit = new QLineEdit(&root);
    auto* lightButton = new TMvTransparentButton(&root);
    auto* otherButton = new QPushButton(&root);
    auto* transparent = new TTransparentButton(&root);
    struct TCase
    {
        QWidget* Control;
        QFont Before;
        QString Family;
        bool Bold;
        bool Light;
    };
    // Bold and light Segoe UI become Arial, while normal weight and Calibri stay. The panel
    // without a caption and the QPushButton keep their bold Segoe UI, yet the label inside that
    // panel still changes.
    const TCase cases[] = {
        {captioned, font("Segoe UI", true), "Arial", true, false},
        {bare, font("Segoe UI", true), "Segoe UI", true, false},
        {inBare, font("Segoe UI", true), "Arial", true, false},
        {boldLabel, font("Segoe UI", true), "Arial", true, false},
        {plainLabel, font("Segoe UI", false), "Segoe UI", false, false},
        {lightEdit, font("Segoe UI", false, true), "Arial", false, false},
        {lightButton, font("Segoe UI", false, true), "Arial", false, false},
        {otherButton, font("Segoe UI", true), "Segoe UI", true, false},
        {transparent, font("Calibri", true), "Calibri", true, false},
    };
    // Every control gets its own family, size and weight, so none is inherited from a parent
    // panel.
    for (const TCase& c : cases)
        c.Control->setFont(c.Before);
    ReplaceMissingFonts(&root, 3); // Arial, "Arial Light" ... as the font type names them
    for (const TCase& c : cases) {
        const QFont after = c.Control->font();
        EXPECT_EQ(after.family(), c.Family) << qPrintable(c.Control->metaObject()->className());
        EXPECT_EQ(after.bold(), c.Bold) << qPrintable(c.Control->metaObject()->className());
        EXPECT_EQ(after.pointSize(), 11);
    }
    // "Segoe UI Light" of the light substitution is the face at light weight.
    EXPECT_LE(lightButton->font().weight(), QFont::Light);
    // The first font type has its faces: nothing changes.
    plainLabel->setFont(font("Segoe UI", true));
    ReplaceMissingFonts(&root, 0);
    EXPECT_EQ(plainLabel->font().family(), "Segoe UI");
    // Three controls now hold bold Segoe UI: bare, otherButton and plainLabel. The first two are
    // kinds passed over above, which leaves a count of 1.
    EXPECT_EQ(
        ReplaceFonts(&root, QStringLiteral("Segoe UI"), QStringLiteral("Carlito"), fsBold, fsBold),
        1);
}

} // namespace
