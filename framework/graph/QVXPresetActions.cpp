/*
 * Moves complete instance states between stored trees and the live nodes, parameters, settings and
 * graph wiring. A preset file is parsed and then handed to setCurrentPresetData, which also takes
 * the host's state; that method checks everything first, then fades out, applies the sections one
 * by one and fades in again. The isHostState flag travels down the whole path and selects the
 * notices, the treatment of locks and what the nodes are told. Graph rebuilding is switched off
 * while the sections are applied, so their order matters. Failures end in a notice on the issue
 * queue, not in an error returned to the caller.
 */
#include "framework/graph/QVXPresetActions.h"

#include "framework/constants/QVXMessageIDs.h"
#include "framework/constants/QVXNodeDefines.h"
#include "framework/constants/QVXPresetSectionDefines.h"
#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXAnalyticsManagerInterface.h"
#include "framework/core/QVXIssues.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXMessageManagerInterface.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/core/QVXSafeNumber.h"
#include "framework/core/QVXSafeText.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXPresetNames.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/platform/QVXPlatform.h"

#include <juce_events/juce_events.h>

#include <limits>

namespace
{
// These names are part of the saved format. Without a matching "Meta" child or "VERSION" property
// a state counts as having NO_VERSION, and without "App_State" it is refused.
const juce::Identifier metaType { "Meta" };
const juce::Identifier versionProperty { "VERSION" };
const juce::Identifier appStateType { "App_State" };

// The enum value is the index into PresetSectionStrings, so reordering either one alone would make
// saved sections load as the wrong kind.
juce::Identifier sectionType (PresetSection section)
{
    return PresetSectionStrings[static_cast<int> (section)];
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

/** The name the preset-error notice shows: the file's name when there is a file, else the preset's. */
juce::String displayNameOf (const juce::File& file, const juce::String& name)
{
    return file.getFullPathName().isNotEmpty() ? file.getFileName() : name;
}

// Looks at the root's direct children only and ignores the case of the tag; the first match wins,
// and null means there is none.
const juce::XmlElement* findMetaElement (const juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("Meta"))
            return child;

    return nullptr;
}
} // namespace

QVXPresetActions::QVXPresetActions (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface)
{
}

QVXPresetActions::~QVXPresetActions() = default;

