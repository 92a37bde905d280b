#pragma once

#include "framework/graph/QVXAtomicWrapper.h"

#include <juce_data_structures/juce_data_structures.h>

/** A property of a juce::ValueTree mirrored into an atomic for a reader that may not touch the tree.

    The message thread points it at a tree, an identifier and a default (referTo); from then on the
    tree's listener call stores every change of that property into the atomic, on the thread that
    made the change. The reader (the audio thread) only calls get(): one relaxed load, no lock, no
    tree access. A missing property reads as the default. */
template <typename T>
class QVXReadOnlyCachedValue
{
public:
    QVXReadOnlyCachedValue() = default;

    /** Message thread. Detaches from any previous tree, loads the present value (the default when the
        property is missing) and listens to `tree` from now on. */
    void referTo (juce::ValueTree& tree, const juce::Identifier& property, T defaultValue)
    {
        cached.referTo (tree, property, nullptr, QVXAtomicWrapper<T> (defaultValue));
    }

    /** Any thread. The last value the tree held (or the default). */
    T get() const noexcept { return cached.get().get(); }

    T getDefault() const { return cached.getDefault().get(); }

private:
    juce::CachedValue<QVXAtomicWrapper<T>> cached;

    JUCE_DECLARE_NON_COPYABLE (QVXReadOnlyCachedValue)
};
