#pragma once

#include "framework/core/QVXActionableIssueManager.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXMessageManager.h"
#include "tests/support/QVXInMemoryGlobalInfo.h"
#include "tests/support/QVXPlainTestProcessor.h"
#include "tests/support/QVXTemporarySupportFolder.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

/** One plug-in instance as the views see it: in-memory settings, a real bus and a real notice queue. */
struct QVXViewsInstance
{
    QVXViewsInstance();
    ~QVXViewsInstance();

    QVXInMemoryGlobalInfo globalInfo;
    QVXTestProcessor services;
    QVXMessageManager bus { &services };
    QVXActionableIssueManager issues { &services };
    QVXPlainTestProcessor processor;
};

/** A notice with the given buttons; each button's action is the function given for it. */
class QVXTestNotice : public QVXIssues::IssueBase
{
public:
    QVXTestNotice (QVXProcessorInterface* processorInterface, juce::String message,
                   std::vector<ButtonDescription> buttonsToShow, bool unskippable = false);

    std::vector<ButtonDescription> getButtonDescriptions() const override { return buttons; }
    juce::String getMessageToUser() const override { return message; }
    bool isUnskippable() const override { return unskippable; }

private:
    juce::String message;
    std::vector<ButtonDescription> buttons;
    bool unskippable;
};

/** Counts the deliveries of one bus id. */
class QVXMessageCounter : public QVXMessageListener
{
public:
    QVXMessageCounter (QVXProcessorInterface* processorInterface, const juce::String& id);
    void messageReceived (const QVXMessage* message) override;

    int count = 0;
    QVXMessage last;
};

/** What the views' tests share: a temporary support folder, one instance and the test message thread. */
class QVXViewsFixture : public testing::Test
{
protected:
    void SetUp() override { QVXTestMessageThread::get(); }

    /** Runs fn on the message thread; fails the test when it does not finish in time. */
    void onMessageThread (std::function<void()> fn) { qvxOnMessageThread (std::move (fn)); }

    static bool hasDisplay();

    QVXTemporarySupportFolder supportFolder;
    QVXViewsInstance instance;
};
