/*
 * Checks a header that rolls its container open and closed by changing the container's height.
 * Each test builds a small section, toggles the header and compares the container's height, the
 * open state and the recorded change events. Whether a section is open is read from its height, so
 * resizing the container from outside changes the answer as well. With animation on, the steps run
 * from the event loop and the event comes once the target is reached, so those tests must wait;
 * otherwise the new height is there on return.
 */
#include "controls/OrvikRollUp.h"
#include "KitTestSupport.h"
#include "platform/ImageList.h"

#include <QApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A section as the forms build one: a container of fixed height holding the header at the
// top and one control below it.
struct TSection
{
    // The control's bottom edge fixes the open height, which comes to 103 for the default of 100.
    // The align policy decides whether the container may be resized at all: an expanding one keeps
    // its height.
    explicit TSection(int controlBottom = 100, QSizePolicy::Policy align = QSizePolicy::Fixed)
    {
        Container.setSizePolicy(QSizePolicy::Preferred, align);
        // The starting height of 30 is neither the closed 25 nor the open 103, so a toggle has
        // some way to go in either direction.
        Container.setGeometry(0, 0, 200, 30);
        Header = new TOrvikRollUp(&Container);
        Header->setGeometry(0, 0, 200, 20);
        Control = new QWidget(&Container);
        Control->setGeometry(0, 25, 200, controlBottom - 25);
        // The handler keeps a pointer to this section, so the section must stay where it was
        // built; its QWidget member already rules out copying.
        Header->OnOpenChanged = [this](QObject* sender) { Events.push_back(sender); };
    }
    QWidget Container;
    TOrvikRollUp* Header;
    QWidget* Control;
    std::vector<QObject*> Events;
};

// Records every height a widget is resized to.
class THeightLog : public QObject
{
public:
    std::vector<int> Heights;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            Heights.push_back(static_cast<QResizeEvent*>(event)->size().height());
        // False lets the event go on to the widget, which still has to handle its resize.
        return false;
    }
};

TEST(OrvikRollUp, AnimationHeights)
{
    std::vector<int> up{30};
    for (int h = 40; h <= 100; h += 10)
        up.push_back(h);
    up.push_back(103);
    EXPECT_EQ(TOrvikRollUp::AnimationHeights(30, 103), up);
    // Closing rounds 43 down to 40 and goes on in tens; after 30 the next ten would pass the
    // target, so the list ends on 25 itself.
    EXPECT_EQ(TOrvikRollUp::AnimationHeights(43, 25), (std::vector<int>{40, 30, 25}));
    EXPECT_EQ(TOrvikRollUp::AnimationHeights(25, 25), (std::vector<int>{25}));
}

TEST(OrvikRollUp, AnimatedOpenAndClose)
{
    TSection section;
    section.Header->SetAnimate(true);
    // Hidden widgets collect their resize events: show it to see every step.
    section.Container.show();
    THeightLog log;
    // Installed after show(), so that the log holds only the heights of the animation.
    section.Container.installEventFilter(&log);
    section.Header->SetIsOpen(true);
    // The steps run from the event loop; nothing has moved yet.
    EXPECT_TRUE(section.Header->Animating());
    EXPECT_EQ(section.Container.height(), 30);
    EXPECT_TRUE(section.Events.empty());
    ASSERT_TRUE(kittest::WaitFor([&] { return !section.Events.empty(); }, 5000));
    // Starts at 40 although the list of heights starts at 30: the container already has that
    // height, and setting it again causes no resize event.
    std::vector<int> expected;
    for (int h = 40; h <= 100; h += 10)
        expected.push_back(h);
    expected.push_back(103);
    EXPECT_EQ(log.Heights, expected);
    EXPECT_EQ(section.Events, std::vector<QObject*>{section.Header});
    EXPECT_TRUE(section.Header->IsOpen());

    section.Header->SetIsOpen(false);
    ASSERT_TRUE(kittest::WaitFor([&] { return section.Events.size() == 2; }, 5000));
    // The header's 20 pixels plus a collapse margin of 5.
    EXPECT_EQ(section.Container.height(), 25);
    EXPECT_FALSE(section.Header->IsOpen());
}

TEST(OrvikRollUp, NewToggleTakesOverFromARunningOne)
{
    TSection section;
    section.Header->SetAnimate(true);
    section.Header->SetIsOpen(true);
    // Stops waiting part of the way up, at 50 or more of 103, while the opening still has steps to
    // go.
    ASSERT_TRUE(kittest::WaitFor([&] { return section.Container.height() >= 50; }, 5000));
    section.Header->SetAnimate(false);
    section.Header->SetIsOpen(false);
    EXPECT_FALSE(section.Header->Animating());
    EXPECT_EQ(section.Container.height(), 25);
    // Only the toggle that reached its target reports.
    QApplication::processEvents();
    EXPECT_EQ(section.Events.size(), 1u);
}

