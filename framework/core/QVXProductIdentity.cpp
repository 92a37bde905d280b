/*
 * Publishes the product's identity through one process-wide atomic pointer; the registered object
 * is not copied, so it must outlive every later get().
 */
#include "framework/core/QVXProductIdentity.h"

#include <atomic>
#include <cstring>

namespace
{
const QVXProductIdentity unregistered { "", "" };

// A pointer, constant-initialised: safe to read and write during any static initialisation.
std::atomic<const QVXProductIdentity*> registered { nullptr };
} // namespace

void QVXProductIdentity::registerProduct (const QVXProductIdentity& identity) noexcept
{
    const auto* previous = registered.exchange (&identity, std::memory_order_acq_rel);
    juce::ignoreUnused (previous);
    // Compares texts, not addresses, since equal identities may be separate objects; the exchange
    // has already made the newer one current.
    jassert (previous == nullptr
             || (std::strcmp (previous->name, identity.name) == 0 && std::strcmp (previous->slug, identity.slug) == 0));
}

const QVXProductIdentity& QVXProductIdentity::get() noexcept
{
    if (const auto* identity = registered.load (std::memory_order_acquire))
        return *identity;

    jassertfalse;
    // Static storage, so the returned reference stays valid.
    return unregistered;
}
