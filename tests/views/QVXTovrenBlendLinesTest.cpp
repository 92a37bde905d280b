/*
 * Checks how a balance value is split into three line amounts, and how those amounts show once
 * painted. The first test feeds plain numbers to the static calculation, with no component; the
 * second paints a real component on the message thread and samples pixels.
 */
#include "product/QVXTovrenBlendLines.h"

#include "framework/constants/QVXInterfaceDefines.h"
#include "tests/views/QVXPhaserViewsFixture.h"

TEST (QVXTovrenBlendLinesPure, BalanceSharesTheLinesBetweenBendCenterAndSpread)
{
    struct Case { float balance, left, centre, right; };
    // Each row's amounts add up to 1: at 0.25, halfway between Bend only and Center only, both get
    // 0.5.
    const Case cases[] = {
        { 0.0f, 1.0f, 0.0f, 0.0f },     // -100 %: Bend only
        { 0.25f, 0.5f, 0.5f, 0.0f },
        { 0.5f, 0.0f, 1.0f, 0.0f },     // 0 %: Center only
        { 0.75f, 0.0f, 0.5f, 0.5f },    // +50 %
        { 1.0f, 0.0f, 0.0f, 1.0f },     // +100 %: Spread only
        { -0.5f, 1.0f, 0.0f, 0.0f },    // outside the range every amount stays within 0..1
        { -1.0f, 1.0f, 0.0f, 0.0f },    // the unset value of a widget without a parameter
        { 1.5f, 0.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        const auto a = QVXTovrenBlendLines::getAmounts (c.balance);
        // The streamed balance names the failing row, since all rows share these lines.
        EXPECT_FLOAT_EQ (a.left, c.left) << c.balance;
        EXPECT_FLOAT_EQ (a.centre, c.centre) << c.balance;
        EXPECT_FLOAT_EQ (a.right, c.right) << c.balance;
    }
}

class QVXTovrenBlendLinesTest : public QVXPhaserViewsFixture {};

TEST_F (QVXTovrenBlendLinesTest, LitLineIsVioletAndTheOthersGrey)
{
    onMessageThread ([&]
    {
        QVXTovrenBlendLines lines (&services);
        lines.setBounds (0, 0, 746, 431);
        bool self = true, children = true;
        lines.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE (lines.getPath (i).isEmpty()) << i;

        // Balance at +100 %: the Spread line ends violet, the Bend line grey.
        lines.setWatchedParameter (nullptr, 1.0f);
        const auto image = paintImage (lines);
        // Both sample points are tied to the 746 by 431 bounds set above; another size would move
        // the lines away from them.
        const auto rightEnd = image.getPixelAt (538, 326);
        const auto leftEnd = image.getPixelAt (264, 326);
        EXPECT_GT (rightEnd.getAlpha(), 100);
        EXPECT_GT (rightEnd.getBlue(), rightEnd.getRed() + 60) << rightEnd.toDisplayString (true);
        // Without this check an unpainted pixel, with blue and red both 0, would pass as grey.
        EXPECT_GT (leftEnd.getAlpha(), 100);
        EXPECT_LT (std::abs ((int) leftEnd.getBlue() - (int) leftEnd.getRed()), 40) << leftEnd.toDisplayString (true);
    });
}
