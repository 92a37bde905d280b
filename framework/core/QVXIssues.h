#pragma once

#include "framework/core/QVXProcessorAccess.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/** Notices the user can act on: a headline, an explanation, a prompt, an icon and a row of buttons.
    Always held by std::shared_ptr and handed to the instance's issue queue
    (QVXActionableIssueManagerInterface::addActionableIssue). Immutable after construction except for
    mUniqueHash, which the queue writes once; getters may be called from any thread, button actions run
    on the message thread. */
namespace QVXIssues
{
/** SVG bytes of a notice icon and their size. */
using IconData = std::pair<const void*, std::uint64_t>;

/** The notice icons, embedded resources: the warning triangle, the bell, the logo, and the small
    triangle and bell of the update notices. */
IconData getUrgentIconData();
IconData getUrgentSmallIconData();
IconData getBellIconData();
IconData getBellSmallIconData();
IconData getLogoIconData();

class IssueBase : public QVXProcessorAccess
{
public:
    struct ButtonDescription
    {
        juce::String label;
        /** Run on click; true means the notice is done and leaves the queue. */
        std::function<bool()> action;
    };

    explicit IssueBase (QVXProcessorInterface* processorInterface) : QVXProcessorAccess (processorInterface) {}
    virtual ~IssueBase() = default;

    /** Fresh descriptions on every call, in display order. */
    virtual std::vector<ButtonDescription> getButtonDescriptions() const = 0;
    virtual juce::String getMessageToUser() const = 0;
    virtual juce::String getSubMessageToUser() const { return {}; }
    virtual juce::String getPromptToUser() const { return "What would you like to do?"; }
    /** What makes two notices the same to the queue: by default message + sub-message, UTF-8. */
    virtual std::string getUniqueHashableString() const;
    virtual IconData getPanelIconData() const { return getUrgentIconData(); }
    virtual bool isUnskippable() const { return false; }
    virtual bool shouldShowOnEditorConstruction() const { return true; }
    virtual bool hasChangelog() const { return false; }

    /** 0 until the queue accepts the notice; then the hash of getUniqueHashableString(). */
    std::atomic<std::uint64_t> mUniqueHash { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE (IssueBase)
};

/** The connection to the web service was lost. */
class ConnectionFailed : public IssueBase
{
public:
    explicit ConnectionFailed (QVXProcessorInterface* processorInterface) : IssueBase (processorInterface) {}
    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override { return "Connection failed"; }
    juce::String getSubMessageToUser() const override { return "Please check your internet connection."; }
    juce::String getPromptToUser() const override { return {}; }
};

/** The web service answered 503. */
class MaintenanceMode : public IssueBase
{
public:
    explicit MaintenanceMode (QVXProcessorInterface* processorInterface) : IssueBase (processorInterface) {}
    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override { return "Maintenance Mode"; }
    juce::String getSubMessageToUser() const override { return "We're in maintenance mode, please try again later."; }
    juce::String getPromptToUser() const override { return {}; }
};

/** A message with a single "Dismiss" button. Unskippable. */
class Notification : public IssueBase
{
public:
    Notification (QVXProcessorInterface* processorInterface,
                  juce::String message,
                  juce::String subMessage,
                  juce::String prompt,
                  IconData icon);

    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override { return mMessage; }
    juce::String getSubMessageToUser() const override { return mSubMessage; }
    juce::String getPromptToUser() const override { return mPrompt; }
    IconData getPanelIconData() const override { return { mIconData, mIconSize }; }
    bool isUnskippable() const override { return true; }

protected:
    const void* const mIconData;
    const std::uint64_t mIconSize;
    const juce::String mMessage, mSubMessage, mPrompt;
};

/** A question with two answers; both close the notice. Unskippable; dropped when the editor closes. */
class YesNo : public IssueBase
{
public:
    /** yesAction must be set; noAction may be empty (the second button then only closes). */
    YesNo (QVXProcessorInterface* processorInterface,
           juce::String message,
           juce::String subMessage,
           juce::String prompt,
           std::function<void()> yesAction,
           std::function<void()> noAction,
           juce::String yesLabel,
           juce::String noLabel,
           IconData icon);

    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override { return mMessage; }
    juce::String getSubMessageToUser() const override { return mSubMessage; }
    juce::String getPromptToUser() const override { return mPrompt; }
    IconData getPanelIconData() const override { return { mIconData, mIconSize }; }
    bool isUnskippable() const override { return true; }

private:
    const juce::String mMessage, mSubMessage, mPrompt;
    const std::function<void()> mYesAction, mNoAction;
    const juce::String mYesLabel, mNoLabel;
    const void* const mIconData;
    const std::uint64_t mIconSize;
};

/** A file or folder that cannot be read or written. Reports the nearest existing level: a missing
    path is replaced by its parent once. With the system's error number EROFS the cause is a disk
    mounted read-only, which no permission mends: the notice says so instead of asking for access. */
class DiskPermissionsFailed : public IssueBase
{
public:
    DiskPermissionsFailed (QVXProcessorInterface* processorInterface, const juce::File& file, int systemError = 0);

    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override;
    juce::String getSubMessageToUser() const override;

