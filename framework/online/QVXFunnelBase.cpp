/*
 * Gives a funnel its id at construction, fixed for its lifetime, and maps entry points and
 * completions to names.
 */
#include "framework/online/QVXFunnelBase.h"

QVXFunnelBase::QVXFunnelBase (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface),
      funnelId (juce::Uuid().toString())
{
}

QVXFunnelBase::~QVXFunnelBase() = default;

juce::String QVXFunnelBase::getEntryPointName (int entryPoint)
{
    // The constants are 0 and 3, so 1 and 2 also give "Unknown".
    switch (entryPoint)
    {
        case ENTRY_POINT_PRODUCT_OPENED: return "ProductOpened";
        case ENTRY_POINT_UNINITIALIZED:  return "Uninitialized";
        default:                         return "Unknown";
    }
}

juce::String QVXFunnelBase::getCompletionName (QVXFunnelCompletion completion)
{
    switch (completion)
    {
        case QVXFunnelCompletion::EngagementTimeout: return "EngagementTimeout";
        case QVXFunnelCompletion::ProductExit:       return "ProductExit";
        case QVXFunnelCompletion::Uninitialized:     return "Uninitialized";
    }

    // Reached by a value matching no enumerator; without a default label, compilers can warn about
    // an unhandled one.
    return "Unknown";
}
