#pragma once

#include <cstddef>

/** Zeroed pages of a mapping of their own, for storage the audio thread writes a little at a time (a
    ring of one value per block, a ring a slower reader empties, a delay line): kept out of what a
    fork copies. A fork write-protects every page it copies, the parent's own included, so each such
    page would fault again where the audio thread next writes it, long after the fork, and a fault
    waits for the process's memory map. These are not copied (MADV_WIPEONFORK; MADV_DONTFORK where
    the system has no such advice): the parent keeps them writable through any fork. A child of a
    fork that does not exec at once finds them zeroed (or, under MADV_DONTFORK, not mapped at all):
    it cannot read what the audio thread wrote there.

    Where the system refuses both advices the pages still serve, written whole here, and fault after
    a fork as any memory does; getNumRefused() tells, for the log.

    Any thread but the audio thread: making and freeing maps and unmaps. Moves, never copies. */
class QVXUnforkedPages
{
public:
    QVXUnforkedPages() noexcept = default;
    /** At least `bytes` (whole pages), page aligned, zeroed and written by this thread; none for 0.
        Throws std::bad_alloc when nothing can be mapped, as new does. */
    explicit QVXUnforkedPages (std::size_t bytes);
    ~QVXUnforkedPages();

    QVXUnforkedPages (QVXUnforkedPages&& other) noexcept;
    QVXUnforkedPages& operator= (QVXUnforkedPages&& other) noexcept;
    QVXUnforkedPages (const QVXUnforkedPages&) = delete;
    QVXUnforkedPages& operator= (const QVXUnforkedPages&) = delete;

    void* get() const noexcept { return memory; }
    /** The pages as an array of a type that needs no construction. */
    template <typename Item>
    Item* as() const noexcept { return static_cast<Item*> (memory); }
    std::size_t getSize() const noexcept { return size; }
    /** False where the system refused to keep these pages out of a fork's copy. */
    bool isKeptOutOfForks() const noexcept { return keptOut; }

    /** Any thread. How many mappings the system refused to keep out of a fork's copy in this process,
        and the error (errno) of the last refusal. */
    static int getNumRefused() noexcept;
    static int getLastRefusalError() noexcept;

private:
    void _release() noexcept;

    void* memory = nullptr;
    std::size_t size = 0;
    bool keptOut = false;
};
