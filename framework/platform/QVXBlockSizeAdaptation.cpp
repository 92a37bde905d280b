#include "framework/platform/QVXBlockSizeAdaptation.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <utility>

namespace
{
std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

void QVXBlockSizeAdaptation::PeriodMeasure::take (const std::vector<std::int32_t>& gapsUs, std::int64_t nowMs)
{
    for (const auto gap : gapsUs)
        gaps.push_back ({ nowMs, gap });

    while (gaps.size() > static_cast<std::size_t> (wakesMeasured) && gaps.front().atMs < nowMs - measureWindowMs)
        gaps.pop_front();
}

int QVXBlockSizeAdaptation::PeriodMeasure::samples (double sampleRate) const
{
    if (gaps.size() < static_cast<std::size_t> (wakesMeasured))
        return 0;

    // By time, the longest gap left out: a split burst's short gap holds little of the time, and one
    // long gap (the graph pausing as the server changes its period, a merged burst) is no period.
    std::array<std::int32_t, wakesMeasured> last {};
    std::transform (gaps.end() - wakesMeasured, gaps.end(), last.begin(), [] (const Gap& gap) { return gap.us; });
    std::sort (last.begin(), last.end(), std::greater<>());
    std::int64_t total = 0;

    for (auto gap = last.begin() + 1; gap != last.end(); ++gap)
        total += *gap;

    std::int64_t held = 0;

    for (auto gap = last.begin() + 1; gap != last.end(); ++gap)
    {
        held += *gap;

        if (2 * held >= total)
            return juce::roundToInt (*gap * sampleRate / 1.0e6);
    }

    return 0;
}

int QVXBlockSizeAdaptation::PeriodMeasure::samplesByTime (double sampleRate, double share) const
{
    if (gaps.size() < static_cast<std::size_t> (wakesMeasured))
        return 0;

    std::vector<std::int32_t> sorted;
    std::int64_t total = 0;

    for (const auto& gap : gaps)
    {
        sorted.push_back (gap.us);
        total += gap.us;
    }

    std::sort (sorted.begin(), sorted.end(), std::greater<>());
    std::int64_t held = 0;

    for (const auto gap : sorted)
    {
        held += gap;

        if (static_cast<double> (held) >= share * static_cast<double> (total))
            return juce::roundToInt (gap * sampleRate / 1.0e6);
    }

    return 0;
}

QVXBlockSizeAdaptation::QVXBlockSizeAdaptation (const juce::String& describeDevice, Clock clockToUse)
    : describe (describeDevice),
      clock (clockToUse ? std::move (clockToUse) : Clock (steadyMs))
{
}

juce::String QVXBlockSizeAdaptation::opened (int clientBlock, int runningMultiple, const juce::String& refusal)
{
    clientBlockSize = clientBlock;
    standby.reset();
    nextGrowthAtMs = nextTryAtMs = 0;
    growthRetryMs = tryRetryMs = reopenRetryMs;
    wayBackHold = wayBackHoldMs;
    lastWayBackAtMs.reset();
    _started (runningMultiple);

    if (runningMultiple == 1)
        return {};

    return describe + " refused blocks of " + juce::String (clientBlockSize) + " samples (" + refusal + "): it runs with"
           " blocks of " + juce::String (clientBlockSize * runningMultiple) + ", passed on in pieces of "
           + juce::String (clientBlockSize) + ".";
}

void QVXBlockSizeAdaptation::_started (int runningMultiple)
{
    multiple = runningMultiple;
    runningPeriod = {};
    periodToTell = 0;
    dropoutLooks.clear();
    looksDroppingOut = 0;
    toldAtTheLargestBlock = toldCannotKeepUp = false;
    startedAtMs = clock();
}

QVXBlockSizeAdaptation::Decision QVXBlockSizeAdaptation::look (double sampleRate, const Measure& running, const Measure* standbyMeasure)
{
    Decision decision;
    const auto now = clock();
    const auto innerBlock = clientBlockSize * multiple;
    runningPeriod.take (running.newGapsUs, now);
    const auto measured = runningPeriod.samples (sampleRate);

    // The figure that sets the latency, told only as it moves beyond its jitter.
    if (measured <= running.ownPeriod * (1.0 + periodJitter))
        periodToTell = 0;
    else if (std::abs (measured - periodToTell) > periodToTell * periodJitter)
        periodToTell = measured;

    if (standby.has_value() && standbyMeasure != nullptr)
        standby->period.take (standbyMeasure->newGapsUs, now);

    dropoutLooks.push_back ({ now, running.dropouts, running.blocks });

    while (dropoutLooks.size() > 1 && dropoutLooks.front().atMs < now - paceWindowMs)
        dropoutLooks.pop_front();

    const auto& latest = dropoutLooks.back();
    const auto lookSince = [&] (int windowMs) -> const DropoutLook&
    {
        return *std::find_if (dropoutLooks.begin(), dropoutLooks.end(),
                              [&] (const DropoutLook& look) { return look.atMs >= now - windowMs; });
    };

    const auto& paceFrom = lookSince (paceWindowMs);
    const auto spanMs = latest.atMs - paceFrom.atMs;
    const auto pace = spanMs > 0 && sampleRate > 0.0
                          ? static_cast<double> (latest.blocks - paceFrom.blocks) * innerBlock
                                / (sampleRate * static_cast<double> (spanMs) / 1000.0)
                          : 1.0;

    // A device whose writes fail delivers faster than real time (and is the device watch's to
    // close), one that stalls delivers nothing, and one just opened may drop out as it starts.
    if (running.failing || pace >= paceOfNoShortDevice || now - startedAtMs < settleMs)
        return decision;

    if (standby.has_value() && standbyMeasure != nullptr && _standbyFitsAgain (now, sampleRate, *standbyMeasure, decision))
    {
        decision.action = Action::comeBack;
        return decision;
    }

    const auto dropouts = latest.dropouts - lookSince (dropoutWindowMs).dropouts;
    const auto own = running.ownPeriod;
    const auto said = describe + " dropped out " + juce::String ((juce::int64) dropouts) + " times within "
                      + juce::String (dropoutWindowMs / 1000.0, 1) + " s" + _blocksOf (multiple);

    // Judged at two looks in a row: a device whose writes begin to fail (its sound server gone)
    // recovers from each at once, and is judged failing by the second look.
    const auto keepsDroppingOut = dropouts >= static_cast<std::uint64_t> (dropoutsToGrow);
    const auto forItsPeriod = measured >= periodsOutgrown * own;
    looksDroppingOut = keepsDroppingOut && forItsPeriod ? looksDroppingOut + 1 : 0;

    if (keepsDroppingOut && ! forItsPeriod && measured > 0 && ! toldCannotKeepUp)
    {
        // Its blocks come at its own period: larger ones would drop out as well, later.
        decision.lines.add (said + ", at the period it runs with (about " + juce::String (measured) + " samples measured): the"
                            " machine or its sound server cannot keep up; it keeps them.");
        toldCannotKeepUp = true;
    }

    if (looksDroppingOut >= 2)
    {
        // The smallest power-of-two multiple whose buffer of four blocks holds two of the periods,
        // taken as measured less its jitter.
        const auto period = static_cast<double> (measured) / (1.0 + periodJitter);
        auto larger = 1;

        while (2.0 * clientBlockSize * larger < period && clientBlockSize * larger * 2 <= maxInnerBlockSize)
            larger *= 2;

        const auto measuredSaid = said + ", at a period it measures at about " + juce::String (measured) + " samples";

        if (larger <= multiple)
        {
            if (! toldAtTheLargestBlock)
                decision.lines.add (measuredSaid + ", and its blocks are the largest it is given: its sound server's period is"
                                    " too long for it.");

            toldAtTheLargestBlock = true;
            return decision;
        }

        if (now < nextGrowthAtMs)
            return decision;

        decision.action = Action::grow;
        decision.multiple = larger;
        growthSaid = measuredSaid;
        actionAtMs = now;
        return decision;
    }

    // Larger blocks with nothing beside them to come back to (it refused the client's size, or its
    // standby went), or a period the server's made long at its open: the client's size is tried.
    if (! standby.has_value() && (multiple > 1 || own >= periodsOutgrown * clientBlockSize) && now >= nextTryAtMs)
    {
        decision.action = Action::tryChosenSize;
        actionAtMs = now;
    }

    return decision;
}

bool QVXBlockSizeAdaptation::_standbyFitsAgain (std::int64_t now, double sampleRate, const Measure& measure, Decision& decision)
{
    if (measure.blocks != standby->blocksSeen)
    {
        standby->blocksSeen = measure.blocks;
        standby->deliveredAtMs = now;
    }

    // A standby whose thread stopped delivering (ALSA's pipewire plugin left one that had dropped
    // out at every period waiting for good as the server's period changed) would never take over:
    // it goes, and the client's size is tried instead.
    if (now - standby->deliveredAtMs >= standbyStallMs)
    {
        decision.lines.add (describe + ": the device" + _blocksOf (standby->multiple) + " standing by beside it delivered"
                            " nothing for " + juce::String (standbyStallMs / 1000.0, 1) + " s; it goes, and that size is"
                            " tried again instead.");
        decision.dropStandby = true;
        standby.reset();
        return false;
    }

    // Fits when its buffer of four periods holds two of the period it measures (less its jitter),
    // as a growth would size it, while its blocks come. Measured by time, over the last second: the
    // gaps longer than that hold less than a quarter of it. A burst that a late wake split in two,
    // or a device that recovers from a dropout in a run of short gaps, still spends most of its time
    // in the long gaps of the server's period, where the median of the gaps would count the short
    // ones; a late wake now and then holds little of a second.
    const auto measured = standby->period.samplesByTime (sampleRate, wayBackTimeShare);
    const auto fits = now - standby->deliveredAtMs < settleMs && ! measure.failing && now - standby->startedAtMs >= settleMs
                      && measured > 0 && measured <= 2.0 * measure.ownPeriod * (1.0 + periodJitter);

    if (! fits)
        standby->fittingSinceMs.reset();
    else if (! standby->fittingSinceMs.has_value())
        standby->fittingSinceMs = now;

    if (! fits || now - *standby->fittingSinceMs < wayBackHold)
        return false;

    actionAtMs = now;

    comeBackSaid = describe + " measures a period of about " + juce::String (measured) + " samples beside it, which blocks"
                   " of " + juce::String (clientBlockSize * standby->multiple) + " hold again: now with blocks of ";
    return true;
}

juce::String QVXBlockSizeAdaptation::grew (int grownMultiple, bool keptAsStandby)
{
    const auto ranMultiple = multiple;
    auto ranPeriod = runningPeriod;
    _started (grownMultiple);
    growthRetryMs = reopenRetryMs;

    // A growth soon after a way back undid it: the next way back waits longer. One that stood for
    // long: the next waits no longer than the first.
    const auto undid = lastWayBackAtMs.has_value() && actionAtMs - *lastWayBackAtMs < undoneWithinMs;
    wayBackHold = undid ? juce::jmin (2 * wayBackHold, longestWayBackHoldMs) : wayBackHoldMs;

    if (keptAsStandby)
    {
        // The one that ran stays beside it, unheard, until the period fits it again.
        standby.emplace();
        standby->multiple = ranMultiple;
        standby->startedAtMs = 0;   // running long since
        standby->deliveredAtMs = startedAtMs;
        standby->period = ranPeriod;
    }

    return growthSaid + ": now with blocks of " + juce::String (clientBlockSize * grownMultiple) + " for its sound server's"
           " period, passed on in pieces of " + juce::String (clientBlockSize) + ".";
}

juce::String QVXBlockSizeAdaptation::didNotGrow (const juce::String& error)
{
    nextGrowthAtMs = actionAtMs + std::exchange (growthRetryMs, juce::jmin (2 * growthRetryMs, longestReopenRetryMs));
    return growthSaid + ", and no other size opens now (" + error + "): it goes on with blocks of "
           + juce::String (clientBlockSize * multiple) + ".";
}

juce::String QVXBlockSizeAdaptation::cameBack()
{
    jassert (standby.has_value());
    const auto back = std::move (*standby);
    standby.reset();
    _started (back.multiple);
    runningPeriod = back.period;
    lastWayBackAtMs = actionAtMs;
    return comeBackSaid + juce::String (clientBlockSize * multiple) + " again, passed on in pieces of "
           + juce::String (clientBlockSize) + ".";
}

void QVXBlockSizeAdaptation::triedChosenSize (std::optional<int> keptMultiple)
{
    if (keptMultiple.has_value())
    {
        standby.emplace();
        standby->multiple = *keptMultiple;
        standby->startedAtMs = actionAtMs;
        standby->deliveredAtMs = actionAtMs;
        tryRetryMs = reopenRetryMs;
        return;
    }

    nextTryAtMs = actionAtMs + std::exchange (tryRetryMs, juce::jmin (2 * tryRetryMs, longestReopenRetryMs));
}

void QVXBlockSizeAdaptation::standbyGone()
{
    standby.reset();
}

juce::String QVXBlockSizeAdaptation::_blocksOf (int blocksMultiple) const
{
    return " with blocks of " + juce::String (clientBlockSize * blocksMultiple) + " samples";
}
