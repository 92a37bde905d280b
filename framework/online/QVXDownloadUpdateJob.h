#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/core/QVXThreadPoolJobBase.h"

#include <juce_core/juce_core.h>

/** Downloads the installer of the latest version into Updates/<version>/ and queues the install
    notice, shown at once. Started by the "Download" button of the download notice.

    It asks the web API again for the installer's address and checks what it gets: the version must
    be a safe version text and the address https:// (plain http:// only to the loopback interface in
    test builds); anything else ends the job without effect. An installer already in place is reused
    only when it was recorded as whole (QVXInstallerRecord), else fetched again; a finished download
    is recorded so. When a forced update's download fails, its "Download In Progress" card is replaced
    by a notice offering "Retry" and "Dismiss". */
class QVXDownloadUpdateJob : public QVXThreadPoolJobBase,
                             public QVXProcessorAccess
{
public:
    /** Any thread. Job "Update Job", pool type 0. */
    explicit QVXDownloadUpdateJob (QVXProcessorInterface* processorInterface);

    /** Pool thread. One pass; always reports the job finished. */
    JobStatus runJob() override;

private:
    /** The pool thread: announces the installer and queues the install notice. */
    void _complete (const juce::File& installer, const juce::String& version, bool forced);
    /** The pool thread: logs why the job ends early and replaces a forced download card with the
        failure notice, which names the disk's cause when systemError is one the user can act on (the
        installer's path then says where). */
    void _fail (const juce::String& reason, int systemError = 0, const juce::File& installer = {});

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXDownloadUpdateJob)
};
