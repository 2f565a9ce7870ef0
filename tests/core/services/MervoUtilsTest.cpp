/*
 * Checks three unrelated helpers: a list of names with integer values, a folder listing by file
 * mask, and a call that brings a window forward. The list test builds one list up step by step, so
 * later checks depend on earlier writes. The listing tests create real files in a temporary folder
 * and compare both the return value and the names found. The window test needs a running GUI
 * application object, which is not created here.
 */
#include "core/services/MervoUtils.h"

#include "TestSupport.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

TEST(StringIntList, NamesAreSortedUniqueAndCaseBlind)
{
    TStringIntList widths = TStringIntList::CreateSorted();
    widths.SetByName(QStringLiteral("Width"), 120);
    // A name differing only in case hits the existing entry: the value goes from 120 to 80, while
    // the first spelling "Width" stays, as Names(2) shows below.
    widths.SetByName(QStringLiteral("width"), 80);
    widths.SetByName(QStringLiteral("Start"), 60);
    widths.SetByName(QStringLiteral("activity"), 200);
    // The result is the position of the present entry: in activity, Start, Width that is 1. Its
    // value stays 60.
    EXPECT_EQ(widths.Add(QStringLiteral("START"), 1), 1) << "adding a present name is ignored";

    ASSERT_EQ(widths.Count(), 3);
    EXPECT_EQ(widths.Names(0), QStringLiteral("activity"));
    EXPECT_EQ(widths.Names(1), QStringLiteral("Start"));
    EXPECT_EQ(widths.Names(2), QStringLiteral("Width"));
    EXPECT_EQ(widths.GetByName(QStringLiteral("WIDTH")), 80);
    EXPECT_EQ(widths.GetByName(QStringLiteral("Start")), 60);
    // GetByName answers -1 for an absent name, so a stored -1 would look the same; TryGetValue
    // lets the caller choose the answer instead.
    EXPECT_EQ(widths.GetByName(QStringLiteral("End")), -1);
    EXPECT_EQ(widths.TryGetValue(QStringLiteral("End"), 5), 5);
    EXPECT_EQ(widths.TryGetValue(QStringLiteral("start"), 5), 60);

    widths.SetByIndex(0, 7);
    EXPECT_EQ(widths.GetByIndex(0), 7);
    EXPECT_THROW(widths.GetByIndex(3), EListError);
    EXPECT_THROW(widths.SetByIndex(-1, 0), EListError);
}

TEST(ListFolderFiles, MatchesTheMaskAndJoinsFullPathsWithOneDelimiter)
{
    QTemporaryDir dir;
    for (const char* name : {"data.bak", "Old.BAK", "data.xml", "notes.bak~"})
        hvtest::WriteFileBytes(dir.filePath(QString::fromLatin1(name)), "x");
    // The folder's name fits "*.bak" too, so the exact lists below also show that directories stay
    // out while the attributes are 0.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub.bak")));
    const QString folder = dir.path(); // without a trailing "/"

    QStringList list{QStringLiteral("kept")};
    EXPECT_TRUE(ListFolderFiles(folder, QStringLiteral("*.bak"), 0, list, false, false));
    // The mask must cover the whole name, which drops "notes.bak~". Case is ignored in the order
    // as well: by character code "Old.BAK" would come before "data.bak".
    EXPECT_EQ(list, (QStringList{QStringLiteral("kept"), QStringLiteral("data.bak"),
                                 QStringLiteral("Old.BAK")}));

    // The last two arguments clear the list first and put the folder in front of the names;
    // without the clearing, "kept" would still be there.
    EXPECT_TRUE(ListFolderFiles(folder, QStringLiteral("*.bak"), 0, list, true, true));
    EXPECT_EQ(list, (QStringList{folder + QStringLiteral("/data.bak"),
                                 folder + QStringLiteral("/Old.BAK")}));
    EXPECT_TRUE(
        ListFolderFiles(folder + QLatin1Char('/'), QStringLiteral("data.*"), 0, list, true, true));
    EXPECT_EQ(list, (QStringList{folder + QStringLiteral("/data.bak"),
                                 folder + QStringLiteral("/data.xml")}));

    EXPECT_TRUE(ListFolderFiles(folder, QStringLiteral("*.bak"), faDirectory, list, true, false));
    EXPECT_TRUE(list.contains(QStringLiteral("sub.bak")));

    // No match, and a missing folder: false, and a cleared list stays empty.
    EXPECT_FALSE(ListFolderFiles(folder, QStringLiteral("*.zip"), 0, list, true, false));
    EXPECT_TRUE(list.isEmpty());
    list = QStringList{QStringLiteral("kept")};
    EXPECT_FALSE(ListFolderFiles(folder + QStringLiteral("/missing"), QStringLiteral("*"), 0, list,
                                 false, false));
    EXPECT_EQ(list, QStringList{QStringLiteral("kept")});
}

TEST(ListFolderFiles, OnlyStarAndQuestionMarkAreWildcards)
{
    QTemporaryDir dir;
    for (const char* name : {"HourvaneData [2024].bak", "HourvaneData 2.bak", "data[1].bak",
                             "data1.bak", "a+b.bak", "x.y", "(1)^$.txt"})
        hvtest::WriteFileBytes(dir.filePath(QString::fromLatin1(name)), "x");
    struct TCase
    {
        const char* Mask;
        const char* Expected; // the names listed, joined by "|"; empty: no match
    };
    // If brackets formed a set, "[ad]*" would find "data1.bak" and "a+b.bak". A "?" stands for
    // exactly one character, a dot included, so "x?y" finds "x.y" and "xy" finds nothing.
    const TCase cases[] = {
        {"HourvaneData [2024].bak", "HourvaneData [2024].bak"},
        {"data[1].bak", "data[1].bak"},
        {"DATA[1].BAK", "data[1].bak"},
        {"[ad]*", ""},
        {"[!d]*.bak", ""},
        {"data?.bak", "data1.bak"},
        {"data*.bak", "data1.bak|data[1].bak"},
        {"HourvaneData*", "HourvaneData 2.bak|HourvaneData [2024].bak"},
        {"a+b.*", "a+b.bak"},
        {"x?y", "x.y"},
        {"x.?", "x.y"},
        {"xy", ""},
        {"(1)^$.txt", "(1)^$.txt"},
        {"\\(1)*", ""},
    };
    for (const TCase& c : cases) {
        QStringList list;
        EXPECT_EQ(ListFolderFiles(dir.path(), QString::fromLatin1(c.Mask), 0, list, true, false),
                  *c.Expected != 0)
            << c.Mask;
        EXPECT_EQ(list.join(u'|').toStdString(), c.Expected) << c.Mask;
    }
}

TEST(ForceForegroundWindow, RestoresAMinimisedWindowAndShowsIt)
{
    QWindow window;
    window.resize(200, 100);
    window.show();
    window.setWindowStates(Qt::WindowMinimized);
    // Without this check the test could pass on a window that had never been minimised.
    ASSERT_TRUE(window.windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(ForceForegroundWindow(&window));
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(ForceForegroundWindow(nullptr));
}
