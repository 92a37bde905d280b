/*
 * Builds the wording, icons and buttons of the notices shown to the user. A notice's constructor
 * fixes its data, the text getters put sentences together from that data when asked, and
 * getButtonDescriptions pairs each label with a callback that returns a bool. Callbacks that need
 * data capture copies of it rather than the notice, so they can run after the notice is gone. For
 * disk trouble, checkAccess tests a file and, on failure, queues a DiskPermissionsFailed, which
 * settles on a path to name and later looks for the closest existing place to reveal. The path
 * helpers use POSIX calls and expect '/' as separator.
 */
#include "framework/core/QVXIssues.h"

#include "framework/constants/QVXUrlDefines.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/platform/QVXPlatform.h"

#include <BinaryData.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace
{
// Pairs the bytes with their length, data first and size second, the order in which the
// Notification and YesNo constructors take the pair apart.
QVXIssues::IconData iconOf (const char* svg, int numBytes)
{
    return { svg, static_cast<std::uint64_t> (numBytes) };
}

bool pathExists (const juce::String& path)
{
    // access with F_OK asks only for existence, not for read or write rights. It also fails when a
    // folder on the way cannot be searched or a symbolic link points nowhere, so such paths count
    // as absent.
    return path.isNotEmpty() && ::access (path.toRawUTF8(), F_OK) == 0;
}

// Works on the text alone and never touches the disk. "/a/b" gives "/a"; a path without a
// separator, the empty one included, comes back unchanged.
juce::String parentPathOf (const juce::String& path)
{
    const auto lastSeparator = path.lastIndexOfChar ('/');

    if (lastSeparator < 0)
        return path;

    // For "/a" the separator is at 0 and the substring would be empty, so the root is returned by
    // name. The root is its own parent.
    return lastSeparator == 0 ? juce::String ("/") : path.substring (0, lastSeparator);
}

/** Up to 8 steps upward until something exists; the last path tried when nothing does. */
juce::String nearestExistingAncestor (juce::String path)
{
    // With only "/a" present, "/a/b/c/d" takes three steps to reach it. The step limit also ends
    // the loop for a path that parentPathOf can no longer shorten, such as an empty one.
    for (int steps = 0; ! pathExists (path) && steps <= 7; ++steps)
        path = parentPathOf (path);

    return path;
}

std::vector<QVXIssues::IssueBase::ButtonDescription> dismissOnly()
{
    return { { "Dismiss", [] { return true; } } };
}
} // namespace

