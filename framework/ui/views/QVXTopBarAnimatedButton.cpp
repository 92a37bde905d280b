/*
 * Polls for running work and swaps the icon for a loading animation. The timer compares
 * hasActiveJobs() with the animating flag, and paint() reads that flag, so the picture lags the
 * work by up to about one tick.
 */
#include "framework/ui/views/QVXTopBarAnimatedButton.h"

#include "framework/ui/toolkit/QVXLoadingAnimation.h"

namespace
{
constexpr int tickMilliseconds = 100;
constexpr int animationSize = 14;
constexpr float animationDotSize = 2.5f;
} // namespace

QVXTopBarAnimatedButton::QVXTopBarAnimatedButton (QVXProcessorInterface* processorInterfaceToUse)
    : QVXButton (processorInterfaceToUse)
{
    setClickingTogglesState (false);

    loadingAnimation = std::make_unique<QVXLoadingAnimation> (processorInterfaceToUse);
    // The animation lies over the button's centre, so it must let clicks through.
    loadingAnimation->setInterceptsMouseClicks (false, false);
    loadingAnimation->setDotSize (animationDotSize);
    addChildComponent (*loadingAnimation);

    startTimer (tickMilliseconds);
}

QVXTopBarAnimatedButton::~QVXTopBarAnimatedButton()
{
    // timerCallback() dereferences the animation, so the timer stops before the animation goes.
    stopTimer();
    loadingAnimation.reset();
}

void QVXTopBarAnimatedButton::timerCallback()
{
    const auto active = hasActiveJobs();

    // Only a change of state touches the animation; other ticks go straight to onTimerTick().
    if (active != animating)
    {
        animating = active;
        loadingAnimation->setVisible (active);

        if (active)
        {
            loadingAnimation->setPhase (0.0f);
            loadingAnimation->setCallVBlankCallback (true);
            loadingAnimation->repaint();
        }
        else
        {
            loadingAnimation->setCallVBlankCallback (false);
        }

        repaint();
    }

    onTimerTick();
}

void QVXTopBarAnimatedButton::paint (juce::Graphics& g)
{
    // While animating the animation stands in for the icon.
    if (! animating)
        juce::Button::paint (g);
}

void QVXTopBarAnimatedButton::resized()
{
    QVXButton::resized();

    // A 40 by 30 button puts the 14 pixel square at x 13, y 8.
    if (loadingAnimation != nullptr)
        loadingAnimation->setBounds (getLocalBounds().withSizeKeepingCentre (animationSize, animationSize));
}
