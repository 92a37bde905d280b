#pragma once

#include "framework/online/QVXRequestBase.h"

/** Fetches a file from an absolute address into a target file, with one more attempt after a status
    other than 200. Run directly with processBlocking() inside the installer download job. */
class QVXDownloadRequest : public QVXRequestBase
{
public:
    /** Any thread. Named "Download Request"; nothing to fetch until initialize(). */
    explicit QVXDownloadRequest (QVXProcessorInterface* processorInterface);

    /** Before the request runs. Sets the label, the address (used unchanged), the target, the
        download kind and callbacks that do nothing (callers replace the success callback after). */
    void initialize (const juce::String& labelToUse, const juce::String& address, const juce::File& target);

    /** Always true: every download gets one more attempt after a status other than 200. */
    bool shouldRetry (const QVXRequestResponse& outcome) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXDownloadRequest)
};
