/*
 * Creates the concrete services and plugs each into its pointer in the test processor. The add
 * functions only choose the type and the slot; the shared templates record every service in one
 * list, which destroy() empties from the back.
 */
#include "tests/support/QVXTestServices.h"

#include "framework/core/QVXActionableIssueManager.h"
#include "framework/core/QVXGlobalInfo.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXMessageManager.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/core/QVXThreadPoolManager.h"
#include "framework/online/QVXRequestManager.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "tests/support/QVXInMemoryGlobalInfo.h"

QVXMessageManager& QVXTestServices::addBus()
{
    return add<QVXMessageManager> (&QVXTestProcessor::messageManager);
}

QVXGlobalInfo& QVXTestServices::addGlobalInfo()
{
    return add<QVXGlobalInfo> (&QVXTestProcessor::globalInfo);
}

QVXInMemoryGlobalInfo& QVXTestServices::addInMemoryGlobalInfo()
{
    // This one is made without a processor argument, so it goes through own() instead of add().
    return own (&QVXTestProcessor::globalInfo, std::make_unique<QVXInMemoryGlobalInfo>());
}

QVXActionableIssueManager& QVXTestServices::addIssueManager()
{
    return add<QVXActionableIssueManager> (&QVXTestProcessor::actionableIssueManager);
}

QVXLogger& QVXTestServices::addLogger()
{
    return add<QVXLogger> (&QVXTestProcessor::logger);
}

QVXThreadPoolManager& QVXTestServices::addThreadPools()
{
    auto& added = add<QVXThreadPoolManager> (&QVXTestProcessor::threadPoolManager);
    // The list holds objects as void pointers, so a typed pointer is kept for stopping the jobs
    // later.
    pools = &added;
    return added;
}

QVXRequestManager& QVXTestServices::addRequestManager()
{
    return add<QVXRequestManager> (&QVXTestProcessor::requestManager);
}

QVXSessionInfo& QVXTestServices::addSessionInfo()
{
    return add<QVXSessionInfo> (&QVXTestProcessor::sessionInfo);
}

QVXProcessorSettings& QVXTestServices::addProcessorSettings()
{
    return add<QVXProcessorSettings> (&QVXTestProcessor::processorSettings);
}

void QVXTestServices::destroy()
{
    if (pools != nullptr)
        pools->stopAllJobs();
    // Cleared before the pools are deleted, so a repeated destroy() does not call into a dead
    // object.
    pools = nullptr;

    while (! plugged.empty())
    {
        auto last = std::move (plugged.back());
        plugged.pop_back();
        // The slot becomes null before the object's destructor runs, while services added earlier
        // are still plugged in.
        last.unplug();
        last.object.reset();
    }
}