namespace QVXIssues
{
IconData getUrgentIconData()      { return iconOf (BinaryData::actionable_issue_panel_urgent_icon_svg, BinaryData::actionable_issue_panel_urgent_icon_svgSize); }
IconData getUrgentSmallIconData() { return iconOf (BinaryData::actionable_issue_panel_urgent_icon_small_svg, BinaryData::actionable_issue_panel_urgent_icon_small_svgSize); }
IconData getBellIconData()        { return iconOf (BinaryData::actionable_issue_panel_bell_icon_svg, BinaryData::actionable_issue_panel_bell_icon_svgSize); }
IconData getBellSmallIconData()   { return iconOf (BinaryData::actionable_issue_panel_bell_icon_small_svg, BinaryData::actionable_issue_panel_bell_icon_small_svgSize); }
IconData getLogoIconData()        { return iconOf (BinaryData::actionable_issue_panel_logo_icon_svg, BinaryData::actionable_issue_panel_logo_icon_svgSize); }

// Only the message and sub-message count, not the prompt, icon or buttons: two notices with the
// same two texts give the same string. Text that should tell notices apart, such as the path in
// DiskPermissionsFailed, has to be in one of them.
std::string IssueBase::getUniqueHashableString() const
{
    return (getMessageToUser() + getSubMessageToUser()).toStdString();
}

//==================================================================================================
std::vector<IssueBase::ButtonDescription> ConnectionFailed::getButtonDescriptions() const { return dismissOnly(); }
std::vector<IssueBase::ButtonDescription> MaintenanceMode::getButtonDescriptions() const  { return dismissOnly(); }

//==================================================================================================
Notification::Notification (QVXProcessorInterface* processorInterface,
                            juce::String message,
                            juce::String subMessage,
                            juce::String prompt,
                            IconData icon)
    : IssueBase (processorInterface),
      mIconData (icon.first),
      mIconSize (icon.second),
      mMessage (std::move (message)),
      mSubMessage (std::move (subMessage)),
      mPrompt (std::move (prompt))
{
}

std::vector<IssueBase::ButtonDescription> Notification::getButtonDescriptions() const
{
    return dismissOnly();
}

//==================================================================================================
YesNo::YesNo (QVXProcessorInterface* processorInterface,
              juce::String message,
              juce::String subMessage,
              juce::String prompt,
              std::function<void()> yesAction,
              std::function<void()> noAction,
              juce::String yesLabel,
              juce::String noLabel,
              IconData icon)
    : IssueBase (processorInterface),
      mMessage (std::move (message)),
      mSubMessage (std::move (subMessage)),
      mPrompt (std::move (prompt)),
      mYesAction (std::move (yesAction)),
      mNoAction (std::move (noAction)),
      mYesLabel (std::move (yesLabel)),
      mNoLabel (std::move (noLabel)),
      mIconData (icon.first),
      mIconSize (icon.second)
{
    // Checked in debug builds only; the button itself tests the action again before calling it. An
    // empty noAction is accepted, and that button then just returns true.
    jassert (mYesAction != nullptr);
}

std::vector<IssueBase::ButtonDescription> YesNo::getButtonDescriptions() const
{
    // Copies of the actions: a button never outlives what it calls, even if the notice goes first.
    return { { mYesLabel, [yes = mYesAction] { if (yes) yes(); return true; } },
             { mNoLabel, [no = mNoAction] { if (no) no(); return true; } } };
}

//==================================================================================================
DiskPermissionsFailed::DiskPermissionsFailed (QVXProcessorInterface* processorInterface, const juce::File& file, int systemError)
    : IssueBase (processorInterface),
      mPath (file.getFullPathName()),
      mReadOnlyDisk (systemError == EROFS)
{
    // A file that was never created cannot be given permissions, so the notice names its folder
    // instead: a missing "/a/b/x" becomes "/a/b". This goes up one level only and must come before
    // the stat below, so that the kind word describes the path shown.
    if (! pathExists (mPath))
        mPath = parentPathOf (mPath);

    struct stat info {};
    // The mode is looked at only after stat succeeded; a path that cannot be examined is called a
    // file.
    const bool isFolder = mPath.isNotEmpty() && ::stat (mPath.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
    mKindWord = isFolder ? "folder" : "file";
}

juce::String DiskPermissionsFailed::getMessageToUser() const
{
    return mReadOnlyDisk ? juce::String ("Read-only disk") : "Incorrect " + mKindWord + " permissions";
}

juce::String DiskPermissionsFailed::getSubMessageToUser() const
{
    // A disk mounted read-only (EROFS) gets its own text, because changing permissions would not
    // make it writable.
    if (mReadOnlyDisk)
        return "Nothing can be saved here: the disk holding this " + mKindWord + " is mounted read-only.\n" + mPath;

    return "Please create or add write access permissions to:\n" + mPath;
}

juce::String DiskPermissionsFailed::getPathToReveal() const
{
    return nearestExistingAncestor (mPath);
}

std::vector<IssueBase::ButtonDescription> DiskPermissionsFailed::getButtonDescriptions() const
{
    return { { "Dismiss", [] { return true; } },
             { "Reveal " + mKindWord,
               [reportedPath = mPath]
               {
                   // Looked up when the button is pressed, not when the notice is made, since
                   // folders may have come or gone in between.
                   const auto path = nearestExistingAncestor (reportedPath);

                   // The walk can end on an empty or relative path, from which a juce::File must
                   // not be built; nothing is revealed then.
                   if (juce::File::isAbsolutePath (path))
                       (void) QVXPlatform::revealInFileBrowser (juce::File (path));

                   return true;
               } } };
}

// Returns whether the file can be used, and raises the notice as a side effect of failure. Without
// a processor it returns false before testing anything; without an issue manager the failure is
// reported by the return value alone.
bool DiskPermissionsFailed::checkAccess (QVXProcessorInterface* processorInterface, const juce::File& file)
{
    if (processorInterface == nullptr)
        return false;

    int error = 0;

    if (QVXFolderManager::verifyReadWriteAccess (file, &error))
        return true;

    if (auto* issues = processorInterface->getActionableIssueManager())
        issues->addActionableIssue (std::make_shared<DiskPermissionsFailed> (processorInterface, file, error), true, true);

    return false;
}

//==================================================================================================
AudioDeviceStopped::AudioDeviceStopped (QVXProcessorInterface* processorInterface,
                                        juce::String deviceName,
                                        juce::String deviceTypeName,
                                        std::function<void()> openAudioSettings,
                                        bool restartsByItself,
                                        juce::String whyNotOpened)
    : IssueBase (processorInterface),
      mDeviceName (std::move (deviceName)),
      mDeviceTypeName (std::move (deviceTypeName)),
      mOpenAudioSettings (std::move (openAudioSettings)),
      mRestartsByItself (restartsByItself),
      mWhyNotOpened (std::move (whyNotOpened))
{
}

// A non-empty mWhyNotOpened means the device never opened, an empty one that it was running and
// stopped. The device name is left out of the sentence when opening failed and there is no name to
// quote.
juce::String AudioDeviceStopped::getSubMessageToUser() const
{
    const auto device = "The " + mDeviceTypeName + " device \"" + mDeviceName + "\"";

    if (mWhyNotOpened.isEmpty())
        return device + " stopped delivering audio.";

    if (mDeviceName.isEmpty())
        return "No " + mDeviceTypeName + " device could be opened: " + mWhyNotOpened;

    return device + " could not be opened: " + mWhyNotOpened;
}

// Chooses among four texts: the reason decides between a first start and a restart, and
// mRestartsByItself whether the user may simply wait.
juce::String AudioDeviceStopped::getPromptToUser() const
{
    if (mWhyNotOpened.isNotEmpty())
        return mRestartsByItself ? "It starts once it answers, or now from the audio settings."
                                 : "Start it from the audio settings once it is available.";

    return mRestartsByItself ? "It restarts when it returns, or now from the audio settings."
                             : "Start it again from the audio settings once it is back.";
}

std::vector<IssueBase::ButtonDescription> AudioDeviceStopped::getButtonDescriptions() const
{
    // Calling an empty std::function throws, so the settings button is offered only when there is
    // an action behind it; its callback can then call open without a test.
    if (mOpenAudioSettings == nullptr)
        return dismissOnly();

    return { { "Audio Settings", [open = mOpenAudioSettings] { open(); return true; } },
             { "Dismiss", [] { return true; } } };
}

//==================================================================================================
std::vector<IssueBase::ButtonDescription> NoDiskAccess::getButtonDescriptions() const
{
    return { { "Download installer",
               []
               {
                   (void) QVXPlatform::openUrlInBrowser (QVXUrlDefines::ACCOUNT_PRODUCTS_URL);
                   // The Dismiss callbacks do nothing but return true; this one returns false
                   // after opening the page, and the notice offers no Dismiss button.
                   return false;
               } } };
}
} // namespace QVXIssues
