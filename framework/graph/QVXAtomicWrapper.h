#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** A value of type T held in a std::atomic whose every load and store is relaxed, with copy and
    assignment, so that juce::CachedValue can hold it: the message thread's tree listener assigns it,
    the audio thread copies it out, and neither waits for the other. A lone setting needs no ordering
    with other memory, only freedom from torn reads. */
template <typename T>
class QVXAtomicWrapper
{
public:
    static_assert (std::atomic<T>::is_always_lock_free, "the audio thread must never wait on a lock");

    QVXAtomicWrapper() noexcept = default;
    QVXAtomicWrapper (T initial) noexcept : value (initial) {}
    QVXAtomicWrapper (const QVXAtomicWrapper& other) noexcept : value (other.get()) {}

    QVXAtomicWrapper& operator= (const QVXAtomicWrapper& other) noexcept
    {
        value.store (other.get(), std::memory_order_relaxed);
        return *this;
    }

    QVXAtomicWrapper& operator= (T newValue) noexcept
    {
        value.store (newValue, std::memory_order_relaxed);
        return *this;
    }

    T get() const noexcept { return value.load (std::memory_order_relaxed); }
    operator T() const noexcept { return get(); }

    bool operator== (const QVXAtomicWrapper& other) const noexcept { return get() == other.get(); }
    bool operator!= (const QVXAtomicWrapper& other) const noexcept { return get() != other.get(); }

private:
    std::atomic<T> value { T() };
};

namespace juce
{
    /** Lets juce::CachedValue read and write a QVXAtomicWrapper through the tree's var. */
    template <typename T>
    struct VariantConverter<QVXAtomicWrapper<T>>
    {
        static QVXAtomicWrapper<T> fromVar (const var& v) { return QVXAtomicWrapper<T> (VariantConverter<T>::fromVar (v)); }
        static var toVar (const QVXAtomicWrapper<T>& t) { return VariantConverter<T>::toVar (t.get()); }
    };
} // namespace juce