    /** True when the file can be read and written (after the access check's repair); otherwise queues
        a DiskPermissionsFailed for the check's error with (true, true) and returns false. A null
        interface returns false and queues nothing. Any thread. */
    static bool checkAccess (QVXProcessorInterface* processorInterface, const juce::File& file);

    /** The path the notice reports, and "folder" or "file". */
    const juce::String& getReportedPath() const noexcept { return mPath; }
    const juce::String& getKindWord() const noexcept { return mKindWord; }
    /** The path the reveal button shows: up to 8 steps upward until something exists. */
    juce::String getPathToReveal() const;

private:
    juce::String mPath;
    juce::String mKindWord;
    bool mReadOnlyDisk = false;
};

/** The audio device stopped delivering audio while it should play, or could not be opened as the
    program started (the Standalone's own device). Its buttons open the audio settings, where choosing
    the device again restarts it, and dismiss. It says whether the device is still tried by itself, or
    only the audio settings start it. */
class AudioDeviceStopped : public IssueBase
{
public:
    /** openAudioSettings runs on the message thread when the user asks for the settings; it may be
        empty (the notice then offers only to dismiss). whyNotOpened: for a device that could not be
        opened at all, why, as a sentence; empty for one that stopped. An empty deviceName with a
        reason says that no device of the type could be opened. */
    AudioDeviceStopped (QVXProcessorInterface* processorInterface,
                        juce::String deviceName,
                        juce::String deviceTypeName,
                        std::function<void()> openAudioSettings,
                        bool restartsByItself = true,
                        juce::String whyNotOpened = {});

    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override { return "Audio device stopped"; }
    juce::String getSubMessageToUser() const override;
    juce::String getPromptToUser() const override;

private:
    const juce::String mDeviceName, mDeviceTypeName;
    const std::function<void()> mOpenAudioSettings;
    const bool mRestartsByItself;
    const juce::String mWhyNotOpened;
};

/** The support folder is missing. Cannot be dismissed: its only button opens the account page and
    keeps the notice. Only one is ever queued. */
class NoDiskAccess : public IssueBase
{
public:
    explicit NoDiskAccess (QVXProcessorInterface* processorInterface) : IssueBase (processorInterface) {}
    std::vector<ButtonDescription> getButtonDescriptions() const override;
    juce::String getMessageToUser() const override { return "Missing support directory"; }
    juce::String getSubMessageToUser() const override { return "The required support directory is unavailable."; }
    juce::String getPromptToUser() const override { return "Please quit and re-install the plugin to resolve the issue."; }
    std::string getUniqueHashableString() const override { return "NO_DISK_ACCESS"; }
    bool isUnskippable() const override { return true; }
};
} // namespace QVXIssues
