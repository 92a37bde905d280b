// Host state: what the host saves with its project and hands back, and, after a restore under the LV2
// wrapper, the announcement of every parameter's value to the host.
// Threads: getStateInformation and setStateInformation are called on any thread (the host's, or the
// wrapper's own message thread); the trees are read and written on the message thread, which they
// hand the work to and wait for.
#include "framework/processor/QVXProcessorBase.h"

#include "framework/constants/QVXPresetSectionDefines.h"
#include "framework/constants/QVXSessionInfoDefines.h"
#include "framework/constants/QVXSessionMetaDefines.h"
#include "framework/core/QVXProcessorSettings.h"
#include "framework/core/QVXProductIdentity.h"
#include "framework/core/QVXSafeText.h"
#include "framework/core/QVXVersionHelpers.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/parameters/QVXParameterManagerInterface.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/processor/QVXHostStateFrame.h"
#include "framework/processor/QVXStateChangeWatch.h"

namespace
{
const juce::Identifier metaType { "Meta" };
const juce::Identifier appStateType { "App_State" };
const juce::Identifier uuidProperty { "UUID" };
const juce::Identifier productIdProperty { "PRODUCT_ID" };
const juce::Identifier versionProperty { "VERSION" };

const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;

    return nullptr;
}

/** The text without the attribute (named with its leading space and opening quote), wherever it stands. */
juce::String withoutAttribute (const juce::String& text, const juce::String& attribute)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (int from = 0;;)
    {
        const auto start = text.indexOf (from, attribute);
        if (start < 0)
            return result + text.substring (from);

        const auto end = text.indexOfChar (start + attribute.length(), '"');
        if (end < 0)
            return result + text.substring (from);

        result += text.substring (from, start);
        from = end + 1;
    }
}

/** The state text without what changes while the user changes nothing: the parameters' mapped values,
    each derived from the parameter's normalised value (which the text keeps) and derived again, a
    rounding apart, whenever a parameter is told its own value; and the session's "new" mark, which the
    analytics session clears once audio plays. */
juce::String withoutDerivedValues (const juce::String& text)
{
    static const juce::String mappedValue (" mapped_value=\"");
    static const juce::String newSession (" " + QVXSessionInfoDefines::IsNewSession.toString() + "=\"");
    return withoutAttribute (withoutAttribute (text, mappedValue), newSession);
}
} // namespace

void QVXProcessorBase::getStateInformation (juce::MemoryBlock& destination)
{
    // The trees are the message thread's; a host thread reading them would race its writes.
    juce::String text;
    runOnMessageThreadAndWait ([this, &text] { text = createStateText(); });

    juce::MemoryBlock forgotten;
    {
        const std::lock_guard<std::mutex> lock (refusedStateLock);

        if (! refusedState.isEmpty())
        {
            // The state the instance would save is still the one it had when it refused the newer
            // one: the user changed nothing, and the project keeps what the newer version wrote.
            if (withoutDerivedValues (text) == ownStateWhenRefused)
            {
                destination = refusedState;
                return;
            }

            refusedState.swapWith (forgotten);
            ownStateWhenRefused = {};
        }
    }

    QVXHostStateFrame::write (text, destination);
}

void QVXProcessorBase::setStateInformation (const void* data, int sizeInBytes)
{
    // Whatever the host gives now is the project's state: a state kept from before is not.
    _forgetRefusedState();

    const auto text = QVXHostStateFrame::read (data, sizeInBytes);

    if (! text.has_value())
        return;

    const auto root = QVXSafeText::parseXml (*text);

    if (root == nullptr)
        return;

    // On the message thread, whoever calls: the loader's listeners, the bus and the trees live there,
    // and bus messages are then delivered at once, in order, with the values they describe.
    runOnMessageThreadAndWait ([this, &root, data, sizeInBytes]
    {
        // The project the host opens is not modified by opening it: the values announced below included.
        const QVXStateChangeWatch::HostRestore restoring (*stateChangeWatch);

        if (! restoreStateFromXml (*root))
        {
            if (_isFromANewerMajorVersion (*root))
                _keepRefusedState (data, sizeInBytes);
            return;
        }

        _applyGraphLatency();
        _announceRestoredValuesToLV2Host();
    });
}

bool QVXProcessorBase::_isFromANewerMajorVersion (const juce::XmlElement& root)
{
    if (! root.hasTagName (QVXProductIdentity::getName().removeCharacters (" ")))
        return false;

    const auto* meta = root.getChildByName (metaType);
    const auto version = meta != nullptr ? meta->getStringAttribute (versionProperty, QVXVersionHelpers::NO_VERSION)
                                         : QVXVersionHelpers::NO_VERSION;
    return QVXVersionHelpers::_newVersionGreater (productVersion, version, true);
}

void QVXProcessorBase::_keepRefusedState (const void* data, int sizeInBytes)
{
    // The refusal changed nothing: the text now is the instance's own state from before it.
    auto ownText = withoutDerivedValues (createStateText());
    juce::MemoryBlock bytes (data, (size_t) sizeInBytes);

    const std::lock_guard<std::mutex> lock (refusedStateLock);
    refusedState.swapWith (bytes);
    ownStateWhenRefused.swapWith (ownText);
}

void QVXProcessorBase::_forgetRefusedState()
{
    juce::MemoryBlock forgotten;
    juce::String forgottenText;

    const std::lock_guard<std::mutex> lock (refusedStateLock);
    refusedState.swapWith (forgotten);
    ownStateWhenRefused.swapWith (forgottenText);
}

