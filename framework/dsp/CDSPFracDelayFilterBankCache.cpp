/*
 * Shares filter banks between users through two owning linked lists, one for static and one for
 * dynamic banks, each with the latest used in front. A request resolves the fraction count,
 * searches the list it belongs to and moves a match to the front, or builds a new bank under the
 * same lock. Each request must be balanced by one release; a release just lowers the user count,
 * and freeing happens later, when a new dynamic bank is needed.
 */
#include "framework/dsp/CDSPFracDelayFilterBankCache.h"

#include <memory>
#include <mutex>

namespace r8b
{

namespace
{
// Built when the program is loaded; both lists are freed at exit.
std::recursive_mutex cacheLock;
std::unique_ptr<CDSPFracDelayFilterBank> staticHead;
std::unique_ptr<CDSPFracDelayFilterBank> dynamicHead;
int dynamicCount = 0;
} // namespace

CDSPFracDelayFilterBank& CDSPFracDelayFilterBankCache::getFilterBank (int fractions, int elementSize,
                                                                      int interpolationPoints, double attenuation,
                                                                      bool thirdBand, bool isStatic)
{
    const std::lock_guard<std::recursive_mutex> lock (cacheLock);

    // Banks store the resolved count, so 0 has to be replaced before the search; otherwise it
    // would match no bank and each request would build another.
    if (fractions <= 0)
        fractions = CDSPFracDelayFilterBank::getAutoFractionCount (attenuation);

    // The kind is not stored in the bank, so equal parameters asked for as static and as dynamic
    // give two separate banks.
    auto& head = isStatic ? staticHead : dynamicHead;
    std::unique_ptr<CDSPFracDelayFilterBank>* link = &head;
    std::unique_ptr<CDSPFracDelayFilterBank>* lastLink = nullptr;

    while (*link != nullptr)
    {
        auto& bank = **link;

        if (bank.fractionCount == fractions && bank.thirdBand == thirdBand && bank.elementSize == elementSize
            && bank.interpolationPoints == interpolationPoints && bank.attenuation == attenuation)
        {
            ++bank.referenceCount;

            if (link != &head)
            {
                // The node is moved out first, so relinking its neighbours cannot destroy it, and
                // references held by users stay valid.
                auto found = std::move (*link);
                *link = std::move (found->next);
                found->next = std::move (head);
                head = std::move (found);
            }

            return *head;
        }

        lastLink = link;
        link = &bank.next;
    }

    // Static banks skip this step. One dynamic bank at most is freed per request; if the tail is
    // in use it goes to the front instead, and the count can rise from 12 to 13.
    if (! isStatic && dynamicCount >= maxDynamicBanks && lastLink != nullptr && lastLink != &head)
    {
        auto last = std::move (*lastLink);

        if (last->referenceCount == 0)
        {
            last.reset();
            --dynamicCount;
        }
        else
        {
            last->next = std::move (head);
            head = std::move (last);
        }
    }

    std::unique_ptr<CDSPFracDelayFilterBank> bank (new CDSPFracDelayFilterBank (fractions, elementSize,
                                                                               interpolationPoints, attenuation,
                                                                               thirdBand));
    bank->referenceCount = 1;
    bank->next = std::move (head);
    head = std::move (bank);

    if (! isStatic)
        ++dynamicCount;

    return *head;
}

void CDSPFracDelayFilterBankCache::releaseFilterBank (CDSPFracDelayFilterBank& bank) noexcept
{
    const std::lock_guard<std::recursive_mutex> lock (cacheLock);
    --bank.referenceCount;
}

int CDSPFracDelayFilterBankCache::getDynamicBankCount()
{
    const std::lock_guard<std::recursive_mutex> lock (cacheLock);
    return dynamicCount;
}

} // namespace r8b
