/*
 * Checks the processor's basic identity and stereo layout, and that the test message thread really
 * runs code handed to it.
 */
#include "product/TovrenAudioProcessor.h"
#include "tests/support/QVXTestMessageThread.h"

#include <gtest/gtest.h>

TEST (TovrenSmokeTest, ProcessorReportsStereoBusesAndTheNoneProgram)
{
    TovrenAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Tovren");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getProgramName (0), "None");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST (TovrenSmokeTest, MessageThreadRunsPostedCode)
{
    bool ran = false;
    // The flag is captured by reference, so the lambda must have finished when run returns.
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&ran]
    {
        ran = juce::MessageManager::getInstance()->isThisTheMessageThread();
    }));
    EXPECT_TRUE (ran);
}
