/*
 * Keeps a project's settings and locks in one ValueTree and mirrors the tempo scaling into an
 * atomic for the audio thread. Parameter locks are properties of the root, while node property
 * locks sit in one child per node. A restore validates a copy of the saved tree, replaces the
 * content of the live one and then fills the gaps with defaults. A listener on the tree refreshes
 * the atomic, so code that writes the tree directly needs no extra call.
 */
#include "framework/parameters/QVXSessionInfo.h"

#include "framework/constants/QVXBrowserSortTypeDefines.h"
#include "framework/constants/QVXSessionInfoDefines.h"
#include "framework/core/QVXLoggerStream.h"
#include "framework/core/QVXProcessorInterface.h"
#include "framework/core/QVXSafeNumber.h"

namespace
{
// Both prefixes are part of the saved keys, and the restore recognises locks by them. Changing one
// would leave locks in existing sessions unread.
constexpr auto parameterLockPrefix = "PARAM_LOCK_";
constexpr auto lockedPropertiesPrefix = "LOCKED_PROPS_";

/** What a saved session value must be; none for the values that are text. */
std::optional<QVXSafeNumber::Expected> expectedSessionValue (const juce::Identifier& name)
{
    using Kind = QVXSafeNumber::Expected::Kind;
    // The first and last entries serve as the lower and upper bounds, so the list has to be in
    // ascending order.
    const auto& scalars = QVXSessionInfoDefines::GlobalBPMScalars;

    // The tempo scaling within the multipliers the menu offers, the sort order one of its keys.
    if (name == QVXSessionInfoDefines::GlobalBPMScalar)
        return QVXSafeNumber::Expected { Kind::real, scalars.front(), scalars.back() };
    if (name == BROWSER_SORT_TYPE_PROP)
        return QVXSafeNumber::Expected { Kind::whole, (double) BROWSER_SORT_TYPE_STRINGS.begin()->first,
                                         (double) BROWSER_SORT_TYPE_STRINGS.rbegin()->first };
    if (name == QVXSessionInfoDefines::IsNewSession || name.toString().startsWith (parameterLockPrefix))
        return QVXSafeNumber::Expected { Kind::boolean };
    // Other properties, the session id among them, carry no expectation.
    return std::nullopt;
}

/** Every value of a "LOCKED_PROPS_" child is a lock: a bool. */
std::optional<QVXSafeNumber::Expected> expectedLock (const juce::Identifier&)
{
    return QVXSafeNumber::Expected { QVXSafeNumber::Expected::Kind::boolean };
}
} // namespace

QVXSessionInfo::QVXSessionInfo (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface),
      tree (juce::Identifier (mSessionInfoChunkName))
{
    // Attached before the defaults are set, so the first tempo value already reaches the atomic
    // through the listener.
    tree.addListener (&tempoScalingMirror);
    _setDefaultValues();
}

QVXSessionInfo::~QVXSessionInfo()
{
    // Runs while both members still exist. The mirror is declared after the tree and is therefore
    // destroyed before it, so it must not remain registered.
    tree.removeListener (&tempoScalingMirror);
}

void QVXSessionInfo::_setDefaultValues()
{
    // Presence is tested, not the value, so a stored false or 0 survives.
    if (! tree.hasProperty (QVXSessionInfoDefines::GlobalBPMScalar))
        tree.setProperty (QVXSessionInfoDefines::GlobalBPMScalar, 1.0, nullptr);
    if (! tree.hasProperty (BROWSER_SORT_TYPE_PROP))
        tree.setProperty (BROWSER_SORT_TYPE_PROP, 2, nullptr);
    if (! tree.hasProperty (QVXSessionInfoDefines::IsNewSession))
        tree.setProperty (QVXSessionInfoDefines::IsNewSession, true, nullptr);
    if (! tree.hasProperty (QVXSessionInfoDefines::SessionID))
        tree.setProperty (QVXSessionInfoDefines::SessionID, juce::Uuid().toString(), nullptr);

    // Runs even if no default had to be set, so the atomic matches the tree on return in either
    // case.
    _updateTempoScaling();
}

