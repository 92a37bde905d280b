#pragma once

#include "framework/constants/QVXInterfaceDefines.h"
#include "framework/core/QVXMessageListener.h"
#include "framework/core/QVXProcessorAccess.h"
#include "framework/core/QVXSafeListenerList.h"
#include "framework/graph/QVXModulationHighlightState.h"
#include "framework/graph/QVXModulationMatrixState.h"
#include "framework/graph/QVXModulationPanelState.h"
#include "framework/parameters/QVXParamInfo.h"
#include "framework/parameters/QVXRemovedModulationConnection.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>
#include <memory>

class QVXParameter;

/** Makes and removes modulation connections (a modulator driving a parameter, optionally with a second
    modulator driving the depth), reads and writes their settings on the parameter's node tree, decides
    whether a new connection is acceptable, announces changes, and owns the editor's three modulation
    selection states. The product has no modulator: every connection starts at node -1, which the
    graph does not hold, so the graph refuses it while the settings are still kept. Message thread. */
class QVXModulationManager : public QVXMessageListener,
                             public QVXProcessorAccess
{
public:
    /** Told when a connection's bypass changes. Registers itself on construction. */
    class Listener
    {
    public:
        explicit Listener (QVXProcessorInterface* processorInterface);
        virtual ~Listener();
        virtual void connectionBypassStateChanged (int parameterIndex, int modulatorIndex);

    private:
        QVXProcessorInterface* listenerProcessorInterface = nullptr;
        JUCE_DECLARE_NON_COPYABLE (Listener)
    };

    /** Message thread. Listens to "PRESET_LOAD_FINISHED" when the bus exists. */
    explicit QVXModulationManager (QVXProcessorInterface* processorInterface);
    ~QVXModulationManager() override;

    void createModulationConnection (int parameterIndex, int modulatorIndex, bool unused = false);
    QVXRemovedModulationConnection removeModulationConnection (int parameterIndex, int modulatorIndex, bool unused = false);
    void createDepthModulationConnection (int parameterIndex, int modulatorIndex, int unused1 = 0, bool unused2 = false,
                                          bool unused3 = false);
    QVXRemovedDepthModulation removeDepthModulationConnection (int parameterIndex, int depthModulatorIndex,
                                                               int modulatorIndex, bool unused = false);

    void setModulationAmount (int parameterIndex, int modulatorIndex, float amount);
    float getModulationAmount (int parameterIndex, int modulatorIndex);
    void setModulationBipolar (int parameterIndex, int modulatorIndex, bool bipolar);
    bool isModulationBiPolar (int parameterIndex, int modulatorIndex);
    bool isModulationBypassed (int parameterIndex, int modulatorIndex);
    float getDepthModulationRange (int parameterIndex, int modulatorIndex);
    float getModulationRemapSkew (int parameterIndex, int modulatorIndex);
    bool isNewModConnectionAcceptable (int parameterIndex, int modulatorIndex);
    void sendConnectionBypassChangedMessage (int parameterIndex, int modulatorIndex);

    /** The name of one of a modulator's five properties on the node tree. The table's prefix plus the
        index (or its per-modulator name); where the table gives neither, a name of the property's own,
        so the five properties of one modulator never share a name. */
    static juce::Identifier getModulationPropertyIdentifier (const QVXParamInfo& info, QVXParamInfo::ModulatorPropertyType type,
                                                             int modulatorIndex);

    /** A connection's number as read from the node's tree, which holds what a stored state brought:
        0 when missing or not a number a float holds. */
    static float readStoredNumber (const juce::var& stored);
    /** A connection's flag as read from the node's tree: off when missing or not a flag. */
    static bool readStoredFlag (const juce::var& stored);

    QVXModulationMatrixState& getMatrixState() noexcept { return *matrixState; }
    QVXModulationHighlightState& getHighlightState() noexcept { return *highlightState; }
    QVXModulationPanelState& getPanelState() noexcept { return *panelState; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Starting amounts for new connections by parameter index; empty in this product. */
    std::map<int, float> rememberedAmounts;
    /** The parameter options menu offers its matrix item only when true. */
    bool modulationMatrixEnabled = false;
    /** Connection colours: selected modulator, -, other modulators, -, bypassed, -. */
    std::array<juce::Colour, 6> modulationColours { QVXInterfaceDefines::Colors::YELLOW_100, QVXInterfaceDefines::Colors::YELLOW_200,
                                                    QVXInterfaceDefines::Colors::PURPS_200, QVXInterfaceDefines::Colors::BLUE_300,
                                                    QVXInterfaceDefines::Colors::MONO_300, QVXInterfaceDefines::Colors::MONO_400 };

private:
    struct Target
    {
        QVXParameter* parameter = nullptr;
        int nodeId = -1;
        int channel = -1;
    };

    Target _findTarget (int parameterIndex, int modulatorIndex) const;
    juce::ValueTree* _getNodeTree (const Target& target) const;
    void _setProperty (int parameterIndex, int modulatorIndex, QVXParamInfo::ModulatorPropertyType type, const juce::var& value);
    juce::var _getProperty (int parameterIndex, int modulatorIndex, QVXParamInfo::ModulatorPropertyType type) const;
    void _countEdit (int kind);

    QVXSafeListenerList<Listener> listeners;
    std::unique_ptr<QVXModulationMatrixState> matrixState;
    std::unique_ptr<QVXModulationHighlightState> highlightState;
    std::unique_ptr<QVXModulationPanelState> panelState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXModulationManager)
};