TEST(OrvikRollUp, OpenStateFollowsTheContainer)
{
    TSection section;
    section.Header->SetCollapseMargin(0);
    section.Header->SetIsOpen(true);
    EXPECT_EQ(section.Container.height(), 103);
    section.Header->SetIsOpen(false);
    // Without a margin only the header's own 20 pixels remain.
    EXPECT_EQ(section.Container.height(), 20);
    EXPECT_FALSE(section.Header->IsOpen());
    section.Header->SetCollapseMargin(5);
    section.Container.setFixedHeight(25);
    EXPECT_FALSE(section.Header->IsOpen());
    // One pixel above header plus margin, 20 + 5, is enough to count as open; exactly 25 is
    // closed.
    section.Container.setFixedHeight(26);
    EXPECT_TRUE(section.Header->IsOpen());

    // Without a container the header reports its default.
    TOrvikRollUp lone;
    EXPECT_FALSE(lone.IsOpen());
    lone.SetDefaultIsOpen(true);
    EXPECT_TRUE(lone.IsOpen());
}

TEST(OrvikRollUp, ClientAlignedContainerDoesNotClose)
{
    TSection section(100, QSizePolicy::Expanding);
    section.Container.resize(200, 150);
    section.Header->SetIsOpen(false);
    EXPECT_EQ(section.Container.height(), 150);
    // The toggle is reported even though the height did not change.
    EXPECT_EQ(section.Events.size(), 1u);
}

TEST(OrvikRollUp, ImageClickToggles)
{
    TImageList images(16, 16);
    QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    images.Add(picture);
    images.Add(picture);
    TSection section;
    // 25 is the closed height, so the click below has to open the section.
    section.Container.resize(200, 25);
    section.Header->SetImages(0, &images);
    section.Header->SetOpenImageIndex(0);
    section.Header->SetCloseImageIndex(1);
    section.Header->DoDraw();
    // The index set as the open image shows while the section is closed, as the picture stands for
    // what a click will do; once open, the other one takes its place.
    EXPECT_EQ(section.Header->ImageIndex(0), 0);
    int clicks = 0;
    section.Header->OnImageClick = [&](TAeroPanel*, int) { ++clicks; };
    const QPoint at = section.Header->ImageRect(0).center();
    const auto click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, at, section.Header->mapToGlobal(at),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(section.Header, &press);
    };
    click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(section.Header->IsOpen());
    EXPECT_EQ(section.Header->ImageIndex(0), 1);
    section.Header->SetRollUpEnabled(false);
    click();
    // Disabling the roll-up stops the toggle, not the click event.
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(section.Header->IsOpen());
}

TEST(OrvikRollUp, PairedHeaders)
{
    TSection first;
    TSection second;
    first.Header->Loaded();
    second.Header->Loaded();
    // Drops whatever loading may have reported, so the checks below see only the toggles.
    first.Events.clear();
    second.Events.clear();
    second.Header->SetExchangePanel(first.Header);
    EXPECT_EQ(first.Header->ExchangePanel(), second.Header);
    std::vector<QObject*> firstEvents;
    first.Header->OnOpenChanged = [&](QObject* sender) { firstEvents.push_back(sender); };

    second.Header->SetIsOpen(true);
    EXPECT_EQ(second.Container.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(first.Container.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(first.Container.height(), 25);
    EXPECT_EQ(second.Events, std::vector<QObject*>{second.Header});
    // Both handlers hear of the change, and each gets the header that was toggled as the sender,
    // not its own.
    EXPECT_EQ(firstEvents, std::vector<QObject*>{second.Header});

    // Closing the second opens the first.
    second.Header->SetIsOpen(false);
    EXPECT_EQ(second.Container.height(), 25);
    EXPECT_EQ(first.Container.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    // Clearing the link clears it both ways; a freed partner is no partner.
    second.Header->SetExchangePanel(nullptr);
    EXPECT_EQ(first.Header->ExchangePanel(), nullptr);
    // On the heap so that it can be destroyed before the test ends; its container takes the header
    // with it.
    auto third = std::make_unique<TSection>();
    first.Header->SetExchangePanel(third->Header);
    third.reset();
    EXPECT_EQ(first.Header->ExchangePanel(), nullptr);
    // The first section was left expanding, and in that state it would not close. Made fixed
    // again, it must close by itself, with no partner left to open.
    first.Container.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    first.Header->SetIsOpen(false);
    EXPECT_EQ(first.Container.height(), 25);
}

} // namespace