bool QVXSessionInfo::restoreFrom (const juce::ValueTree& saved)
{
    // Tested before anything is touched: a wrong or invalid tree leaves the present session
    // unchanged.
    if (! saved.hasType (juce::Identifier (mSessionInfoChunkName)))
        return false;

    // A saved session comes from the host: its numbers and flags are read as such, and one that is
    // not becomes missing, so that it takes its default below (a lock reads as unlocked).
    auto checked = saved.createCopy();
    const auto replaceDamaged = [this] (const juce::Identifier& name, const juce::var& stored) -> std::optional<juce::var>
    {
        if (mProcessorInterface != nullptr)
            mProcessorInterface->getLogStream() << QVXLogLevel::WARN << "Stored session value " << name.toString() << " "
                                                << QVXSafeNumber::quoteForLog (stored) << " is not valid; it is left out.";
        // An empty result drops the property, which lets _setDefaultValues supply it later.
        return std::nullopt;
    };

    QVXSafeNumber::readStoredProperties (checked, expectedSessionValue, replaceDamaged);

    // Lock children need a pass of their own with a different expectation. Each child is a handle
    // to shared data, so changing this loop variable changes the checked copy.
    for (auto child : checked)
        if (child.getType().toString().startsWith (lockedPropertiesPrefix))
            QVXSafeNumber::readStoredProperties (child, expectedLock, replaceDamaged);

    // Copies into the existing tree instead of assigning a new one, so listeners and other handles
    // to it stay connected. Defaults must follow, because this also removes properties the saved
    // session lacks.
    tree.copyPropertiesAndChildrenFrom (checked, nullptr);
    _setDefaultValues();
    return true;
}

bool QVXSessionInfo::isParameterLocked (const juce::String& parameterId) const
{
    return static_cast<bool> (tree.getProperty (getParameterLockKey (parameterId), false));
}

void QVXSessionInfo::setPropertyLocked (int nodeId, const juce::Identifier& property, bool locked)
{
    auto child = _getOrCreateLockedPropertiesChild (nodeId);
    // An unlocked property is absent, not stored as false.
    if (locked)
        child.setProperty (property, true, nullptr);
    else
        child.removeProperty (property, nullptr);
}

bool QVXSessionInfo::isPropertyLocked (int nodeId, const juce::Identifier& property) const
{
    // An invalid tree (no child for the node) reads every property as the default.
    return static_cast<bool> (tree.getChildWithName (getLockedPropertiesType (nodeId)).getProperty (property, false));
}

void QVXSessionInfo::clearNewSessionFlag()
{
    tree.setProperty (QVXSessionInfoDefines::IsNewSession, false, nullptr);
}

juce::Identifier QVXSessionInfo::getParameterLockKey (const juce::String& parameterId)
{
    return parameterLockPrefix + parameterId;
}

juce::Identifier QVXSessionInfo::getLockedPropertiesType (int nodeId)
{
    // Node 3, for example, gives "LOCKED_PROPS_3".
    return lockedPropertiesPrefix + juce::String (nodeId);
}

juce::ValueTree QVXSessionInfo::_getOrCreateLockedPropertiesChild (int nodeId)
{
    const auto type = getLockedPropertiesType (nodeId);
    auto child = tree.getChildWithName (type);
    if (! child.isValid())
    {
        child = juce::ValueTree (type);
        // Without this the caller would write its lock to a detached tree. Once appended, the
        // returned handle refers to the child inside the session.
        tree.appendChild (child, nullptr);
    }
    return child;
}

void QVXSessionInfo::_updateTempoScaling()
{
    // The listener calls this for a change to any property, locks included, which merely stores
    // the same number again. Relaxed order is enough because no other data is published along with
    // the value.
    globalBPMScalar.store (static_cast<double> (tree.getProperty (QVXSessionInfoDefines::GlobalBPMScalar, 1.0)),
                           std::memory_order_relaxed);
}
