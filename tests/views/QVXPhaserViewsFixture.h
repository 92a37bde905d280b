#pragma once

#include "framework/core/QVXMessageManager.h"
#include "tests/product/QVXTovrenNodeFixture.h"
#include "tests/support/QVXInMemoryGlobalInfo.h"
#include "tests/support/QVXTestConnectionGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

/** The connection-only test graph that also hands out the nodes the test gives it, by id. */
class QVXStubGraph : public QVXTestConnectionGraph
{
public:
    std::map<int, QVXProcessorNodeBase*> nodes;

    QVXProcessorNodeBase* getNodeProcessor (int nodeId) override
    {
        const auto found = nodes.find (nodeId);
        return found != nodes.end() ? found->second : nullptr;
    }
};

/** A prepared phaser node (id 3) reachable through the services' graph, in-memory settings, and the
    test's message thread for interface code. */
class QVXPhaserViewsFixture : public QVXTovrenNodeFixture
{
protected:
    QVXPhaserViewsFixture()
    {
        services.globalInfo = &globalInfo;
        services.audioGraphManager = &graph;
        services.messageManager = &bus;
    }

    void SetUp() override
    {
        QVXTovrenNodeFixture::SetUp();
        graph.nodes[3] = mainRig->node.get();
    }

    QVXTovrenNode& node() { return *mainRig->node; }

    /** Runs fn on the message thread; fails the test when it does not finish in time. */
    void onMessageThread (std::function<void()> fn) { ASSERT_TRUE (QVXTestMessageThread::get().run (std::move (fn))); }

    bool hasDisplay()
    {
        bool result = false;
        onMessageThread ([&result] { result = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; });
        return result;
    }

    /** The component painted whole into a transparent image of its size times scale. */
    static juce::Image paintImage (juce::Component& component, float scale = 1.0f)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                           juce::roundToInt ((float) component.getHeight() * scale), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, false);
        return image;
    }

    /** How many pixels are not fully transparent. */
    static int countOpaque (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    }

    QVXInMemoryGlobalInfo globalInfo;
    QVXStubGraph graph;
    QVXMessageManager bus { &services };
};
