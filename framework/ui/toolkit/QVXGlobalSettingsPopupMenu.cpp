/*
 * Builds the preset bar's settings menu and carries out what its entries do. addStandardEntries
 * runs the builders in display order; each builder registers its entries with the base class as an
 * action plus an optional tick test, and the base runs the action when the entry's id comes back.
 * Settings entries keep no copy of their value: action and tick test look it up in the global
 * info, the session tree or the logger when called. Initialising and resaving go through the
 * preset manager's sub-preset actions, and dialogs that answer later reach the menu through a weak
 * reference.
 */
#include "framework/ui/toolkit/QVXGlobalSettingsPopupMenu.h"

#include "framework/constants/QVXDelayFlangerDefines.h"
#include "framework/constants/QVXDeveloperSettingIDs.h"
#include "framework/constants/QVXGlobalInfoDefines.h"
#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXSessionInfoDefines.h"
#include "framework/constants/QVXUrlDefines.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXGlobalInfoInterface.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLogger.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/core/QVXSafeNumber.h"
#include "framework/core/QVXStringHelpers.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetFileWriter.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXSubPresetActions.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/platform/QVXPlatform.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <locale>
#include <sstream>

namespace
{
    namespace Settings = QVXGlobalInfoDefines;

    // Sends a message that carries nothing but its id. Without a message bus it is dropped
    // silently, so an action that changes a setting stores the value first and loses only the
    // notification.
    void post (QVXProcessorInterface* processorInterface, const juce::String& id)
    {
        if (auto* bus = processorInterface->getMessageManagerInterface())
            bus->postMessage (id, {}, {}, {}, {});
    }

    juce::var readSetting (QVXProcessorInterface* processorInterface, const juce::Identifier& key, const juce::var& fallback)
    {
        // A processor without global info yields the fallback, so the tick tests and flips below
        // still give an answer.
        auto* settings = processorInterface->getGlobalInfo();
        return settings != nullptr ? settings->getSetting (key, fallback) : fallback;
    }

    void writeSetting (QVXProcessorInterface* processorInterface, const juce::Identifier& key, const juce::var& value)
    {
        // Without global info the value is discarded, and a later read returns the fallback again.
        if (auto* settings = processorInterface->getGlobalInfo())
            settings->setSetting (key, value);
    }

    /** A boolean per-machine setting: the settings file's text is read as a flag, and anything else
        there reads as the fallback. */
    bool readFlagSetting (QVXProcessorInterface* processorInterface, const juce::Identifier& key, bool fallback)
    {
        // The fallback is used twice: the read returns it for a missing key, and value_or supplies
        // it when the stored text is no flag. With a fallback of true, an unset key and unreadable
        // text both give true.
        return QVXSafeNumber::readBool (readSetting (processorInterface, key, fallback)).value_or (fallback);
    }

    /** A boolean per-machine setting as an entry: ticked while true, choosing stores the negation. */
    std::function<void()> flipSetting (QVXProcessorInterface* processorInterface, juce::Identifier key, bool fallback)
    {
        // The setting is read when the entry is chosen, not when the menu is built. Only the
        // interface pointer is held, so the interface must outlive the menu. With nothing stored
        // and a fallback of true, the first choice stores false.
        return [processorInterface, key, fallback]
        {
            writeSetting (processorInterface, key, ! readFlagSetting (processorInterface, key, fallback));
        };
    }

    // The tick test that goes with flipSetting. Both need the same key and fallback, or the tick
    // and the first flip disagree while nothing is stored.
    std::function<bool()> settingIsTrue (QVXProcessorInterface* processorInterface, juce::Identifier key, bool fallback)
    {
        return [processorInterface, key, fallback] { return readFlagSetting (processorInterface, key, fallback); };
    }

