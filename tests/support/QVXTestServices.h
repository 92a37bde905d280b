#pragma once

#include "tests/support/QVXTestProcessor.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QVXActionableIssueManager;
class QVXGlobalInfo;
class QVXInMemoryGlobalInfo;
class QVXLogger;
class QVXMessageManager;
class QVXProcessorSettings;
class QVXRequestManager;
class QVXSessionInfo;
class QVXThreadPoolManager;

/** Builds an instance's services into a test double of the processor, one call per service, in the
    order the test asks for them: each is made with the double as its processor and plugged into the
    double's matching pointer, so the services made later find the earlier ones. destroy() (or the
    destructor) stops the pools' jobs, then unplugs and deletes the services newest first, as the
    plug-in tears its instance down.

    Message thread only, for the services that need it (the bus, the settings, the pools); the
    in-memory settings may be made anywhere. */
class QVXTestServices
{
public:
    explicit QVXTestServices (QVXTestProcessor& processorToFill) : processor (processorToFill) {}
    ~QVXTestServices() { destroy(); }

    QVXMessageManager& addBus();
    /** The real per-machine settings, read from and written to the support folder. */
    QVXGlobalInfo& addGlobalInfo();
    QVXInMemoryGlobalInfo& addInMemoryGlobalInfo();
    QVXActionableIssueManager& addIssueManager();
    QVXLogger& addLogger();
    QVXThreadPoolManager& addThreadPools();
    QVXRequestManager& addRequestManager();
    QVXSessionInfo& addSessionInfo();
    QVXProcessorSettings& addProcessorSettings();

    /** Makes Service (&processor, args...), plugs it into slot and owns it. */
    template <typename Service, typename Interface, typename... Args>
    Service& add (Interface* QVXTestProcessor::* slot, Args&&... args)
    {
        return own (slot, std::make_unique<Service> (&processor, std::forward<Args> (args)...));
    }

    /** Plugs service into slot and owns it. */
    template <typename Service, typename Interface>
    Service& own (Interface* QVXTestProcessor::* slot, std::unique_ptr<Service> service)
    {
        auto& owned = *service;
        plug (slot, owned);
        plugged.back().object = std::shared_ptr<Service> (std::move (service));
        return owned;
    }

    /** Plugs an object the test owns into slot; destroy() only unplugs it. */
    template <typename Service, typename Interface>
    void plug (Interface* QVXTestProcessor::* slot, Service& service)
    {
        processor.*slot = &service;
        plugged.push_back ({ [this, slot] { processor.*slot = nullptr; }, nullptr });
    }

    /** Stops the pools' jobs (they may call into any service), then unplugs and deletes every
        service newest first. Safe to call again. */
    void destroy();

private:
    struct Plugged
    {
        std::function<void()> unplug;
        std::shared_ptr<void> object;  // null for what the test owns
    };

    QVXTestProcessor& processor;
    std::vector<Plugged> plugged;
    QVXThreadPoolManager* pools = nullptr;
};
