#pragma once

#include "framework/parameters/QVXSessionInfo.h"
#include "tests/support/QVXTestParameterTable.h"
#include "tests/support/QVXTestProcessor.h"

/** A project's session and the product's parameters, plugged into a test double of the services for
    as long as this object lives. Make and destroy it on the message thread. */
class QVXTestSessionServices
{
public:
    explicit QVXTestSessionServices (QVXTestProcessor& servicesToUse)
        : services (servicesToUse), session (&servicesToUse), parameters (&servicesToUse)
    {
        services.sessionInfo = &session;
        services.parameterManager = &parameters;
    }

    ~QVXTestSessionServices()
    {
        services.sessionInfo = nullptr;
        services.parameterManager = nullptr;
    }

    QVXTestProcessor& services;
    QVXSessionInfo session;
    QVXTestParameterTable parameters;
};