//==============================================================================
void QVXPresetActions::setCurrentPresetData (const juce::ValueTree& state, bool isHostState, juce::File file,
                                             juce::String name, juce::String uid, juce::String pack)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    const auto version = state.getChildWithName (metaType).getProperty (versionProperty, QVXVersionHelpers::NO_VERSION).toString();

    // The version is tested before the content, so a newer state that would also fail the checks
    // below gets the update notice and not the one about corruption.
    if (QVXVersionHelpers::_newVersionGreater (QVXCurrentPresetInfo::getProductVersion(), version, true))
    {
        _queueUpdateRequiredNotice (version, isHostState);
        return;
    }

    // Everything that can refuse the state is checked before the output fades: a refused state leaves
    // the instance exactly as it was, sound included.
    const auto appState = state.getChildWithName (appStateType);
    if (! appState.isValid() || ! _namesAreSafe (appState, name))
    {
        // A host state has no file to reveal, hence the separate notice. In both cases the method
        // returns before anything is posted, faded or written.
        queueNotice (mProcessorInterface, isHostState ? makeHostStateErrorNotice (mProcessorInterface)
                                                      : makePresetErrorNotice (mProcessorInterface, displayNameOf (file, name), file));
        return;
    }

    auto* bus = mProcessorInterface->getMessageManagerInterface();
    auto* graph = mProcessorInterface->getAudioGraphManagerInterface();
    auto* presetManager = mProcessorInterface->getPresetManagerInterface();
    auto* info = presetManager != nullptr ? presetManager->getCurrentPresetInfo() : nullptr;

    if (bus != nullptr)
        bus->postMessage (QVXMessageIDs::PRESET_LOAD_STARTED);

    // From here on there is no early return, so the fadeIn at the end is always reached; a return
    // added in between would leave the output faded out.
    mProcessorInterface->waitForFadeout();

    // Otherwise the graph could be rebuilt from a half-applied state while the sections are being
    // written.
    if (graph != nullptr)
        graph->setRebuildGraphOnChange (false);

    // The preset info is filled in before the sections are applied, so code that runs during the
    // load already finds the new name and file. The version is still the one that wrote the state.
    if (info != nullptr)
    {
        info->file = file;
        info->name = name;
        info->uid = uid;
        info->pack = pack;
        info->version = version;
        info->loaded = true;
    }

    // Connections must stay last: its fallback, _keepFixedWiring, switches graph rebuilding on
    // again, which would end the suspension early for any section placed after it. A section
    // absent from the state arrives as an invalid tree and is still passed on, so that nodes and
    // settings fall back to their defaults.
    for (const auto section : { PresetSection::NodeProperties, PresetSection::ProcessorGroupStates,
                                PresetSection::ProcessorGroupBankStates, PresetSection::Parameters,
                                PresetSection::GlobalProperties, PresetSection::Connections })
        _setPresetSection (section, appState.getChildWithName (sectionType (section)), isHostState);

    if (graph != nullptr)
    {
        graph->setRebuildGraphOnChange (true);
        graph->resetGraph();
    }

    // Delivered synchronously on the message thread: its listeners still see the state's own version.
    if (bus != nullptr)
        bus->postMessage (QVXMessageIDs::PERFORM_PRESET_LOAD_STATE_VALIDATIONS, isHostState);

    // Once the validations have run, the state counts as brought up to the running version, and
    // listeners of the finished message see that version.
    if (info != nullptr)
        info->version = QVXCurrentPresetInfo::getProductVersion();

    if (bus != nullptr)
        bus->postMessage (QVXMessageIDs::PRESET_LOAD_FINISHED, isHostState);

    // Only preset loads are counted as events; the host restoring a project is not.
    if (! isHostState)
        if (auto* analytics = mProcessorInterface->getAnalyticsManagerInterface())
            analytics->pushSessionEvent (QVXEventTypes::PresetLoaded);

    mProcessorInterface->fadeIn();
}

void QVXPresetActions::loadDiskBasedPresetFile (juce::File file, juce::String pack)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        // The task holds its own copy of the file object, because the parameter is gone by the
        // time it runs.
        _queueNoticeLater ([file] (QVXProcessorInterface* processorInterface) -> std::shared_ptr<QVXIssues::IssueBase>
        {
            return std::make_shared<QVXIssues::Notification> (processorInterface, "Unable to locate preset file",
                                                              quoted (file.getFileName()),
                                                              "Please check if preset exists and try again.",
                                                              QVXIssues::getUrgentIconData());
        });
        return;
    }

    const auto document = QVXSafeText::parseXmlFile (file);
    if (document == nullptr)
    {
        _queueNoticeLater ([file] (QVXProcessorInterface* processorInterface)
        {
            return makePresetErrorNotice (processorInterface, file.getFileName(), file);
        });
        return;
    }

    // fromXml stores attributes as text, so numbers reach the section code as strings; that is why
    // settings are parsed with QVXSafeNumber and not simply cast.
    const auto state = juce::ValueTree::fromXml (*document);
    const auto* meta = findMetaElement (*document);
    // The id is taken from the XML element itself; a file without it still loads, with an empty
    // id.
    const auto uid = meta != nullptr ? meta->getStringAttribute ("UUID") : juce::String();

    // The file name doubles as the preset name: "Deep.abc" loads as "Deep". That name is also put
    // through the check in _namesAreSafe.
    setCurrentPresetData (state, false, file, file.getFileNameWithoutExtension(), uid, pack);
}

