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

    /** A widget that counts the times its window draws it (message thread). */
    template <typename Widget>
    struct PaintCounting : Widget
    {
        using Widget::Widget;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            Widget::paint (g);
        }
        int paints = 0;
    };

    /** The counted widget in a desktop window of its own, bounds (0, 0, width, height). */
    template <typename Widget>
    std::unique_ptr<PaintCounting<Widget>> makeCountedWindow (int width, int height, std::function<void (Widget&)> setUp)
    {
        std::unique_ptr<PaintCounting<Widget>> widget;
        onMessageThread ([&]
        {
            widget = std::make_unique<PaintCounting<Widget>> (&services);
            setUp (*widget);
            widget->setBounds (0, 0, width, height);
            widget->addToDesktop (0);
            widget->setVisible (true);
        });
        return widget;
    }

    /** Runs the widget's frame callback `frames` times, 20 ms apart, then lets its window draw what
        they marked: how many times the widget was drawn meanwhile. For steps that must draw nothing. */
    template <typename Widget>
    int paintsOverFrames (PaintCounting<Widget>& widget, int frames)
    {
        const int before = paintCount (widget);
        runFrames (widget, frames);
        juce::Thread::sleep (150);   // the window's repaint timer draws the marked regions
        flushPendingPaints (widget);
        return paintCount (widget) - before;
    }

    /** Runs the widget's frame callback `frames` times, 20 ms apart, and whether its window drew it.
        The window server acknowledges each paint before the next one is sent, and on a loaded machine
        that takes a while: this waits up to five seconds for the first paint, then lets any later
        paint those frames marked arrive, so that it does not fall into the next step's count. */
    template <typename Widget>
    bool drawnOverFrames (PaintCounting<Widget>& widget, int frames)
    {
        const int before = paintCount (widget);
        runFrames (widget, frames);
        const bool drawn = qvxWaitUntil ([&]
        {
            flushPendingPaints (widget);
            return paintCount (widget) > before;
        }, 5000);
        juce::Thread::sleep (150);
        flushPendingPaints (widget);
        return drawn;
    }

private:
    template <typename Widget>
    int paintCount (PaintCounting<Widget>& widget)
    {
        int paints = 0;
        onMessageThread ([&] { paints = widget.paints; });
        return paints;
    }

    template <typename Widget>
    void runFrames (PaintCounting<Widget>& widget, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            onMessageThread ([&] { widget.onVBlankCallback(); });
            juce::Thread::sleep (20);
        }
    }

    /** Draws what the window has marked now, unless the server still holds its previous paint. */
    template <typename Widget>
    void flushPendingPaints (PaintCounting<Widget>& widget)
    {
        onMessageThread ([&]
        {
            if (auto* peer = widget.getPeer())
                peer->performAnyPendingRepaintsNow();
        });
    }

protected:
    QVXInMemoryGlobalInfo globalInfo;
    QVXStubGraph graph;
    QVXMessageManager bus { &services };
};
