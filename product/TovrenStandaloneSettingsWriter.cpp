#include "product/TovrenStandaloneSettingsWriter.h"

#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXGlobalInfo.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/platform/QVXPlatformFiles.h"

#include <cerrno>

namespace
{
/** The file's text as JUCE's PropertiesFile lays it out (its saveAsXml), so that JUCE reads back
    exactly what it would have written itself. */
juce::String formatAsJuceDoes (juce::PropertiesFile& file)
{
    juce::XmlElement document ("PROPERTIES");
    const juce::ScopedLock lock (file.getLock());
    const auto& values = file.getAllProperties();

    for (int i = 0; i < values.size(); ++i)
    {
        auto* value = document.createNewChildElement ("VALUE");
        value->setAttribute ("name", values.getAllKeys()[i]);

        // A value that is XML itself (the audio device's setup) is kept as an element, as JUCE keeps it.
        if (auto element = juce::parseXML (values.getAllValues()[i]))
            value->addChildElement (element.release());
        else
            value->setAttribute ("val", values.getAllValues()[i]);
    }

    return document.toString();
}
} // namespace

TovrenStandaloneSettingsWriter::TovrenStandaloneSettingsWriter (juce::PropertiesFile& fileToWrite, int delay,
                                                                ProcessorLookup processorLookup)
    : file (fileToWrite), delayMs (delay), currentProcessor (std::move (processorLookup))
{
    file.addChangeListener (this);
}

TovrenStandaloneSettingsWriter::~TovrenStandaloneSettingsWriter()
{
    file.removeChangeListener (this);
}

bool TovrenStandaloneSettingsWriter::writeNow()
{
    stopTimer();

    if (! file.needsToBeSaved())
        return true;

    const auto target = file.getFile();
    int error = 0;

    // As JUCE's own save does; a folder that cannot be made is told by its own cause (a read-only
    // disk, a refused permission), not by the missing file's.
    if (const auto made = QVXPlatform::createFolder (target.getParentDirectory(), &error); made.failed())
    {
        _tellFailure (made.getErrorMessage(), error != 0 ? error : EIO);
        return false;
    }

    const auto written = QVXPlatform::replaceFileWithText (target, formatAsJuceDoes (file), &error);

    if (written.wasOk())
    {
        file.setNeedsToBeSaved (false);
        return true;
    }

    _tellFailure (written.getErrorMessage(), error != 0 ? error : EIO);
    return false;
}

void TovrenStandaloneSettingsWriter::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Each change starts the delay again: a knob turned for a while is written once, after it stops.
    startTimer (delayMs);
}

void TovrenStandaloneSettingsWriter::timerCallback()
{
    (void) writeNow();
}

void TovrenStandaloneSettingsWriter::_tellFailure (const juce::String& reason, int systemError)
{
    auto* processor = currentProcessor != nullptr ? currentProcessor() : nullptr;
    const auto line = "Failed to write " + file.getFile().getFullPathName() + ": " + reason;

    if (auto* logger = processor != nullptr ? processor->getLogger() : nullptr)
        logger->writeToLog (line, QVXLogLevel::ERROR);
    else
        QVXLogger::writeToLogStatic (line, QVXLogLevel::ERROR);

    auto* issues = processor != nullptr ? processor->getActionableIssueManager() : nullptr;

    if (issues == nullptr)
        return;

    auto notice = QVXGlobalInfo::makeWriteFailureNotice (processor, file.getFile(), systemError);

    if (toldNotice != nullptr && issues->containsIssue (toldNotice)
        && toldNotice->getUniqueHashableString() == notice->getUniqueHashableString())
        return;

    toldNotice = notice;
    issues->addActionableIssue (std::move (notice), true, true);
}
