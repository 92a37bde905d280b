#include "framework/core/QVXThrottledCount.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace
{
struct Step
{
    std::int64_t count, atMs, due;
};

struct ThrottleCase
{
    const char* name;
    std::vector<Step> steps;
    std::int64_t heldBackAtEnd;
};

void PrintTo (const ThrottleCase& row, std::ostream* out) { *out << row.name; }

class QVXThrottledCountTable : public testing::TestWithParam<ThrottleCase> {};
} // namespace

TEST_P (QVXThrottledCountTable, SaysTheFirstAtOnceAndTheRestSummedOncePerInterval)
{
    QVXThrottledCount counter (60000);

    for (const auto& step : GetParam().steps)
    {
        SCOPED_TRACE (testing::Message() << step.count << " at " << step.atMs << " ms");
        EXPECT_EQ (counter.add (step.count, step.atMs), step.due);
    }

    EXPECT_EQ (counter.takeHeldBack(), GetParam().heldBackAtEnd);
    EXPECT_EQ (counter.takeHeldBack(), 0);
}

INSTANTIATE_TEST_SUITE_P (Table, QVXThrottledCountTable, testing::Values (
    ThrottleCase { "nothing", { { 0, 0, 0 }, { 0, 70000, 0 } }, 0 },
    // A flood: one look after another, 40 ms apart, for two minutes and a bit.
    ThrottleCase { "flood", { { 5, 1000, 5 }, { 7, 1040, 0 }, { 7, 30000, 0 }, { 7, 61000, 21 }, { 3, 61040, 0 },
                              { 0, 120999, 0 }, { 1, 121000, 4 }, { 2, 121040, 0 } }, 2 },
    // Looks that find nothing neither say anything nor restart the interval.
    ThrottleCase { "quiet looks", { { 0, 0, 0 }, { 2, 10, 2 }, { 0, 20000, 0 }, { 0, 60009, 0 }, { 1, 60010, 1 } }, 0 },
    // After a quiet spell of more than the interval, the next events are said at once.
    ThrottleCase { "spells", { { 1, 0, 1 }, { 1, 90000, 1 }, { 1, 90001, 0 } }, 1 },
    // A steady clock may start anywhere, at 0 or below.
    ThrottleCase { "clock at zero", { { 3, 0, 3 }, { 3, 59999, 0 }, { 0, 60000, 3 } }, 0 },
    ThrottleCase { "negative clock", { { 3, -100000, 3 }, { 3, -50000, 0 }, { 0, -40000, 3 } }, 0 }),
    [] (const testing::TestParamInfo<ThrottleCase>& row)
    {
        auto name = std::string (row.param.name);
        for (auto& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });
