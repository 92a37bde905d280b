#include "framework/parameters/QVXSessionInfo.h"

#include "framework/constants/QVXBrowserSortTypeDefines.h"
#include "framework/constants/QVXSessionInfoDefines.h"

QVXSessionInfo::QVXSessionInfo (QVXProcessorInterface* processorInterface)
    : QVXProcessorAccess (processorInterface),
      tree (juce::Identifier (mSessionInfoChunkName))
{
    tree.addListener (&tempoScalingMirror);
    _setDefaultValues();
}

QVXSessionInfo::~QVXSessionInfo()
{
    tree.removeListener (&tempoScalingMirror);
}

void QVXSessionInfo::_setDefaultValues()
{
    if (! tree.hasProperty (QVXSessionInfoDefines::GlobalBPMScalar))
        tree.setProperty (QVXSessionInfoDefines::GlobalBPMScalar, 1.0, nullptr);
    if (! tree.hasProperty (BROWSER_SORT_TYPE_PROP))
        tree.setProperty (BROWSER_SORT_TYPE_PROP, 2, nullptr);
    if (! tree.hasProperty (QVXSessionInfoDefines::IsNewSession))
        tree.setProperty (QVXSessionInfoDefines::IsNewSession, true, nullptr);
    if (! tree.hasProperty (QVXSessionInfoDefines::SessionID))
        tree.setProperty (QVXSessionInfoDefines::SessionID, juce::Uuid().toString(), nullptr);

    _updateTempoScaling();
}

bool QVXSessionInfo::restoreFrom (const juce::ValueTree& saved)
{
    if (! saved.hasType (juce::Identifier (mSessionInfoChunkName)))
        return false;

    tree.copyPropertiesAndChildrenFrom (saved, nullptr);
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
    if (locked)
        child.setProperty (property, true, nullptr);
    else
        child.removeProperty (property, nullptr);
}

bool QVXSessionInfo::isPropertyLocked (int nodeId, const juce::Identifier& property)
{
    return static_cast<bool> (_getOrCreateLockedPropertiesChild (nodeId).getProperty (property, false));
}

void QVXSessionInfo::clearNewSessionFlag()
{
    tree.setProperty (QVXSessionInfoDefines::IsNewSession, false, nullptr);
}

juce::Identifier QVXSessionInfo::getParameterLockKey (const juce::String& parameterId)
{
    return "PARAM_LOCK_" + parameterId;
}

juce::Identifier QVXSessionInfo::getLockedPropertiesType (int nodeId)
{
    return "LOCKED_PROPS_" + juce::String (nodeId);
}

juce::ValueTree QVXSessionInfo::_getOrCreateLockedPropertiesChild (int nodeId)
{
    const auto type = getLockedPropertiesType (nodeId);
    auto child = tree.getChildWithName (type);
    if (! child.isValid())
    {
        child = juce::ValueTree (type);
        tree.appendChild (child, nullptr);
    }
    return child;
}

void QVXSessionInfo::_updateTempoScaling()
{
    globalBPMScalar.store (static_cast<double> (tree.getProperty (QVXSessionInfoDefines::GlobalBPMScalar, 1.0)),
                           std::memory_order_relaxed);
}
