#include "tests/support/QVXOverlap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST (QVXOverlapTest, ASideThatArrivesLateIsWaitedFor)
{
    // Side 1 comes 200 ms after side 0. Side 0 takes no step before side 1 has come, and steps on
    // until side 1 has done its share: every one of its steps is beside side 1. The delay decides
    // nothing here; it only leaves side 0 time to run ahead, which the start gate must not allow.
    QVXOverlap overlap ({ 100, 100 });
    std::atomic<bool> lateSideCame { false };
    int stepsBeforeTheLateSideCame = 0, stepsAfter = 0, lateStepsWhenTheEarlySideEnded = 0;

    std::thread early ([&]
    {
        while (overlap.next (0))
            ++(lateSideCame.load() ? stepsAfter : stepsBeforeTheLateSideCame);
        lateStepsWhenTheEarlySideEnded = overlap.steps (1);
    });
    std::thread late ([&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        lateSideCame.store (true);
        while (overlap.next (1)) {}
    });
    early.join();
    late.join();

    EXPECT_TRUE (overlap.overlapped());
    EXPECT_EQ (stepsBeforeTheLateSideCame, 0);
    EXPECT_GE (stepsAfter, 100);
    EXPECT_GE (lateStepsWhenTheEarlySideEnded, 100);
}

TEST (QVXOverlapTest, ASideThatNeverArrivesFailsWithTheBoundsMessage)
{
    // Side 1 never comes: side 0 waits at the gate until the bound, takes no step, and the result
    // says which side fell short and that the bound ran out.
    QVXOverlap overlap ({ 10, 10 }, 100);
    int steps = 0;
    while (overlap.next (0))
        ++steps;

    const auto result = overlap.overlapped();
    EXPECT_FALSE (result);
    EXPECT_EQ (steps, 0);
    EXPECT_THAT (result.message(), testing::HasSubstr ("side 1: 0 of at least 10 steps"));
    EXPECT_THAT (result.message(), testing::HasSubstr ("the bound ran out"));
}
