#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Message thread. Presses the left button on the centre of target clicks times in a row, through the
    peer of its window as the display's events arrive, with keys (Alt, Shift, ...) held throughout: JUCE
    itself then makes the presses, releases and double-clicks, in its own order, for the component
    under the pointer and its listeners. time is the events' clock in milliseconds: it moves on past a
    double-click's reach first, so no earlier press joins these. */
inline void qvxClickThroughPeer (juce::Component& target, juce::ModifierKeys keys, int clicks, juce::int64& time)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
        return;

    const auto at = peer->globalToLocal (target.localPointToGlobal (target.getLocalBounds().getCentre().toFloat()));
    const auto send = [&] (juce::ModifierKeys buttons)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons, 1.0f, 0.0f, time += 30);
    };

    // The keys of a pointer event are the keyboard's as JUCE last saw them.
    const juce::ScopedValueSetter<juce::ModifierKeys> held (juce::ModifierKeys::currentModifiers, keys);
    time += 1000;
    send (keys);

    for (int click = 0; click < clicks; ++click)
    {
        send (keys.withFlags (juce::ModifierKeys::leftButtonModifier));
        send (keys);
    }
}