    // For menu text: 2.0 becomes "2" and 0.75 stays "0.75". Digits past the sixth are rounded
    // away, so the result suits a label, not storage.
    juce::String shortestNumber (double value)
    {
        std::ostringstream stream;
        stream.imbue (std::locale::classic());   // a point whatever the host made the global locale
        stream << value;   // general form, six significant digits, no trailing zeros
        return stream.str();
    }
} // namespace

QVXGlobalSettingsPopupMenu::QVXGlobalSettingsPopupMenu (QVXProcessorInterface* processorInterface)
    : QVXGlobalSettingsPopupMenuBase (processorInterface)
{
}

QVXGlobalSettingsPopupMenu::~QVXGlobalSettingsPopupMenu() = default;

bool QVXGlobalSettingsPopupMenu::_isStandalone() const
{
    // A missing processor counts as not standalone, which keeps the test-sample entries out of the
    // menu.
    auto* processor = mProcessorInterface->getProcessor();
    return processor != nullptr && processor->wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

void QVXGlobalSettingsPopupMenu::addStandardEntries (int optionBits, const juce::String& groupName, int nodeId,
                                                     const juce::String& productVersion)
{
    // Builders append to the menu and nothing here clears it, so a second call on the same object
    // would add the whole layout again.
    addInitializeSubPresetItem (groupName, nodeId);
    menu.addItem (_createShowUserPresetsItem (false, groupName));
    menu.addSeparator();

    // Only the first character counts: "0.9.1" leaves the manual out, "1.0.0" shows it, and an
    // empty version shows it too.
    if (! productVersion.startsWith ("0"))
        menu.addItem (_createViewManualItem());

    juce::PopupMenu support;
    support.addItem (_createContactSupportItem());
    support.addSeparator();
    support.addItem (_createViewLogsItem());
    support.addSubMenu ("Log settings", _createLogSettingsSubMenu());
    // addSubMenu takes the submenu by value, so its entries have to be complete at this point;
    // anything added to the local menu afterwards would not show.
    menu.addSubMenu ("Support", support);
    menu.addSeparator();

    if ((optionBits & globalBPMScalarOption) != 0)
        addGlobalBPMScalarMenu();
    if ((optionBits & playbackBehaviourOption) != 0)
        addPlaybackResettingMenu();
    // Closes the group only if one of the two menus above was added, which avoids two separators
    // in a row. The combined mask is 0x101: option bits of 0x100 give the tempo menu and a
    // separator, 0 gives neither.
    if ((optionBits & (globalBPMScalarOption | playbackBehaviourOption)) != 0)
        menu.addSeparator();

    juce::PopupMenu windowSize;
    for (int i = 0; i < static_cast<int> (Settings::EDITOR_SCALE_FACTORS.size()); ++i)
        windowSize.addItem (_createResizeUiItem (i));
    menu.addSubMenu ("Window size", windowSize);

    juce::PopupMenu frameRate;
    for (int i = 0; i < static_cast<int> (Settings::FRAME_RATE_STRINGS.size()); ++i)
        frameRate.addItem (_createFrameRateItem (i));
    menu.addSubMenu ("Frame rate", frameRate);

    addEnableOpenGLItem();
    menu.addSeparator();

    auto* settings = mProcessorInterface->getGlobalInfo();
    // Sampled once while building: switching developer mode later does not change a menu that
    // already exists. Missing global info counts as developer mode off.
    const auto developerMode = settings != nullptr && settings->isDevFeaturesModeOn();

    if (developerMode && _isStandalone())
    {
        // The empty message id makes this toggle store its value without posting anything.
        addDevFeatureItem (QVXDeveloperSettingIDs::PLAY_STANDALONE_TEST_SAMPLE_ID, {});
        addDevStandaloneTestSampleItem();
    }

    // Needs no developer-mode condition around it, because addDevFeatureItem tests the mode itself
    // and adds nothing when it is off.
    addDevFeatureItem (QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID, QVXMessageIDs::PROCESSOR_PROFILING_CHANGED);

    if (developerMode)
    {
        addDevTakeScreenshotItem();
        addDevResaveAllSubPresetsItem (groupName, nodeId);
    }
}

void QVXGlobalSettingsPopupMenu::addInitializeSubPresetItem (const juce::String& groupName, int nodeId)
{
    // Capturing this directly is enough here: the action lives in this object's own registry and
    // is run from there.
    menu.addItem (_createRegisteredItem ("Initialize preset", [this, groupName, nodeId] { initializeSubPreset (groupName, nodeId); }, {}));
}

void QVXGlobalSettingsPopupMenu::initializeSubPreset (const juce::String& groupName, int nodeId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto file = QVXFolderManager::getUserSubPresetsFolder (groupName).getChildFile ("DEFAULT.xml");

    // Tested ahead of waitForFadeout, so this early return needs no matching fadeIn.
    if (! file.existsAsFile())
    {
        const auto icon = QVXIssues::getUrgentIconData();
        auto notice = std::make_shared<QVXIssues::Notification> (mProcessorInterface, "Default Preset Not Found",
                                                                 "Missing \"DEFAULT\" preset in the User folder.",
                                                                 "Please save a \"DEFAULT\" preset and try again.", icon);
        if (auto* issues = mProcessorInterface->getActionableIssueManager())
            issues->addActionableIssue (notice, true, true);
        return;
    }

    auto* presets = mProcessorInterface->getPresetManagerInterface();
    auto* actions = presets != nullptr ? presets->getSubPresetActions() : nullptr;
    // An empty function stands for a missing preset manager or missing actions. It is tested
    // before the call further down, since calling an empty std::function throws.
    const auto load = actions != nullptr ? actions->getStandardSubPresetLoadFunction (nodeId) : QVXSubPresetActions::LoadFunction();

    // From here on each way out has to call fadeIn, or the output would be left faded out. The
    // file is read and loaded only after this wait, so the node changes while faded.
    mProcessorInterface->waitForFadeout();

    // Read as any sub-preset is: damaged XML, a file without node properties or a stored name with a
    // path in it is refused. The fade-out has begun: report the file, keep the node as it is and
    // fade back in.
    auto tree = QVXSubPresetActions::readSubPresetFile (file, groupName);
    if (! tree.isValid())
    {
        QVXPresetActions::queueNotice (mProcessorInterface,
                                       QVXPresetActions::makePresetErrorNotice (mProcessorInterface, file.getFileName(), file));
        mProcessorInterface->fadeIn();
        return;
    }

    if (load != nullptr)
        load (tree);

    mProcessorInterface->fadeIn();

    // Sent after the load has run, with the group name as payload so that a receiver can tell
    // which group was loaded. The two failure returns above do not reach it.
    if (auto* bus = mProcessorInterface->getMessageManagerInterface())
        bus->postMessage (QVXMessageIDs::SUB_PRESET_LOAD_FINISHED, groupName, {}, {}, {});
}

juce::PopupMenu::Item QVXGlobalSettingsPopupMenu::_createShowUserPresetsItem (bool, const juce::String& groupName)
{
    // Only the group name is kept; the folder is looked up when the entry is chosen.
    return _createRegisteredItem ("Show user presets", [groupName]
    {
        (void) QVXPlatform::revealInFileBrowser (QVXFolderManager::getUserSubPresetsFolder (groupName));
    }, {});
}

juce::URL QVXGlobalSettingsPopupMenu::getManualUrl()
{
    // The page name follows the product slug: a slug of "abc" gives "abc-manual" below the site
    // root.
    return QVXUrlDefines::ROOT_URL.getChildURL (QVXProductIdentity::getSlug() + "-manual");
}

juce::PopupMenu::Item QVXGlobalSettingsPopupMenu::_createViewManualItem()
{
    return _createRegisteredItem ("View manual", [] { (void) QVXPlatform::openUrlInBrowser (getManualUrl()); }, {});
}

juce::PopupMenu::Item QVXGlobalSettingsPopupMenu::_createContactSupportItem()
{
    return _createRegisteredItem ("Get help", [] { (void) QVXPlatform::openUrlInBrowser (QVXUrlDefines::SUPPORT_URL); }, {});
}

juce::PopupMenu::Item QVXGlobalSettingsPopupMenu::_createViewLogsItem()
{
    return _createRegisteredItem ("View logs", [] { (void) QVXPlatform::revealInFileBrowser (QVXLogger::getLogFile()); }, {});
}

juce::PopupMenu::Item QVXGlobalSettingsPopupMenu::_createLogCrashReportsItem()
{
    auto* processorInterface = mProcessorInterface;

    return _createRegisteredItem ("Log crash reports",
        [processorInterface]
        {
            // Leaving before the write keeps the stored flag in step with the logger: without a
            // logger nothing could be switched on, so nothing is recorded as on.
            auto* logger = processorInterface->getLogger();
            if (logger == nullptr)
                return;

            const auto newValue = ! static_cast<bool> (readSetting (processorInterface, Settings::CRASH_LOG, false));
            writeSetting (processorInterface, Settings::CRASH_LOG, newValue);

            // The logger's switch hooks the fatal signals and, switched off, puts back the handlers
            // it found rather than the default action.
            logger->setLogCrashReports (newValue);
        },
        [processorInterface]
        {
            // Asks for the logger as well as the flag, matching the action, so the entry stays
            // unticked without a logger whatever is stored.
            return processorInterface->getLogger() != nullptr
                && static_cast<bool> (readSetting (processorInterface, Settings::CRASH_LOG, false));
        });
}

juce::PopupMenu QVXGlobalSettingsPopupMenu::_createLogSettingsSubMenu()
{
    juce::PopupMenu logSettings;
    logSettings.addItem (_createLogCrashReportsItem());
    logSettings.addSeparator();

    auto* processorInterface = mProcessorInterface;

    // Relies on the levels being numbered without gaps from 0 up to FOCUS. A level placed above
    // FOCUS would get no entry.
    for (int i = 0; i <= static_cast<int> (QVXLogLevel::FOCUS); ++i)
    {
        const auto level = static_cast<QVXLogLevel> (i);
        // The replacement is case-sensitive and so has to follow the change of case: "WARN" would
        // not match, "Warn" becomes "Warning".
        const auto text = QVXStringHelpers::toCapitalizedCase (juce::String (qvxGetLogLevelName (level)).trim(), false, true)
                              .replace ("Warn", "Warning");

        logSettings.addItem (_createRegisteredItem (text,
            [processorInterface, level]
            {
                if (auto* logger = processorInterface->getLogger())
                    logger->setLogLevel (level);
            },
            [processorInterface, level]
            {
                // The tick comes from the logger's present level, so the entries act as a radio
                // group and also follow a level that was set elsewhere.
                auto* logger = processorInterface->getLogger();
                return logger != nullptr && logger->getLogLevel() == level;
            }));
    }

    return logSettings;
}

void QVXGlobalSettingsPopupMenu::addGlobalBPMScalarMenu()
{
    juce::PopupMenu bpm;
    auto* processorInterface = mProcessorInterface;

    for (const auto scalar : QVXSessionInfoDefines::GlobalBPMScalars)
    {
        const auto value = static_cast<double> (scalar);
        // The neutral factor 1 is labelled "Off"; a factor of 0.5 reads "0.5x".
        const auto text = scalar == 1.0f ? juce::String ("Off") : shortestNumber (value) + "x";

        bpm.addItem (_createRegisteredItem (text,
            [processorInterface, value]
            {
                // The null undo manager keeps this choice out of any undo history.
                if (auto* session = processorInterface->getSessionInfo())
                    session->tree.setProperty (QVXSessionInfoDefines::GlobalBPMScalar, value, nullptr);
            },
            [processorInterface, scalar]
            {
                auto* session = processorInterface->getSessionInfo();
                // Narrowed to float before comparing. The scalar was widened to double for
                // storing, and narrowing returns the very same float, so exact equality works:
                // 0.1f is stored as about 0.1000000015, which differs from the double 0.1 but is
                // 0.1f again after the cast. A missing session or property counts as 1, the "Off"
                // value.
                const auto stored = session != nullptr ? static_cast<float> (static_cast<double> (session->tree.getProperty (QVXSessionInfoDefines::GlobalBPMScalar, 1.0)))
                                                       : 1.0f;
                return stored == scalar;
            }));
    }

    menu.addSubMenu ("Internal BPM", bpm);
}

void QVXGlobalSettingsPopupMenu::addPlaybackResettingMenu()
{
    using Keys = QVXProcessorNodePlaybackResetHelper;
    juce::PopupMenu playback;
    // The two defaults differ: with nothing stored, "Reset on start" is off and "Reset on stop" is
    // on. Each entry passes its default to both helpers, so the first choice of "Reset on stop"
    // stores false and clears the tick.
    playback.addItem (_createRegisteredItem ("Reset on start", flipSetting (mProcessorInterface, Keys::NODE_START_RESET_IDENTIFIER, false),
                                             settingIsTrue (mProcessorInterface, Keys::NODE_START_RESET_IDENTIFIER, false)));
    playback.addItem (_createRegisteredItem ("Reset on stop", flipSetting (mProcessorInterface, Keys::NODE_STOP_RESET_IDENTIFIER, true),
                                             settingIsTrue (mProcessorInterface, Keys::NODE_STOP_RESET_IDENTIFIER, true)));
    menu.addSubMenu ("Playback behavior", playback);
}

juce::PopupMenu::Item QVXGlobalSettingsPopupMenu::_createResizeUiItem (int index)
{
    // The index is not checked here; the caller has to keep it inside the scale table, as the loop
    // in addStandardEntries does.
    const auto factor = Settings::EDITOR_SCALE_FACTORS[static_cast<size_t> (index)];
    auto* processorInterface = mProcessorInterface;

    // Rounded rather than truncated, because a product can land just below the whole number: 100
    // times 1.15 comes out slightly under 115, and a plain cast would label it 114%.
    return _createRegisteredItem (juce::String (static_cast<int> (std::nearbyint (100.0 * factor))) + "%",
        [processorInterface, factor]
        {
            // Stored before the message goes out, so a receiver that reads the setting finds the
            // new factor.
            writeSetting (processorInterface, Settings::EDITOR_SCALE_FACTOR, factor);
            post (processorInterface, QVXMessageIDs::EDITOR_SCALE_FACTOR_CHANGED);
        },
        [processorInterface, factor]
        {
            // None stored: the window opens at the default, which is then the size in use.
            const auto stored = static_cast<double> (readSetting (processorInterface, Settings::EDITOR_SCALE_FACTOR,
                                                                  Settings::DEFAULT_EDITOR_SCALE_FACTOR));
            // The tolerance lets a value that lost some digits in storage still tick its entry:
            // 1.249 matches 1.25. Table entries closer together than 0.02 could both be ticked.
            return std::abs (stored - factor) <= 0.01;
        });
}

juce::PopupMenu::Item QVXGlobalSettingsPopupMenu::_createFrameRateItem (int index)
{
    auto* processorInterface = mProcessorInterface;

    // What is stored is the position in the table, not the rate itself, so reordering
    // FRAME_RATE_STRINGS would change the meaning of settings already saved. Unlike the window
    // size, the choice posts no message.
    return _createRegisteredItem (Settings::FRAME_RATE_STRINGS[static_cast<size_t> (index)],
        [processorInterface, index] { writeSetting (processorInterface, Settings::FRAME_RATE_INDEX, index); },
        [processorInterface, index]
        {
            return static_cast<int> (readSetting (processorInterface, Settings::FRAME_RATE_INDEX, juce::String())) == index;
        });
}

void QVXGlobalSettingsPopupMenu::addEnableOpenGLItem()
{
    auto* processorInterface = mProcessorInterface;
    const auto flip = flipSetting (processorInterface, Settings::ENABLE_OPEN_GL, false);

    menu.addItem (_createRegisteredItem ("Enable OpenGL",
        [processorInterface, flip]
        {
            // The flag is flipped before the message is posted, since the message does not carry
            // the new state and a receiver has to read it from the settings.
            flip();
            post (processorInterface, QVXMessageIDs::ENABLE_OPEN_GL_CHANGED);
        },
        settingIsTrue (processorInterface, Settings::ENABLE_OPEN_GL, false)));
}

juce::File QVXGlobalSettingsPopupMenu::getTestSampleStartFolder (const juce::File& start)
{
    juce::File folder;
    // Climbs from start itself towards the root and stops at the first match, so of two nested
    // folders with this name the inner one wins. For example, /work/quorvel_core/build/app leads
    // to /work/quorvel_core/audio.
    for (auto f = start; f.getFullPathName().isNotEmpty(); f = f.getParentDirectory())
    {
        if (f.getFileName() == "quorvel_core")
        {
            folder = f;
            break;
        }
        // The root is its own parent; without this test the climb would never end when no folder
        // matches.
        if (f.getParentDirectory() == f)
            break;
    }

    // An empty folder means no match. It stays empty here, fails the directory test and leads to
    // the documents folder, as does a match without an "audio" folder.
    const auto audio = folder == juce::File() ? juce::File() : folder.getChildFile ("audio");
    return audio.isDirectory() ? audio : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

void QVXGlobalSettingsPopupMenu::applyChosenTestSample (const juce::File& file)
{
    if (file != juce::File())
        writeSetting (mProcessorInterface, QVXDeveloperSettingIDs::STANDALONE_TEST_SAMPLE_PATH_ID, file.getFullPathName());
}

void QVXGlobalSettingsPopupMenu::addDevStandaloneTestSampleItem()
{
    auto* processorInterface = mProcessorInterface;

    menu.addItem (_createRegisteredItem ("Dev | Choose standalone test sample",
        [this]
        {
            const auto start = getTestSampleStartFolder (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
            // Held in a member because launchAsync returns at once and the chooser has to stay
            // alive until the user answers. Choosing the entry again replaces the earlier chooser.
            testSampleChooser = std::make_unique<juce::FileChooser> ("Test Sample choice", start, "*.wav");

            // The weak reference is declared for the base class, hence the dynamic_cast in the
            // callback. It gives null once the menu object is gone, and the choice is then
            // ignored.
            juce::WeakReference<QVXGlobalSettingsPopupMenuBase> weakThis (this);
            testSampleChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                            [weakThis] (const juce::FileChooser& chooser)
                                            {
                                                if (auto* self = dynamic_cast<QVXGlobalSettingsPopupMenu*> (weakThis.get()))
                                                    self->applyChosenTestSample (chooser.getResult());
                                            });
        },
        [processorInterface]
        {
            // Ticked only while the stored path leads to an existing file, so the tick goes away
            // if the sample is moved or deleted.
            const juce::File file (readSetting (processorInterface, QVXDeveloperSettingIDs::STANDALONE_TEST_SAMPLE_PATH_ID, juce::String()).toString());
            return juce::File::isAbsolutePath (file.getFullPathName()) && file.existsAsFile();
        }));
}

void QVXGlobalSettingsPopupMenu::addDevTakeScreenshotItem()
{
    auto* processorInterface = mProcessorInterface;
    // Only posts the request; taking the picture is left to the receiver of the message.
    menu.addItem (_createRegisteredItem ("Dev | Take screenshot", [processorInterface] { post (processorInterface, QVXMessageIDs::TAKE_UI_SCREENSHOT); }, {}));
}

void QVXGlobalSettingsPopupMenu::addDevResaveAllSubPresetsItem (const juce::String& groupName, int nodeId)
{
    menu.addItem (_createRegisteredItem ("Dev | Resave all subpresets", [this, groupName, nodeId]
    {
        // The answer may arrive after the menu object has gone, so the callback holds a weak
        // reference although the entry's own action uses this. If the object is gone, "Yes" does
        // nothing.
        juce::WeakReference<QVXGlobalSettingsPopupMenuBase> weakThis (this);
        auto question = std::make_shared<QVXIssues::YesNo> (mProcessorInterface, "Resave all subpresets",
            "This will resave all non-User subpresets to the desktop.", "Are you sure you wish to continue?",
            [weakThis, groupName, nodeId]
            {
                if (auto* self = dynamic_cast<QVXGlobalSettingsPopupMenu*> (weakThis.get()))
                    self->resaveAllSubPresets (groupName, nodeId, juce::File::getSpecialLocation (juce::File::userDesktopDirectory));
            },
            nullptr, "Yes", "No", QVXIssues::getUrgentIconData());

        // Without an issue manager the question cannot be put, and nothing is resaved.
        if (auto* issues = mProcessorInterface->getActionableIssueManager())
            issues->addActionableIssue (question, true, true);
    }, {}));
}

void QVXGlobalSettingsPopupMenu::resaveAllSubPresets (const juce::String& groupName, int nodeId, const juce::File& outputRoot)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* presets = mProcessorInterface->getPresetManagerInterface();
    auto* actions = presets != nullptr ? presets->getSubPresetActions() : nullptr;
    if (actions == nullptr)
        return;

    // A group name with a path in it would place the output elsewhere.
    if (groupName.containsAnyOf ("/\\") || groupName == "..")
        return;

    const auto load = actions->getStandardSubPresetLoadFunction (nodeId);
    // Each source folder keeps its name below this one. With the group "Delay", a file
    // Bass/Deep.xml ends up in "Resaved SubPresets - Delay/Bass/Deep.xml".
    const auto out = outputRoot.getChildFile ("Resaved SubPresets - " + groupName);
    if (! out.isAChildOf (outputRoot) || ! out.createDirectory())
        return;

    for (const auto& folder : QVXFolderManager::getSubPresetFolders (groupName))
    {
        // The user's own presets are left out, whatever the case of the folder name.
        if (folder.getFileName().equalsIgnoreCase ("User"))
            continue;

        const auto targetFolder = out.getChildFile (folder.getFileName());
        if (! targetFolder.isAChildOf (out))
            continue;

        for (const auto& file : QVXFolderManager::getPresetsForFolder (folder))
        {
            actions->loadSubPreset (file, load, groupName, false);
            // The tree is requested by node id and name, not by file, so the load above has to
            // come first. The name is the file name without its extension.
            auto tree = actions->getStandardSubPreset (nodeId, file.getFileNameWithoutExtension());
            const auto target = targetFolder.getChildFile (file.getFileName());

            // createDirectory stands last so that the folder is made only once there is a valid
            // tree to put in it; a source folder that yields none leaves no empty folder behind.
            // It also succeeds when the folder already exists.
            if (! tree.isValid() || ! target.isAChildOf (targetFolder) || ! targetFolder.createDirectory())
                continue;

            // A file from an earlier resave is replaced only by a complete new one.
            if (! QVXPresetFileWriter::writeSubPreset (tree, target))
                mProcessorInterface->getLogStream() << QVXLogLevel::WARN << "Could not resave sub-preset: "
                                                    << target.getFullPathName();
        }
    }

    (void) QVXPlatform::revealInFileBrowser (out);
}
