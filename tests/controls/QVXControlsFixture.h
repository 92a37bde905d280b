#pragma once

#include "framework/parameters/QVXSessionInfo.h"
#include "tests/support/QVXInMemoryGlobalInfo.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestParameterTable.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

/** The instance's services for controls: in-memory settings, a session and the product's parameters
    made on the test's message thread. */
class QVXControlsFixture : public testing::Test
{
protected:
    QVXControlsFixture() { services.globalInfo = &globalInfo; }

    void SetUp() override
    {
        QVXTestMessageThread::get();
        onMessageThread ([this]
        {
            session = std::make_unique<QVXSessionInfo> (&services);
            parameters = std::make_unique<QVXTestParameterTable> (&services);
            services.sessionInfo = session.get();
            services.parameterManager = parameters.get();
        });
    }

    void TearDown() override
    {
        onMessageThread ([this]
        {
            services.sessionInfo = nullptr;
            services.parameterManager = nullptr;
            parameters.reset();
            session.reset();
        });
    }

    /** Runs fn on the message thread; fails the test when it does not finish in time. */
    void onMessageThread (std::function<void()> fn)
    {
        ASSERT_TRUE (QVXTestMessageThread::get().run (std::move (fn)));
    }

    QVXTemporarySupportFolder supportFolder;
    QVXInMemoryGlobalInfo globalInfo;
    QVXTestProcessor services;
    std::unique_ptr<QVXSessionInfo> session;
    std::unique_ptr<QVXTestParameterTable> parameters;
};
