#pragma once

#include <juce_core/juce_core.h>

/** Who the product is, as the framework writes it: the name in texts, file names, the saved state's
    root tag and the host's list, and the slug in addresses, preset files and analytics.

    The product registers its identity once, before any service is built (the processor does it
    first thing in its constructor, from the product's hooks); the framework only asks. Every
    instance of a process registers the same identity. Tests register one through their support
    library. */
struct QVXProductIdentity
{
    const char* name;   // "Name", as shown to people and used in file names
    const char* slug;   // "name", as used in addresses and identifiers

    /** Any thread. Makes identity the one the framework asks for; the strings must live as long as
        the process (literals). A second, different identity is a mistake of ours and asserts. */
    static void registerProduct (const QVXProductIdentity& identity) noexcept;

    /** Any thread. The registered identity; asked before any was registered (a mistake of ours) it
        asserts and gives empty texts. */
    static const QVXProductIdentity& get() noexcept;

    static juce::String getName() { return juce::String::fromUTF8 (get().name); }
    static juce::String getSlug() { return juce::String::fromUTF8 (get().slug); }
};
