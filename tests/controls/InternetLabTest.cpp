/*
 * Sends synthetic mouse events to a link label and checks what a click would open, whether it
 * marks the label as visited, and how the label sizes itself to its caption. The fixture installs
 * a recording launcher before each test, so an opened address ends up in a list and no browser
 * starts. A test sets up a label, clicks it through the fixture's helper, then compares that list,
 * the visited flag and the event count.
 */
#include "controls/InternetLab.h"
#include "core/services/MervoBrowseURL.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Records what would have opened instead of opening it.
class TRecordingLauncher : public IBrowserLauncher
{
public:
    QStringList Opened;
    QString DefaultBrowser() override { return QStringLiteral("/usr/bin/true"); }
    bool StartBrowser(const QString&, const QStringList& arguments) override
    {
        // A lone address argument is recorded as plain text, just as OpenWithDesktop records it,
        // so the tests need not know which way the label took.
        Opened.append(arguments.join(QLatin1Char(' ')));
        return true;
    }
    bool OpenWithDesktop(const QUrl& url) override
    {
        Opened.append(url.toString());
        return true;
    }
};

class InternetLink : public ::testing::Test
{
protected:
    void SetUp() override { SetBrowserLauncher(&Launcher); }
    // The launcher is handed over by pointer, so it is withdrawn here, before the fixture member
    // it points to is destroyed.
    void TearDown() override { SetBrowserLauncher(nullptr); }

    void Click(TinternetLink& link, QPoint release)
    {
        const QPoint press(2, 2);
        QMouseEvent down(QEvent::MouseButtonPress, press, link.mapToGlobal(press), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&link, &down);
        // The button that changed is still the left one, but none is held any more, hence NoButton
        // for the state.
        QMouseEvent up(QEvent::MouseButtonRelease, release, link.mapToGlobal(release),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&link, &up);
    }

    TRecordingLauncher Launcher;
};

TEST_F(InternetLink, ReleaseOutsideOpensNothing)
{
    TinternetLink link;
    link.SetCaption(QStringLiteral("Hourvane on the web"));
    link.SetLink(QStringLiteral("https://example.org/help"));
    int events = 0;
    link.OnLinkClick = [&](QObject*) { ++events; };
    Click(link, QPoint(link.width() + 5, 2));
    EXPECT_FALSE(link.Clicked());
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(Launcher.Opened.isEmpty());

    // The far edges still count as on the label.
    Click(link, QPoint(link.width(), link.height()));
    // Pixels run from 0 to width() - 1, so this release lies one past the last column and row: the
    // hit test includes both bounds.
    EXPECT_TRUE(link.Clicked());
    EXPECT_EQ(events, 1);
    EXPECT_EQ(Launcher.Opened, QStringList{QStringLiteral("https://example.org/help")});
}

TEST_F(InternetLink, WhatAClickOpens)
{
    TinternetLink link;
    link.SetCaption(QStringLiteral("Write to us"));
    link.SetLink(QStringLiteral("support@example.org"));
    link.SetIsEmail(true);
    Click(link, {2, 2});
    EXPECT_EQ(Launcher.Opened, QStringList{QStringLiteral("mailto:support@example.org")});

    // Not a link: the event and the visited colour only.
    Launcher.Opened.clear();
    link.SetIsEmail(false);
    link.SetIsLink(false);
    // The first click left the flag set; without this reset the check below would pass even if the
    // click did nothing.
    link.SetClicked(false);
    int events = 0;
    link.OnLinkClick = [&](QObject*) { ++events; };
    Click(link, {2, 2});
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(link.Clicked());
    EXPECT_TRUE(Launcher.Opened.isEmpty());

    // Only web and mail addresses are handed on: never a file or a program.
    link.SetIsLink(true);
    for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm", "smb://host/share"}) {
        link.SetLink(QString::fromLatin1(address));
        Click(link, {2, 2});
        EXPECT_FALSE(link.DoLinkClick()) << address;
    }
    EXPECT_TRUE(Launcher.Opened.isEmpty());
}

TEST_F(InternetLink, Bounds)
{
    TinternetLink link;
    const QString caption = QStringLiteral("A rather long caption that does not fit the label");
    link.SetCaption(caption);
    const QSize fitted = link.size();
    EXPECT_EQ(fitted, link.sizeHint());
    EXPECT_GT(fitted.width(), 150);

    link.SetFixedWidth(true);
    link.resize(80, fitted.height());
    // With the width fixed, a longer caption must leave the label at 80 pixels.
    link.SetCaption(caption + QStringLiteral(" at all"));
    EXPECT_EQ(link.size(), QSize(80, fitted.height()));
}

} // namespace
