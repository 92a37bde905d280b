#pragma once

#include "framework/constants/QVXMessageIDs.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXThreadPoolManager.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/platform/QVXPlatform.h"
#include "framework/ui/views/QVXEffectPanelBase.h"
#include "framework/ui/views/QVXEffectPanelPresetBar.h"
#include "tests/support/QVXDoNothingGraphManager.h"
#include "tests/support/QVXInertTestNode.h"
#include "tests/support/QVXSubPresetsOnlyPresetManager.h"
#include "tests/support/QVXTestServices.h"
#include "tests/views/QVXViewsFixture.h"

#include <BinaryData.h>

#include <memory>
#include <mutex>

/** The node the bar shows: only its property tree ("SubPresetName") matters. */
class QVXPresetBarTestNode : public QVXInertTestNode
{
public:
    using QVXInertTestNode::QVXInertTestNode;

    juce::String getSubPresetName() { return getPropertyTree()["SubPresetName"].toString(); }
};

/** Hands out the one node as node 3. */
class QVXPresetBarTestGraph : public QVXDoNothingGraphManager
{
public:
    QVXProcessorNodeBase* getNodeProcessor (int nodeId) override { return nodeId == 3 ? node : nullptr; }
    juce::Array<QVXProcessorNodeBase*> getNodeProcessors() override { return { node }; }

    QVXProcessorNodeBase* node = nullptr;
};

/** An effect panel of the given type on node 3 whose sub-presets are the group "Tovren". */
class QVXPresetBarTestPanel : public QVXEffectPanelBase
{
public:
    QVXPresetBarTestPanel (QVXProcessorInterface* services, QVXEffectPanelType type)
        : QVXEffectPanelBase (services, type, BinaryData::Tovren_Backplate_png, BinaryData::Tovren_Backplate_pngSize) {}

    void resetNode() override {}
    void connectToNode() override {}
    juce::String getSubPresetGroupName() override { return "Tovren"; }
};

/** A temporary support folder, one instance with a node, the real sub-preset actions, a thread-pool
    manager and a recording opener; the bar is built on its panel at the design size 746 x 431. */
class QVXPresetBarFixture : public QVXViewsFixture
{
protected:
    void SetUp() override
    {
        QVXViewsFixture::SetUp();
        QVXPlatform::setExternalOpener ([this] (const juce::StringArray& command)
        {
            const std::lock_guard<std::mutex> lock (openerMutex);
            openerCalls.add (command.joinIntoString (" "));
            return true;
        });

        onMessageThread ([this]
        {
            node = std::make_unique<QVXPresetBarTestNode> (&instance.services);
            graph.node = node.get();
            testServices.plug (&QVXTestProcessor::audioGraphManager, graph);
            presets = &testServices.add<QVXSubPresetsOnlyPresetManager> (&QVXTestProcessor::presetManager);
            session = &testServices.addSessionInfo();
            pools = &testServices.addThreadPools();
        });
    }

    void TearDown() override
    {
        onMessageThread ([this]
        {
            juce::PopupMenu::dismissAllActiveMenus();
            panel.reset();
            testServices.destroy();
            pools = nullptr;
            session = nullptr;
            presets = nullptr;
            graph.node = nullptr;
            node.reset();
        });
        QVXPlatform::setExternalOpener ({});
    }

    /** Message thread. A new panel of the type with its bar, laid out at width x 431. */
    QVXEffectPanelPresetBar& makeBar (QVXEffectPanelType type = 0, QVXFXGlobalOptionsConfig options = 0x100, int width = 746)
    {
        panel.reset();
        panel = std::make_unique<QVXPresetBarTestPanel> (&instance.services, type);
        panel->setNodeId (3);
        panel->setPresetBar (std::make_unique<QVXEffectPanelPresetBar> (&instance.services, panel.get(), options));
        panel->setBounds (0, 0, width, 431);
        return bar();
    }

    QVXEffectPanelPresetBar& bar() { return *dynamic_cast<QVXEffectPanelPresetBar*> (panel->getPresetBar()); }

    /** A sub-preset file below the group's folder whose stored name is the file's own name. */
    static juce::File writeSubPreset (const juce::String& relativePath)
    {
        const auto file = QVXFolderManager::getSubPresetsFolder ("Tovren").getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\"?>\n<QVXTovrenNode_Main><Meta PRODUCT_ID=\"tovren\" VERSION=\"1.3.0\"/>"
                              "<Node_Properties SubPresetName=\"" + file.getFileNameWithoutExtension()
                              + "\"/><Parameters/></QVXTovrenNode_Main>\n");
        return file;
    }

    static void makeFolder (const juce::String& relativePath)
    {
        QVXFolderManager::getSubPresetsFolder ("Tovren").getChildFile (relativePath).createDirectory();
    }

    /** Message thread. Stores the name in the node as a load would and announces it. */
    void setLoadedName (const juce::String& name)
    {
        node->getPropertyTree().setProperty ("SubPresetName", name, nullptr);
        instance.bus.postMessage (QVXMessageIDs::SUB_PRESET_LOAD_FINISHED, "Tovren");
    }

    juce::StringArray getOpenerCalls()
    {
        const std::lock_guard<std::mutex> lock (openerMutex);
        return openerCalls;
    }

    QVXPresetBarTestGraph graph;
    std::unique_ptr<QVXPresetBarTestNode> node;
    QVXTestServices testServices { instance.services };
    // Owned by testServices.
    QVXSubPresetsOnlyPresetManager* presets = nullptr;
    QVXSessionInfo* session = nullptr;
    QVXThreadPoolManager* pools = nullptr;
    std::unique_ptr<QVXPresetBarTestPanel> panel;

private:
    std::mutex openerMutex;
    juce::StringArray openerCalls;
};
