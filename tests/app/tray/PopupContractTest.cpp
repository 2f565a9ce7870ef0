#include "controls/ProjectTile.h"
#include "core/model/HourvanePopup.h"
#include "core/model/HourvaneUnit.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

// What the contract needs to know of an implementation: how to make one and whether it has a
// popup form (whose making sets the module's play and pause indexes). The tray popup joins
// with a specialisation of its own and a line in TPopups.
template <class T> struct TPopupTraits;

template <> struct TPopupTraits<THourvaneNullPopup>
{
    static constexpr bool HasForm = false;
    static constexpr bool AsksQuestions = false;
};

template <class T> class PopupContract : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetHourvanePopupFactory([](THourvane&) { return std::make_unique<T>(); });
        DestroyHourvane();
    }
    void TearDown() override
    {
        DestroyHourvane();
        SetHourvanePopupFactory(nullptr);
    }
};

using TPopups = ::testing::Types<THourvaneNullPopup>;
TYPED_TEST_SUITE(PopupContract, TPopups);

TYPED_TEST(PopupContract, EveryImplementationKeepsTheModelsContract)
{
    using TTraits = TPopupTraits<TypeParam>;
    THourvane* root = GetHourvane();
    THourvanePopup& popup = root->DA();
    ASSERT_NE(dynamic_cast<TypeParam*>(&popup), nullptr) << "the root makes it through the factory";

    // Options: a set without "can move" also loses "move anywhere".
    const struct
    {
        TJvDesktopAlertOptions Set;
        TJvDesktopAlertOptions Kept;
    } options[] = {
        {daoCanClick | daoCanMove | daoCanMoveAnywhere | daoCanClose,
         daoCanClick | daoCanMove | daoCanMoveAnywhere | daoCanClose},
        {daoCanClick | daoCanMoveAnywhere, daoCanClick},
        {daoCanMoveAnywhere | daoCanClose, daoCanClose},
        {daoCanMove, daoCanMove},
        {0, 0},
    };
    for (const auto& o : options) {
        popup.SetOptions(o.Set);
        EXPECT_EQ(popup.Options(), o.Kept) << int(o.Set);
    }

    // Location: position, left and top as stored; the layout and the time window's point.
    for (const TJvDesktopAlertPosition position :
         {dapTopLeft, dapBottomRight, dapCustom, dapActiveFormBottomRight}) {
        popup.SetLocationPosition(position);
        EXPECT_EQ(popup.LocationPosition(), position);
    }
    popup.SetLocationLeft(-120);
    popup.SetLocationTop(4000);
    EXPECT_EQ(popup.LocationLeft(), -120);
    EXPECT_EQ(popup.LocationTop(), 4000);
    popup.SetLayout(ptlCompact);
    EXPECT_EQ(popup.Layout(), ptlCompact);
    popup.SetTimeWindowPosition(QPoint(15, 25));
    EXPECT_EQ(popup.TimeWindowPosition(), QPoint(15, 25));

    // Questions: never two of one data type open; another type is its own question.
    int answered = 0;
    const TQuestionEvent count = [&](void*, void*&, int32_t, bool) { ++answered; };
    const bool first =
        popup.AddQuestion(QStringLiteral("Resume"), QStringLiteral("Go on?"), nullptr, 7, count, 0);
    EXPECT_EQ(first, TTraits::AsksQuestions);
    EXPECT_FALSE(
        popup.AddQuestion(QStringLiteral("Again"), QStringLiteral("Go on?"), nullptr, 7, count, 0));
    const bool other =
        popup.AddQuestion(QStringLiteral("Idle"), QStringLiteral("Away?"), nullptr, 8, count, 0);
    // A withdrawn question calls no handler.
    popup.WithdrawQuestion(7);
    popup.WithdrawQuestion(8);
    QApplication::processEvents();
    EXPECT_EQ(answered, 0);
    if (first && !other) {
        // A popup that asks one question at a time refuses the second type while the first is
        // open, and takes it once that is gone.
        EXPECT_TRUE(popup.AddQuestion(QStringLiteral("Idle"), QStringLiteral("Away?"), nullptr, 8,
                                      count, 0));
        popup.WithdrawQuestion(8);
    }

    // Module values: the root writes its face family before each showing; a popup with a form
    // has looked up the play and pause pictures by then.
    for (const THVanFontType stale : {ftSegoe, ftArialLight}) {
        AlertFontType = stale == root->FontType() ? ftCalibriLight : stale;
        root->Execute();
        EXPECT_EQ(AlertFontType, root->FontType());
    }
    if (TTraits::HasForm) {
        EXPECT_GE(PlayButtonIndex, 0);
        EXPECT_GE(PauseButtonIndex, 0);
    }
}

} // namespace
