#pragma once

#include "framework/core/QVXMessageManager.h"
#include "tests/support/QVXInMemoryGlobalInfo.h"
#include "tests/support/QVXTestConnectionGraph.h"
#include "tests/support/QVXTovrenNodeFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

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
    void onMessageThread (std::function<void()> fn) { qvxOnMessageThread (std::move (fn)); }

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

    /** Counts a component's requests to be redrawn (message thread). JUCE hands every repaint of a
        component that holds a cached image to that image first; a desktop window draws its top-level
        component itself, never through the image, so this one only counts. Counting the requests
        rather than the window's paints keeps the count independent of when the window server lets
        the window draw. */
    struct RepaintCounter : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++requests; return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { requests += area.isEmpty() ? 0 : 1; return true; }
        void releaseResources() override {}
        int requests = 0;
    };

    /** A widget that counts its repaint requests (message thread). */
    template <typename Widget>
    struct PaintCounting : Widget
    {
        using Widget::Widget;
        RepaintCounter* counter = nullptr;   // owned by the component
    };

    /** The counted widget in a desktop window of its own, bounds (0, 0, width, height). */
    template <typename Widget>
    std::unique_ptr<PaintCounting<Widget>> makeCountedWindow (int width, int height, std::function<void (Widget&)> setUp)
    {
        std::unique_ptr<PaintCounting<Widget>> widget;
        onMessageThread ([&]
        {
            widget = std::make_unique<PaintCounting<Widget>> (&services);
            widget->setCachedComponentImage (widget->counter = new RepaintCounter());
            setUp (*widget);
            widget->setBounds (0, 0, width, height);
            widget->addToDesktop (0);
            widget->setVisible (true);
        });
        return widget;
    }

    /** Runs `change` (say, audio arriving), then the widget's frame callback `frames` times, 20 ms
        apart as a display's frames come: how many times it asked to be redrawn since the change. The
        count starts before the change, as the window's own frame may take it before these frames do. */
    template <typename Widget>
    int paintsOverFrames (PaintCounting<Widget>& widget, int frames, const std::function<void()>& change = {})
    {
        int before = 0, after = 0;
        onMessageThread ([&] { before = widget.counter->requests; });
        if (change)
            change();
        for (int i = 0; i < frames; ++i)
        {
            onMessageThread ([&] { widget.onVBlankCallback(); });
            juce::Thread::sleep (20);
        }
        onMessageThread ([&] { after = widget.counter->requests; });
        return after - before;
    }

protected:
    QVXInMemoryGlobalInfo globalInfo;
    QVXStubGraph graph;
    QVXMessageManager bus { &services };
};