//==============================================================================
juce::ValueTree QVXPresetActions::_getPresetSection (PresetSection section)
{
    const auto type = sectionType (section);

    switch (section)
    {
        case PresetSection::NodeProperties:
        {
            juce::ValueTree tree (type);
            if (auto* graph = mProcessorInterface->getAudioGraphManagerInterface())
            {
                for (auto* node : graph->getNodeProcessors())
                {
                    // Must come before the copy, so that whatever the node writes to its property
                    // tree here is included in the saved section.
                    node->prepareStateInformation();
                    // The properties are copied into a new child named after the node. Appending
                    // the node's own tree would give the live tree a new parent, and
                    // _setPresetSection finds the child by this name.
                    juce::ValueTree child (QVXNodeDefines::getNodeString (node->getNodeID()));
                    child.copyPropertiesAndChildrenFrom (node->getPropertyTree(), nullptr);
                    tree.appendChild (child, nullptr);
                }
            }
            return tree;
        }

        case PresetSection::ProcessorGroupStates:
        case PresetSection::ProcessorGroupBankStates:
            // An empty section is still returned, so the saved state keeps a child of this name.
            return juce::ValueTree (type);

        case PresetSection::Parameters:
            if (auto* parameters = mProcessorInterface->getParameterManagerInterface())
                return parameters->getParameterValueTree();
            return juce::ValueTree (type);

        case PresetSection::GlobalProperties:
            if (auto* settings = mProcessorInterface->getProcessorSettings())
                return settings->getSettingsTree();
            return juce::ValueTree (type);

        case PresetSection::Connections:
            if (auto* graph = mProcessorInterface->getAudioGraphManagerInterface())
                return graph->getConnectionsValueTree (type.toString());
            return juce::ValueTree (type);
    }

    // Reached only for a value outside the enum, since the cases above all return.
    return juce::ValueTree (type);
}

void QVXPresetActions::_setPresetSection (PresetSection section, const juce::ValueTree& tree, bool isHostState)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    switch (section)
    {
        case PresetSection::NodeProperties:
        {
            auto* graph = mProcessorInterface->getAudioGraphManagerInterface();
            if (graph == nullptr)
                return;

            // The loop runs over the live nodes, not the stored children, so stored entries for
            // unknown nodes are ignored and each live node is either filled or reset.
            for (auto* node : graph->getNodeProcessors())
            {
                const auto child = tree.getChildWithName (QVXNodeDefines::getNodeString (node->getNodeID()));

                // While suspended the render sequence clears this node's output instead of running it
                // on half-copied properties; the block in progress ends before the copy starts.
                graph->setNodeSuspended (node->getNodeID(), true);
                node->stateInformationAboutToChange();

                // A node the state does not mention goes back to its initial properties and does
                // not keep those of the previous preset.
                if (child.isValid())
                    node->copyValueTree (child, isHostState);
                else
                    node->initUserDefinedProperties();

                // The node is told while still suspended, so it can react to the new properties
                // before its output is used again.
                node->stateInformationUpdated (isHostState);
                graph->setNodeSuspended (node->getNodeID(), false);
            }
            return;
        }

        case PresetSection::ProcessorGroupStates:
        case PresetSection::ProcessorGroupBankStates:
            return;   // this product has no processor groups

        case PresetSection::Parameters:
            // For a host state the flag makes the parameter manager ignore locks and skip telling
            // listeners; for a preset it does the opposite. Parameters missing from the section
            // keep their values.
            if (auto* parameters = mProcessorInterface->getParameterManagerInterface())
                parameters->setParameterValueTree (tree, isHostState);
            return;

        case PresetSection::GlobalProperties:
        {
            auto* settings = mProcessorInterface->getProcessorSettings();
            if (settings == nullptr)
                return;

            auto& settingsTree = settings->getSettingsTree();
            // Both values first, then one re-prepare of the processor for the two.
            const QVXProcessorSettings::ScopedChangeBatch batch (*settings);

            // A missing or unreadable factor becomes the default, and a readable one is held to 0
            // to 2: a stored 7 is applied as 2.
            const auto oversampling = juce::jlimit (0, 2, _readStoredSetting (tree, QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY,
                                                                              QVXProcessorSettings::defaultOversamplingFactor));
            if (oversampling != static_cast<int> (settingsTree.getProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY)))
            {
                // Marked before the write, because setProperty calls the tree's listeners at once
                // and they should find the change already recorded. An equal value does neither,
                // which avoids a needless re-prepare.
                settings->markOversamplingChanged();
                settingsTree.setProperty (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, oversampling, nullptr);
            }

            // Not clamped: the processor runs any index outside 0 to 5 at its largest block.
            const auto blockSize = _readStoredSetting (tree, QVXProcessorSettings::INTERNAL_BLOCK_SIZE,
                                                       QVXProcessorSettings::defaultInternalBlockSize);
            if (blockSize != static_cast<int> (settingsTree.getProperty (QVXProcessorSettings::INTERNAL_BLOCK_SIZE)))
            {
                // Same order as above: mark first, then write.
                settings->markBlockSizeChanged();
                settingsTree.setProperty (QVXProcessorSettings::INTERNAL_BLOCK_SIZE, blockSize, nullptr);
            }
            return;
        }

        case PresetSection::Connections:
        {
            auto* graph = mProcessorInterface->getAudioGraphManagerInterface();
            if (graph == nullptr)
                return;

            // Only a section with at least one child is tried; a missing or empty one goes
            // straight to the fixed wiring below.
            if (tree.isValid() && tree.getNumChildren() > 0)
            {
                graph->setConnectionsValueTree (tree);

                // A section none of whose connections can be made would leave the graph unwired and
                // silent, and be saved as an empty section, which reopens with the fixed wiring: it
                // is read as the empty section it becomes.
                if (graph->getConnectionsValueTree (sectionType (section).toString()).getNumChildren() > 0)
                    return;
            }

            _keepFixedWiring();
            return;
        }
    }
}

