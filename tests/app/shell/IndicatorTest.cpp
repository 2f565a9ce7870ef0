#include "app/shell/Indicator.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QColor Behind(0x3D, 0x4D, 0x4D);

// A parent of 40 × 40 that fills itself with Behind.
void Paint(QWidget& parent)
{
    parent.resize(40, 40);
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Behind);
    parent.setPalette(palette);
}

TEST(Indicator, SpeedFramesAndBackground)
{
    QWidget parent;
    Paint(parent);
    TIndicator indicator(&parent);
    indicator.move(10, 10);
    EXPECT_EQ(indicator.Interval(), 100);
    indicator.SetSpeed(16);
    EXPECT_EQ(indicator.Interval(), 62);
    for (const auto& [speed, kept, interval] : std::initializer_list<std::tuple<int, int, int>>{
             {0, 1, 1000}, {-5, 1, 1000}, {5000, 1000, 1}}) {
        indicator.SetSpeed(speed);
        EXPECT_EQ(indicator.Speed(), kept) << speed;
        EXPECT_EQ(indicator.Interval(), interval) << speed;
    }
    for (int i = 0; i < 11; ++i)
        indicator.Tick();
    EXPECT_EQ(indicator.FrameIndex(), 11);
    indicator.Tick();
    EXPECT_EQ(indicator.FrameIndex(), 0);

    // Inactive: nothing but what lies behind it.
    parent.show();
    indicator.SetActive(false);
    indicator.GrabBackGround();
    const QImage inactive = indicator.Picture().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < inactive.height(); ++y)
        for (int x = 0; x < inactive.width(); ++x)
            ASSERT_EQ(inactive.pixelColor(x, y), Behind) << x << "," << y;
    indicator.SetActive(true);
    EXPECT_TRUE(indicator.findChild<QTimer*>()->isActive());
    EXPECT_NE(indicator.Picture().convertToFormat(QImage::Format_RGB32), inactive);
    // Each frame differs from the one before it.
    const QImage& a = TIndicator::Frame(0, 1);
    const QImage& b = TIndicator::Frame(1, 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(TIndicator::Frame(3, 2).size(), QSize(32, 32)) << "drawn at the dense screen's ratio";
    indicator.SetActive(false);
    EXPECT_FALSE(indicator.findChild<QTimer*>()->isActive());

    // A fixed colour replaces the snapshots.
    indicator.FillBackGround(Qt::white);
    indicator.SetActive(true);
    indicator.SetActive(false);
    EXPECT_EQ(indicator.Picture().pixelColor(0, 0), QColor(Qt::white));
}

// The first paint finds no snapshot yet: it takes one after the paint, not inside it, where Qt
// refuses to render the parent ("Recursive repaint detected") and the snapshot stays empty.
TEST(Indicator, TheFirstSnapshotIsTakenOutsideAPaint)
{
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    {
        QWidget parent;
        Paint(parent);
        TIndicator indicator(&parent);
        indicator.move(10, 10);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
        parent.repaint();
        QApplication::processEvents();
        EXPECT_EQ(indicator.Picture().pixelColor(0, 0), Behind);
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.filter(QStringLiteral("repaint")).isEmpty())
        << warnings.join(u'\n').toStdString();
}

} // namespace
