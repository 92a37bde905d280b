/*
 * Answers the host's questions about name, bus layouts and parameter ids from the product identity
 * and the arguments, keeping no state of its own; the id rule sits in a static function, so it can
 * be evaluated for a wrapper type other than the running one.
 */
#include "framework/processor/QVXProcessorOverrides.h"

#include "framework/core/QVXProductIdentity.h"

QVXProcessorOverrides::QVXProcessorOverrides (const BusesProperties& buses)
    : juce::AudioProcessor (buses)
{
}

QVXProcessorOverrides::~QVXProcessorOverrides() = default;

const juce::String QVXProcessorOverrides::getName() const
{
    return QVXProductIdentity::getName();
}

bool QVXProcessorOverrides::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // A disabled or absent main input gives an empty set, which matches neither accepted width, so
    // the layout is refused.
    const auto input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

juce::String QVXProcessorOverrides::getParameterID (int index)
{
    return makeParameterID (*this, index, wrapperType);
}

juce::String QVXProcessorOverrides::makeParameterID (const juce::AudioProcessor& processor, int index,
                                                     WrapperType wrapper)
{
    const auto& parameters = processor.getParameters();

    if (juce::isPositiveAndBelow (index, parameters.size()))
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[index]))
        {
            if (wrapper != wrapperType_AAX)
                return withId->getParameterID();

            // AAX compares ids by their first 31 characters; the ids share a long prefix, so the
            // reversed text keeps them unique.
            juce::String reversed;
            const auto id = withId->getParameterID();

            for (auto i = id.length(); --i >= 0;)
                reversed << juce::String::charToString (id[i]);

            // Keeps the id's last 31 characters, last one first; ids that differ only before those
            // would collide.
            return reversed.substring (0, 31);
        }
    }

    // Also reached by a parameter that carries no id; index -1 gives "-1".
    return juce::String (index);
}