// A missing property gives the default silently, while one that is present but unreadable also
// leaves a warning in the log. The accepted range is the whole of int, so narrowing it is left to
// the caller.
int QVXPresetActions::_readStoredSetting (const juce::ValueTree& tree, const juce::Identifier& property, int defaultValue)
{
    const auto* stored = tree.getPropertyPointer (property);
    if (stored == nullptr)
        return defaultValue;

    if (const auto value = QVXSafeNumber::readInt (*stored, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
        return *value;

    mProcessorInterface->getLogStream() << QVXLogLevel::WARN << "Stored setting " << property.toString() << " "
                                        << QVXSafeNumber::quoteForLog (*stored) << " is not a whole number; the default "
                                        << defaultValue << " is used.";
    return defaultValue;
}

//==============================================================================
std::shared_ptr<QVXIssues::IssueBase> QVXPresetActions::makePresetErrorNotice (QVXProcessorInterface* processorInterface,
                                                                                const juce::String& displayName,
                                                                                const juce::File& file)
{
    // The file is captured by value because the user may answer long after the load has returned.
    return std::make_shared<QVXIssues::YesNo> (processorInterface, "Error loading preset",
                                               quoted (displayName) + " is either corrupted or unknown file format.",
                                               "Would you like to reveal the file?",
                                               [file] { QVXPlatform::revealInFileBrowser (file); },
                                               nullptr, "Yes", "No", QVXIssues::getUrgentIconData());
}

std::shared_ptr<QVXIssues::IssueBase> QVXPresetActions::makeHostStateErrorNotice (QVXProcessorInterface* processorInterface)
{
    // The host's saved state is no file of ours: there is nothing to show in the file manager.
    return std::make_shared<QVXIssues::Notification> (processorInterface, "Unable to restore the saved state",
                                                      "The state this project saved for " + QVXProductIdentity::getName()
                                                          + " is either corrupted or in an unknown format.",
                                                      "The current settings are kept.",
                                                      QVXIssues::getUrgentIconData());
}

// Static, so that it can also be used without an instance of this class. If there is no issue
// queue, the notice is dropped without a trace.
void QVXPresetActions::queueNotice (QVXProcessorInterface* processorInterface, std::shared_ptr<QVXIssues::IssueBase> notice)
{
    if (auto* issues = processorInterface != nullptr ? processorInterface->getActionableIssueManager() : nullptr)
        issues->addActionableIssue (std::move (notice), true, true);
}

void QVXPresetActions::_queueUpdateRequiredNotice (const juce::String& version, bool isHostState)
{
    const auto& product = QVXProductIdentity::getName();
    // Only the major number is shown: version "3.2.1" gives "v3 or later". Text without a dot is
    // used whole.
    const auto required = product + " v" + version.upToFirstOccurrenceOf (".", false, false) + " or later";

    // The host's saved state is the project's, not a preset: the instance keeps it and hands it back
    // to the host unchanged until the user changes something. (The prompt is one line; the text wraps.)
    const auto text = isHostState ? "The state this project saved for " + product + " requires " + required
                                        + " to load. The project keeps it until you change something here."
                                  : "This preset requires " + required + " to load.";

    queueNotice (mProcessorInterface, std::make_shared<QVXIssues::Notification> (mProcessorInterface, "Update required", text,
                                                                                 "Please update and try again.",
                                                                                 QVXIssues::getBellIconData()));
}

// Takes a function and not a finished notice, so the notice is built only when the task runs and
// the instance still exists. The task runs on the message thread after the current call has
// unwound.
void QVXPresetActions::_queueNoticeLater (std::function<std::shared_ptr<QVXIssues::IssueBase> (QVXProcessorInterface*)> makeNotice)
{
    // The instance may be gone when the task runs: the weak reference then reads null.
    juce::MessageManager::callAsync ([weakSelf = juce::WeakReference<QVXPresetActions> (this), makeNotice = std::move (makeNotice)]
    {
        if (auto* self = weakSelf.get())
            queueNotice (self->mProcessorInterface, makeNotice (self->mProcessorInterface));
    });
}

// Expects an existing graph: the Connections case has checked for null before calling, and there
// is no check here.
void QVXPresetActions::_keepFixedWiring()
{
    auto* graph = mProcessorInterface->getAudioGraphManagerInterface();

    const auto input = QVXNodeDefines::getNodeID ("AudioInputNode");
    const auto phaser = QVXNodeDefines::getNodeID ("QVXTovrenNode_Main");
    const auto output = QVXNodeDefines::getNodeID ("AudioOutputNode");

    // Replace whatever is there with exactly the product's wiring, in one rebuild.
    graph->setRebuildGraphOnChange (false);
    // An empty section removes the present connections, so the two added below, input to phaser
    // and phaser to output, are the only ones left.
    graph->setConnectionsValueTree (juce::ValueTree (sectionType (PresetSection::Connections)));
    graph->createAndAddConnection (input, 0, phaser, 0, true);
    graph->createAndAddConnection (phaser, 0, output, 0, true);
    // Rebuilding is on after this call whatever it was before, so a caller that still needs it off
    // must switch it off again.
    graph->setRebuildGraphOnChange (true);
}

// One unacceptable name refuses the entire state. This must run before the first section is
// applied, since nothing here could undo a half-applied load.
bool QVXPresetActions::_namesAreSafe (const juce::ValueTree& appState, const juce::String& name)
{
    if (! QVXPresetNames::isSafeName (name))
        return false;

    const auto& subPresetName = QVXNodeBasePropertyIdentifiers[1];
    // A state without the node section has nothing to loop over and passes on the preset name
    // alone. A node without the property is tested with empty text.
    for (const auto& node : appState.getChildWithName (sectionType (PresetSection::NodeProperties)))
        if (! QVXPresetNames::isSafeName (node.getProperty (subPresetName).toString()))
            return false;

    return true;
}
