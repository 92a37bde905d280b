#pragma once

#include "framework/platform/QVXUnforkedPages.h"

#include <new>

/** One object in pages of its own kept out of a fork's copy (QVXUnforkedPages): for an object the audio
    thread writes part by part as its settings call on them (a phaser whose ramps run only while
    something moves, whose LFOs run only while its modulation is on), each part of which would
    otherwise fault on the audio thread the first time it is written after any fork in the host's
    process. A child of a fork that does not exec at once finds the object's bytes zeroed (or not
    mapped): it must not use the object.

    Made, with the object's default constructor, and destroyed on any thread but the audio thread. */
template <typename Object>
class QVXUnforkedObject
{
public:
    QVXUnforkedObject() : pages (sizeof (Object)), object (new (pages.get()) Object()) {}
    ~QVXUnforkedObject() { object->~Object(); }

    Object& operator*() const noexcept { return *object; }
    Object* operator->() const noexcept { return object; }

    QVXUnforkedObject (const QVXUnforkedObject&) = delete;
    QVXUnforkedObject& operator= (const QVXUnforkedObject&) = delete;

private:
    static_assert (alignof (Object) <= 4096, "the pages are aligned to the smallest page size");

    QVXUnforkedPages pages;
    Object* const object;
};
