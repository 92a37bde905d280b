#pragma once

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameters.h"
#include "product/QVXTovrenNode.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

/** A phaser node with its 14 parameters bound, prepared at 48 kHz with 256-sample blocks. Parameter
    values are set in their mapped units and reach the node at the next block (no host processor,
    so no parameter ramp). */
class QVXTovrenNodeFixture : public testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;
    using Slot = QVXTovrenNodeInfo::ParameterSlot;

    /** A node with its own 14 parameters bound to its slots. */
    struct Rig
    {
        std::vector<std::unique_ptr<QVXParameter>> parameters;
        std::unique_ptr<QVXTovrenNode> node;

        /** Sets a parameter in its current mapping's units; the node takes it at its next block. */
        void set (int slot, float mapped)
        {
            auto& parameter = *parameters[(size_t) slot];
            parameter.setValue ((float) parameter.getCurrentMapping().range.convertTo0to1 ((double) mapped));
        }

        void setProperty (const juce::Identifier& id, const juce::var& value)
        {
            node->getPropertyTree().setProperty (id, value, nullptr);
        }

        /** The settings under which the phaser is a plain, unmodulated all-pass structure. */
        void makeStatic()
        {
            set (Slot::Feedback, 0.0f);
            set (Slot::DryWet, 1.0f);
            set (Slot::InputGain, 0.0f);
            set (Slot::OutputGain, 0.0f);
            setProperty (QVXTovrenNodeInfo::ModBypassPropertyIdentifier, true);
        }
    };

    void SetUp() override
    {
        QVXTestMessageThread::get();   // parameters post their listener calls to a message thread
        mainRig = &makeRig();
    }

    void TearDown() override
    {
        rigs.clear();
        QVXTestMessageThread::get().flush();
    }

    /** A further prepared node, for side-by-side renders; lives until the test ends. */
    Rig& makeRig()
    {
        auto rig = std::make_unique<Rig>();
        rig->node = std::make_unique<QVXTovrenNode> (&services);
        for (int i = 0; i < QVXParameters::NumParameters; ++i)
        {
            rig->parameters.push_back (std::make_unique<QVXParameter> (&services, i, QVXParameters::getParameterInfo (i)));
            rig->node->getParameterHandler().setParameterPointer (i, rig->parameters.back().get());
        }
        rig->node->prepareToPlay (sampleRate, blockSize);
        rigs.push_back (std::move (rig));
        return *rigs.back();
    }

    /** Runs `input` through `target` in blocks of `block` samples, in place. */
    static void render (QVXTovrenNode& target, juce::AudioBuffer<float>& audio, int block = blockSize)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += block)
        {
            const int count = std::min (block, audio.getNumSamples() - start);
            juce::AudioBuffer<float> piece (audio.getArrayOfWritePointers(), 2, start, count);
            target.processBlock (piece, midi);
        }
    }

    static juce::AudioBuffer<float> noise (int numSamples, unsigned seed, float level = 0.5f)
    {
        juce::AudioBuffer<float> audio (2, numSamples);
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (-level, level);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (c, i, unit (random));
        return audio;
    }

    static bool allFinite (const juce::AudioBuffer<float>& audio)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                if (! std::isfinite (audio.getSample (c, i)))
                    return false;
        return true;
    }

    QVXTestProcessor services;
    std::vector<std::unique_ptr<Rig>> rigs;
    Rig* mainRig = nullptr;
};
