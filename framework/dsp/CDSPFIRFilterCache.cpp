/*
 * Keeps designed filters in a singly linked list that owns its nodes, the latest used in front, so
 * that a request with equal parameters gets the same object again. A request searches the list and
 * moves a match to the front; otherwise it may free the tail, then designs a filter and puts it in
 * front, all under one lock. Each request needs one matching release, because the user count alone
 * decides whether the tail may be freed.
 */
#include "framework/dsp/CDSPFIRFilterCache.h"

#include <memory>
#include <mutex>

namespace r8b
{

namespace
{
// Built when the program is loaded; the list is freed at exit.
std::recursive_mutex cacheLock;
std::unique_ptr<CDSPFIRFilter> listHead;
int filterCount = 0;
} // namespace

CDSPFIRFilter& CDSPFIRFilterCache::getLPFilter (double normFreq, double transitionBand, double attenuation,
                                                int phaseResponse, double gain)
{
    const std::lock_guard<std::recursive_mutex> lock (cacheLock);

    // Search, keeping a pointer to the link that owns each node so that a match can be unlinked.
    std::unique_ptr<CDSPFIRFilter>* link = &listHead;
    std::unique_ptr<CDSPFIRFilter>* lastLink = nullptr;

    while (*link != nullptr)
    {
        auto& node = **link;

        if (node.normFreq == normFreq && node.transitionBand == transitionBand && node.gain == gain
            && node.attenuation == attenuation && node.phaseResponse == phaseResponse)
        {
            ++node.referenceCount;

            if (link != &listHead)
            {
                // The node leaves its link before the link takes over found->next; overwriting the
                // link first would destroy the node. With the list A, B, C and a match on C, the
                // order becomes C, A, B.
                auto found = std::move (*link);
                *link = std::move (found->next);
                found->next = std::move (listHead);
                listHead = std::move (found);
            }

            return *listHead;
        }

        lastLink = link;
        link = &node.next;
    }

    // lastLink owns the tail here. Just the tail is tried: if it is still in use it moves to the
    // front and nothing is freed, so 96 filters can become 97.
    if (filterCount >= maxFilterCount && lastLink != nullptr && lastLink != &listHead)
    {
        auto last = std::move (*lastLink);

        if (last->referenceCount == 0)
        {
            last.reset();
            --filterCount;
        }
        else
        {
            last->next = std::move (listHead);
            listHead = std::move (last);
        }
    }

    std::unique_ptr<CDSPFIRFilter> filter (new CDSPFIRFilter (normFreq, transitionBand, attenuation,
                                                              phaseResponse, gain));
    filter->referenceCount = 1;
    filter->next = std::move (listHead);
    listHead = std::move (filter);
    ++filterCount;
    return *listHead;
}

void CDSPFIRFilterCache::releaseFilter (CDSPFIRFilter& filter) noexcept
{
    const std::lock_guard<std::recursive_mutex> lock (cacheLock);
    --filter.referenceCount;
}

int CDSPFIRFilterCache::getFilterCount()
{
    const std::lock_guard<std::recursive_mutex> lock (cacheLock);
    return filterCount;
}

} // namespace r8b
