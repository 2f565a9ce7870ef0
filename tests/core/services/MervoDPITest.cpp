/*
 * Checks the scaling of lengths, font sizes and forms from a design resolution to a screen
 * resolution. The functions under test work through global resolution values, so each test sets
 * them with SetScreenDPI or InitMervoDPI, or relies on the start-up state that the fixture
 * restores. Forms are stood in for by a recorder that keeps the multiplier and divider it is
 * handed instead of resizing anything.
 */
#include "core/services/MervoDPI.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Puts the resolution globals back to their state before start-up when a test ends.
class MervoDPITest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        DesignDPI = 1;
        ScreenDPI = 1;
        ScaledPx1 = 1;
        ScaledPx2 = 2;
        ScaledPx4 = 4;
        ScaledPx8 = 8;
        ScaledPx10 = 10;
    }
};

class TRecordingForm : public IScalableControl
{
public:
    explicit TRecordingForm(bool platformScaled) : fPlatformScaled(platformScaled) {}
    bool PlatformScaled() const override { return fPlatformScaled; }
    void ScaleBy(int multiplier, int divider) override { fCalls.push_back({multiplier, divider}); }

    // The answer given to ScaleFormToDPI: true means that the form is already scaled elsewhere and
    // must be left alone.
    bool fPlatformScaled;
    std::vector<std::pair<int, int>> fCalls;
};

struct TDpiCase
{
    int dpi;
    int of1, ofMinus1, of3, of10, ofMinus10, px4;
};

} // namespace

TEST_F(MervoDPITest, ScalesLengthsWithHalvesAwayFromZero)
{
    const TDpiCase cases[] = {
        {96, 1, -1, 3, 10, -10, 4},
        {120, 1, -1, 4, 13, -13, 5}, // 1.25 → 1, 3.75 → 4, 12.5 → 13, 5
        {144, 2, -2, 5, 15, -15, 6}, // 1.5 → 2, −1.5 → −2, 4.5 → 5
    };
    for (const TDpiCase& c : cases) {
        SCOPED_TRACE(c.dpi);
        SetScreenDPI(c.dpi);
        EXPECT_EQ(DesignDPI, 96);
        EXPECT_EQ(ScreenDPI, c.dpi);
        EXPECT_EQ(ScaleToDPI(0), 0);
        EXPECT_EQ(ScaleToDPI(1), c.of1);
        EXPECT_EQ(ScaleToDPI(-1), c.ofMinus1);
        EXPECT_EQ(ScaleToDPI(3), c.of3);
        EXPECT_EQ(ScaleToDPI(10), c.of10);
        EXPECT_EQ(ScaleToDPI(-10), c.ofMinus10);
        EXPECT_EQ(ScaleSizeToDPI(3), c.of3);
        EXPECT_EQ(ScaledPx1, c.of1);
        EXPECT_EQ(ScaledPx4, c.px4);
        EXPECT_EQ(ScaledPx10, c.of10);
        EXPECT_EQ(ScaleFontSize(9), 9);
        EXPECT_EQ(ScaleFontSize(0), 0);
        // Font sizes pass through unchanged at each resolution tried, and a negative one is
        // refused instead of being scaled.
        EXPECT_THROW(ScaleFontSize(-12), Exception);
    }
}

TEST_F(MervoDPITest, ReturnsInputBeforeStartUpAndSaturatesInsteadOfWrapping)
{
    EXPECT_EQ(ScaleToDPI(-7), -7);
    EXPECT_EQ(ScaleToDPI(2147483647), 2147483647);

    SetScreenDPI(144);
    // At 144 the exact result would be one and a half times the largest int, so the value stays at
    // the limit.
    EXPECT_EQ(ScaleToDPI(2147483647), 2147483647);
    // The smallest int is written as a subtraction because 2147483648 on its own does not fit in
    // an int.
    EXPECT_EQ(ScaleToDPI(-2147483647 - 1), -2147483647 - 1);
}

TEST_F(MervoDPITest, FormsAndFramesAreScaledOnlyWhenNobodyElseDoes)
{
    SetScreenDPI(96);
    TRecordingForm atDesign(false);
    ScaleFormToDPI(atDesign);
    ScaleControlToDPI(atDesign);
    EXPECT_TRUE(atDesign.fCalls.empty());

    SetScreenDPI(144);
    TRecordingForm selfScaled(true);
    ScaleFormToDPI(selfScaled);
    EXPECT_TRUE(selfScaled.fCalls.empty());

    TRecordingForm form(false);
    ScaleFormToDPI(form);
    // Stops the test here on a wrong count, since the next line indexes the first call.
    ASSERT_EQ(form.fCalls.size(), 1u);
    EXPECT_EQ(form.fCalls[0], std::make_pair(144, 96));

    // A frame is scaled whatever its form does.
    TRecordingForm frame(true);
    ScaleControlToDPI(frame);
    EXPECT_EQ(frame.fCalls.size(), 1u);
}

TEST_F(MervoDPITest, StartUpTakesTheScreensLogicalResolution)
{
    InitMervoDPI();
    EXPECT_EQ(DesignDPI, 96);
    // The real resolution depends on the machine, so only its sign and its agreement with the
    // ready-made lengths can be checked.
    EXPECT_GT(ScreenDPI, 0);
    EXPECT_EQ(ScaledPx8, ScaleToDPI(8));
}
