#pragma once

#include "tests/support/QVXInMemoryGlobalInfo.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestServices.h"
#include "tests/support/QVXTestSessionServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

/** The instance's services for controls: in-memory settings, a session and the product's parameters
    made on the test's message thread. */
class QVXControlsFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        QVXTestMessageThread::get();
        onMessageThread ([this]
        {
            model = std::make_unique<QVXTestSessionServices> (services);
            session = &model->session;
            parameters = &model->parameters;
        });
    }

    void TearDown() override
    {
        onMessageThread ([this] { model.reset(); });
    }

    /** Runs fn on the message thread; fails the test when it does not finish in time. */
    void onMessageThread (std::function<void()> fn) { qvxOnMessageThread (std::move (fn)); }

    QVXTemporarySupportFolder supportFolder;
    QVXTestProcessor services;
    QVXTestServices testServices { services };
    QVXInMemoryGlobalInfo& globalInfo = testServices.addInMemoryGlobalInfo();
    std::unique_ptr<QVXTestSessionServices> model;
    QVXSessionInfo* session = nullptr;
    QVXTestParameterTable* parameters = nullptr;
};
