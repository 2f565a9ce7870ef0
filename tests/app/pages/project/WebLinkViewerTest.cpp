/*
 * Feeds text with link lines to TWebViewFrame and checks what becomes of them: the parsed list,
 * the row of buttons, and what a click hands to the launcher. The parser is tried alone through
 * ParseLinks, then through Interpret, which builds the buttons from its text and counts each
 * rebuild. Clicks end in a recording launcher, so the tests can read every address that would have
 * been opened. A last test saves a picture of the frame when a folder for it is set.
 */
#include "app/pages/project/HourvaneWebViews.h"

#include "../../RecordingLauncher.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(WebLinkViewer, InterpretReadsTheLinkLines)
{
    struct TCase
    {
        const char* Name;
        const char* Text;
        QList<TWebLink> Links;
    };
    // The fields are name, address, user and password. The first "=" ends the name, "|" ends the
    // address and the first ":" after it ends the user, so "ann:p@ss:w=rd" gives "ann" and
    // "p@ss:w=rd". Without "|" the last two stay empty.
    const TCase cases[] = {
        {"one link",
         "[Wiki=https://wiki.example.org/p]",
         {{"Wiki", "https://wiki.example.org/p", "", ""}}},
        {"no closing bracket",
         "[Wiki=https://wiki.example.org/p",
         {{"Wiki", "https://wiki.example.org/p", "", ""}}},
        {"credentials apart",
         "[Board=https://b.example.org/x|ann:p@ss:w=rd]",
         {{"Board", "https://b.example.org/x", "ann", "p@ss:w=rd"}}},
        {"only the first = splits",
         "[A=b=https://x.example/?q=1]",
         {{"A", "b=https://x.example/?q=1", "", ""}}},
        {"no = or no [ gives none", "[Wiki]\nWiki=https://x.example\n  text", {}},
        {"in order, other lines skipped, CR LF",
         "Notes first\r\n[One=https://1.example]\r\nmore\r\n[Two=https://2.example]",
         {{"One", "https://1.example", "", ""}, {"Two", "https://2.example", "", ""}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TWebViewFrame::ParseLinks(QString::fromUtf8(c.Text)), c.Links);
    }

    TWebViewFrame frame;
    frame.resize(800, 300);
    frame.Interpret(QStringLiteral("[One=https://1.example]\n[Two=https://2.example]"));
    EXPECT_EQ(frame.Rebuilds(), 1);
    ASSERT_EQ(frame.Buttons().size(), 2);
    // The first link stands at the right edge, the next one to its left.
    EXPECT_GT(frame.Buttons()[0]->x(), frame.Buttons()[1]->x());
    // QRect::right() is the last column inside the rectangle, x + width - 1. With a margin of 5 in
    // a frame 800 wide that is column 794.
    EXPECT_EQ(frame.Buttons()[0]->geometry().right(), 800 - 5 - 1);
    QPushButton* first = frame.Buttons()[0];
    frame.Interpret(QStringLiteral("[One=https://1.example]\n[Two=https://2.example]"));
    EXPECT_EQ(frame.Rebuilds(), 1) << "the same text keeps the buttons";
    EXPECT_EQ(frame.Buttons()[0], first);
    // An empty text differs from the one before, so it counts as a rebuild and takes the old
    // buttons away.
    frame.Interpret(QString());
    EXPECT_EQ(frame.Rebuilds(), 2);
    EXPECT_TRUE(frame.Buttons().isEmpty());
}

TEST(WebLinkViewer, CredentialsNeverLeaveTheProgram)
{
    // Declared before the frame and so destroyed after it: the recorder stands for as long as the
    // frame can open anything.
    hvtest::TScopedLauncher scoped;
    // A browser that would take credentials in the address.
    scoped.Launcher.Browser = QStringLiteral("/opt/google/chrome/chrome");
    TWebViewFrame frame;
    frame.resize(800, 300);
    frame.show();
    frame.Interpret(QStringLiteral("[Board=https://b.example.org/x|ann:s3cret pw]\n"
                                   "[Local=file:///etc/passwd]"));
    ASSERT_EQ(frame.Buttons().size(), 2);
    QPushButton* board = frame.Buttons()[0];
    EXPECT_EQ(board->toolTip(), QStringLiteral("https://b.example.org/x"));
    QTest::mouseClick(board, Qt::LeftButton);
    QTest::mouseClick(board, Qt::LeftButton, Qt::ControlModifier);
    // Only web addresses open.
    QTest::mouseClick(frame.Buttons()[1], Qt::LeftButton);
    // Three clicks, two openings: the plain and the Ctrl click on the web address count, the file
    // address still gets a button but adds nothing.
    ASSERT_EQ(scoped.Launcher.Count(), 2);
    for (const QString& opened : scoped.Launcher.Everything()) {
        EXPECT_FALSE(opened.contains(QStringLiteral("s3cret"))) << opened.toStdString();
        EXPECT_FALSE(opened.contains(QStringLiteral("ann"))) << opened.toStdString();
        EXPECT_TRUE(opened.contains(QStringLiteral("https://b.example.org/x")));
    }
    // Ctrl: a new window.
    ASSERT_EQ(scoped.Launcher.Started.size(), 1);
    // Compared as a whole list, so an extra argument would fail here too.
    EXPECT_EQ(
        scoped.Launcher.Started[0].Arguments,
        QStringList({QStringLiteral("--new-window"), QStringLiteral("https://b.example.org/x")}));
    // The list and every hint leave them out as well.
    auto* list = frame.findChild<QListWidget*>(QStringLiteral("lvLinks"));
    for (int i = 0; i < list->count(); ++i) {
        EXPECT_FALSE(list->item(i)->text().contains(QStringLiteral("s3cret")));
        EXPECT_FALSE(list->item(i)->toolTip().contains(QStringLiteral("s3cret")));
    }
    // The clicked button is marked.
    EXPECT_TRUE(frame.Buttons()[1]->styleSheet().contains(QStringLiteral("yellow")));
    // The mark follows the last click, even one that opened nothing, and leaves the button clicked
    // before.
    EXPECT_FALSE(board->styleSheet().contains(QStringLiteral("color: yellow")));
    // "Close" hides the frame and tells.
    bool closed = false;
    // The lambda runs directly within the click, so the flag can be read right after it without
    // waiting for events.
    QObject::connect(&frame, &TWebViewFrame::Closed, [&] { closed = true; });
    QTest::mouseClick(frame.findChild<QPushButton*>(QStringLiteral("btnCloseWebLinks")),
                      Qt::LeftButton);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(frame.isVisible());
}

TEST(WebLinkViewer, Screenshots)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    // Makes the missing parent folders as well and succeeds when the folder is already there;
    // save() would not create it.
    QDir().mkpath(folder);
    TWebViewFrame frame;
    frame.resize(760, 220);
    frame.show();
    frame.Interpret(QStringLiteral(
        "Links of the redesign:\n[Staging=https://staging.example.org/redesign]\n"
        "[Customer's issue tracker with a long name=https://tracker.example.org/projects/"
        "website-redesign-2026|ann:secret]\n[Design files=https://files.example.org/d/42]"));
    QApplication::processEvents();
    // The name takes the rounded pixel ratio of the screen, so 1.0 gives "@1x" and 1.5 gives
    // "@2x".
    EXPECT_TRUE(frame.grab().save(
        folder + QStringLiteral("/web-links@%1x.png").arg(qRound(frame.devicePixelRatioF()))));
}

} // namespace
