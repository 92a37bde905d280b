#include "framework/core/QVXIssues.h"

#include "framework/constants/QVXUrlDefines.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/platform/QVXPlatform.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Plain shapes in the interface's palette; the view recolours them.
const char urgentIconSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
    R"(<circle cx="12" cy="12" r="10" fill="none" stroke="#FFFFFF" stroke-width="2"/>)"
    R"(<rect x="11" y="6" width="2" height="8" rx="1" fill="#FFFFFF"/>)"
    R"(<circle cx="12" cy="17.5" r="1.25" fill="#FFFFFF"/></svg>)";

const char bellIconSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
    R"(<path d="M6 17V11a6 6 0 0 1 12 0v6l1.5 1.5h-15z" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linejoin="round"/>)"
    R"(<path d="M10 20.5a2 2 0 0 0 4 0" fill="none" stroke="#FFFFFF" stroke-width="2"/></svg>)";

const char logoIconSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
    R"(<circle cx="12" cy="12" r="9" fill="none" stroke="#FFFFFF" stroke-width="2"/>)"
    R"(<path d="M7 12c1.5-3 3.5-3 5 0s3.5 3 5 0" fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round"/>)"
    R"(<path d="M15 15l3 3" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round"/></svg>)";

template <std::size_t N>
QVXIssues::IconData iconOf (const char (&svg)[N])
{
    return { svg, static_cast<std::uint64_t> (N - 1) };
}

bool pathExists (const juce::String& path)
{
    return path.isNotEmpty() && ::access (path.toRawUTF8(), F_OK) == 0;
}

juce::String parentPathOf (const juce::String& path)
{
    const auto lastSeparator = path.lastIndexOfChar ('/');

    if (lastSeparator < 0)
        return path;

    return lastSeparator == 0 ? juce::String ("/") : path.substring (0, lastSeparator);
}

/** Up to 8 steps upward until something exists; the last path tried when nothing does. */
juce::String nearestExistingAncestor (juce::String path)
{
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
IconData getUrgentIconData() { return iconOf (urgentIconSvg); }
IconData getBellIconData()   { return iconOf (bellIconSvg); }
IconData getLogoIconData()   { return iconOf (logoIconSvg); }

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
    jassert (mYesAction != nullptr);
}

std::vector<IssueBase::ButtonDescription> YesNo::getButtonDescriptions() const
{
    // Copies of the actions: a button never outlives what it calls, even if the notice goes first.
    return { { mYesLabel, [yes = mYesAction] { if (yes) yes(); return true; } },
             { mNoLabel, [no = mNoAction] { if (no) no(); return true; } } };
}

//==================================================================================================
DiskPermissionsFailed::DiskPermissionsFailed (QVXProcessorInterface* processorInterface, const juce::File& file)
    : IssueBase (processorInterface),
      mPath (file.getFullPathName())
{
    if (! pathExists (mPath))
        mPath = parentPathOf (mPath);

    struct stat info {};
    const bool isFolder = mPath.isNotEmpty() && ::stat (mPath.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
    mKindWord = isFolder ? "folder" : "file";
}

juce::String DiskPermissionsFailed::getSubMessageToUser() const
{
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
                   const auto path = nearestExistingAncestor (reportedPath);

                   if (juce::File::isAbsolutePath (path))
                       (void) QVXPlatform::revealInFileBrowser (juce::File (path));

                   return true;
               } } };
}

bool DiskPermissionsFailed::checkAccess (QVXProcessorInterface* processorInterface, const juce::File& file)
{
    if (processorInterface == nullptr)
        return false;

    if (QVXFolderManager::verifyReadWriteAccess (file))
        return true;

    if (auto* issues = processorInterface->getActionableIssueManager())
        issues->addActionableIssue (std::make_shared<DiskPermissionsFailed> (processorInterface, file), true, true);

    return false;
}

//==================================================================================================
std::vector<IssueBase::ButtonDescription> NoDiskAccess::getButtonDescriptions() const
{
    return { { "Download installer",
               []
               {
                   (void) QVXPlatform::openUrlInBrowser (QVXUrlDefines::ACCOUNT_PRODUCTS_URL);
                   return false;
               } } };
}
} // namespace QVXIssues
