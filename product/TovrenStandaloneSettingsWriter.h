#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class QVXProcessorInterface;

namespace QVXIssues
{
class IssueBase;
}

/** Writes the Standalone's own settings file (~/.config/Tovren.settings: the audio device, the
    window's place and the plug-in's state) in the format JUCE's PropertiesFile writes, and says when
    a write fails. JUCE's file writes itself a few seconds after each change but keeps a failure to
    itself; this writer takes that job (the file must be made with millisecondsBeforeSaving -1, so it
    never writes itself): delayMs after the file's last change it writes the file through a temporary
    file renamed into place, and a failure is logged and told in the plug-in's window by the notice
    the support folder's settings raise for the same cause, naming the file. The changes stay marked
    to be written, so the next write (after the next change, at the quit) tries again.

    Message thread only. */
class TovrenStandaloneSettingsWriter : private juce::ChangeListener,
                                       private juce::Timer
{
public:
    /** The instance whose window tells a failure, asked at each failure (the Standalone can replace
        its plug-in); null, or none at all: the failure is only logged. */
    using ProcessorLookup = std::function<QVXProcessorInterface*()>;

    TovrenStandaloneSettingsWriter (juce::PropertiesFile& file, int delayMs, ProcessorLookup currentProcessor);
    ~TovrenStandaloneSettingsWriter() override;

    /** Writes the file now when it has changes not yet written. True when the file on the disk holds
        them all (also when there was nothing to write); false after a failure, told as above. */
    bool writeNow();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void _tellFailure (const juce::String& reason, int systemError);

    juce::PropertiesFile& file;
    const int delayMs;
    ProcessorLookup currentProcessor;
    // The notice of the last failure: a failure of the same cause adds no second one while it is queued.
    std::shared_ptr<QVXIssues::IssueBase> toldNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrenStandaloneSettingsWriter)
};