void QVXProcessorBase::_announceRestoredValuesToLV2Host()
{
    // VST3 and AU hosts read every parameter back after a restore. JUCE's LV2 wrapper reports to the
    // host only the changes it is told about (at its next run), so an LV2 host would otherwise keep
    // showing, automating and saving the values from before the restore.
    if (wrapperType != wrapperType_LV2)
        return;

    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

juce::String QVXProcessorBase::createStateText()
{
    auto* presets = getPresetManagerInterface();
    auto* info = presets != nullptr ? presets->getCurrentPresetInfo() : nullptr;
    auto* actions = presets != nullptr ? presets->getPresetActions() : nullptr;

    juce::ValueTree state (QVXProductIdentity::getName().removeCharacters (" "));

    juce::ValueTree meta (metaType);
    meta.setProperty (uuidProperty, info != nullptr ? info->uid : juce::String ("NA"), nullptr);
    meta.setProperty (productIdProperty, QVXProductIdentity::getSlug(), nullptr);
    meta.setProperty (versionProperty, productVersion, nullptr);
    state.appendChild (meta, nullptr);

    // Sections are copied: a tree has one parent, and some owners hand out their live tree.
    juce::ValueTree appState (appStateType);
    appState.appendChild (getParameterManagerInterface()->getParameterValueTree().createCopy(), nullptr);

    for (const auto section : { PresetSection::NodeProperties, PresetSection::Connections,
                                PresetSection::ProcessorGroupStates, PresetSection::ProcessorGroupBankStates })
        appState.appendChild (actions != nullptr ? actions->_getPresetSection (section).createCopy()
                                                 : juce::ValueTree (PresetSectionStrings[(int) section]),
                              nullptr);

    appState.appendChild (getProcessorSettings()->getSettingsTree().createCopy(), nullptr);
    state.appendChild (appState, nullptr);

    auto xml = state.createXml();

    if (auto* session = getSessionInfo())
        if (auto sessionXml = session->tree.createXml())
            xml->addChildElement (sessionXml.release());

    auto* presetMeta = xml->createNewChildElement (session_meta_xml_tag);
    presetMeta->setAttribute (session_meta_file_path, info != nullptr ? info->file.getFullPathName() : juce::String());
    presetMeta->setAttribute (session_meta_file_name, info != nullptr ? info->name : juce::String ("Default"));
    presetMeta->setAttribute (session_meta_file_pack, info != nullptr ? info->pack : juce::String());
    presetMeta->setAttribute (session_meta_file_uid, info != nullptr ? info->uid : juce::String ("NA"));

    return xml->toString (juce::XmlElement::TextFormat().singleLine());
}

bool QVXProcessorBase::restoreStateFromXml (const juce::XmlElement& root)
{
    const QVXStateChangeWatch::HostRestore restoring (*stateChangeWatch);

    // Everything that can refuse the state is checked before anything changes.
    if (! root.hasTagName (QVXProductIdentity::getName().removeCharacters (" ")))
        return false;

    auto state = juce::ValueTree::fromXml (root);
    const auto version = state.getChildWithName (metaType).getProperty (versionProperty, QVXVersionHelpers::NO_VERSION).toString();
    const auto newerMajorVersion = QVXVersionHelpers::_newVersionGreater (productVersion, version, true);

    auto* presets = getPresetManagerInterface();
    auto* actions = presets != nullptr ? presets->getPresetActions() : nullptr;
    auto* info = presets != nullptr ? presets->getCurrentPresetInfo() : nullptr;
    auto* session = getSessionInfo();

    if (newerMajorVersion || ! state.getChildWithName (appStateType).isValid())
    {
        // The loader refuses it too, and tells the user why.
        if (actions != nullptr)
            actions->setCurrentPresetData (state, true, {}, "Default", "NA", "User");
        return false;
    }

    juce::ValueTree sessionBefore;

    if (session != nullptr)
    {
        sessionBefore = session->tree.createCopy();

        if (const auto* sessionXml = findChildIgnoringCase (root, QVXSessionInfo::mSessionInfoChunkName))
        {
            // The element may differ in letter case; the session accepts only its own type.
            juce::ValueTree saved (QVXSessionInfo::mSessionInfoChunkName);
            saved.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*sessionXml), nullptr);
            (void) session->restoreFrom (saved);
        }
    }

    juce::File file;
    juce::String name { "Default" }, pack { "User" }, uid { "NA" };

    if (const auto* presetMeta = findChildIgnoringCase (root, session_meta_xml_tag))
    {
        const auto path = presetMeta->getStringAttribute (session_meta_file_path);

        if (juce::File::isAbsolutePath (path))
            file = juce::File (path);

        if (presetMeta->hasAttribute (session_meta_file_name))
        {
            name = presetMeta->getStringAttribute (session_meta_file_name);

            if (name.isEmpty() && file != juce::File() && file.exists())
                name = file.getFileNameWithoutExtension();
        }

        pack = presetMeta->getStringAttribute (session_meta_file_pack, "User");
        uid = presetMeta->getStringAttribute (session_meta_file_uid, "NA");
    }

    if (actions == nullptr)
        return true;

    // The loader can still refuse (names with paths in them); it then leaves its record alone, which
    // the cleared flag reveals, and the session values go back to what they were.
    const auto wasLoaded = info != nullptr && info->loaded;
    if (info != nullptr)
        info->loaded = false;

    actions->setCurrentPresetData (state, true, file, name, uid, pack);

    if (info != nullptr && ! info->loaded)
    {
        info->loaded = wasLoaded;

        if (session != nullptr)
            (void) session->restoreFrom (sessionBefore);

        return false;
    }

    return true;
}
