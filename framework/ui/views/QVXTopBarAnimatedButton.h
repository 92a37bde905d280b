#pragma once

#include "framework/ui/controls/QVXButton.h"

#include <memory>

class QVXLoadingAnimation;

/** A top-bar icon button that shows a small loading animation in place of its icon while the work it
    stands for runs. A 100 ms timer asks hasActiveJobs() and switches between the icon and the
    animation; the animation restarts from phase 0 each time it appears. Clicks do not toggle.
    Message thread. */
class QVXTopBarAnimatedButton : public QVXButton,
                                public juce::Timer
{
public:
    explicit QVXTopBarAnimatedButton (QVXProcessorInterface* processorInterfaceToUse);
    ~QVXTopBarAnimatedButton() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Every 100 ms: follows hasActiveJobs(), then runs onTimerTick(). Public so that a test can drive
        a tick without waiting for the timer. */
    void timerCallback() override;
    /** Whether the work the animation stands for is running now. */
    virtual bool hasActiveJobs() = 0;
    /** Runs at the end of every tick; nothing here. */
    virtual void onTimerTick() {}

    bool isAnimating() const noexcept { return animating; }
    QVXLoadingAnimation& getLoadingAnimation() noexcept { return *loadingAnimation; }

private:
    bool animating = false;
    std::unique_ptr<QVXLoadingAnimation> loadingAnimation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXTopBarAnimatedButton)
};
