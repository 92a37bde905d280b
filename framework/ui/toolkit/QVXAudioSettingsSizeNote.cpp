#include "framework/ui/toolkit/QVXAudioSettingsSizeNote.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

namespace
{
// The label JUCE 7.0.5's selector attaches to its buffer-size box (AudioDeviceSettingsPanel).
const juce::String bufferSizeLabelText = TRANS ("Audio buffer size:");
// The window's content width before the note widened it, kept on the window.
const juce::Identifier widthBeforeNote { "qvxWidthBeforeSizeNote" };
// JUCE's selector makes its boxes this share of its width (AudioDeviceSettingsPanel::resized).
constexpr double boxShareOfWidth = 0.6;

juce::String samplesAndMs (int samples, double sampleRate)
{
    return juce::String (samples) + " (" + juce::String (samples * 1000.0 / sampleRate, 1) + " ms)";
}

template <typename Visit>
void forEachDescendant (juce::Component& parent, Visit&& visit)
{
    for (auto* child : parent.getChildren())
    {
        visit (*child);
        forEachDescendant (*child, visit);
    }
}

juce::ComboBox* findBufferSizeBox (juce::AudioDeviceSelectorComponent& selector)
{
    juce::ComboBox* found = nullptr;

    forEachDescendant (selector, [&found] (juce::Component& component)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&component); label != nullptr && label->getText() == bufferSizeLabelText)
            if (auto* box = dynamic_cast<juce::ComboBox*> (label->getAttachedComponent()))
                found = box;
    });

    return found;
}

/** The width the box's text lacks (0: it fits), as the box's own label draws it. */
int missingWidth (juce::ComboBox& box, const juce::String& text)
{
    for (auto* child : box.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            const auto border = label->getBorderSize();
            const auto room = label->getWidth() - border.getLeftAndRight();
            const auto needed = static_cast<int> (std::ceil (label->getFont().getStringWidthFloat (text))) + 2;
            return juce::jmax (0, needed - room);
        }
    }

    return 0;
}
} // namespace

QVXAudioSettingsSizeNote::QVXAudioSettingsSizeNote (juce::AudioDeviceManager& managerToWatch)
    : manager (managerToWatch)
{
    JUCE_ASSERT_MESSAGE_THREAD
    manager.addChangeListener (this);
    startTimer (checkMs);
}

QVXAudioSettingsSizeNote::~QVXAudioSettingsSizeNote()
{
    JUCE_ASSERT_MESSAGE_THREAD
    manager.removeChangeListener (this);
}

juce::String QVXAudioSettingsSizeNote::describe (int chosenSize, double sampleRate, int sizeInUse,
                                                 QVXStallSafeAudioDevice::SizeCause cause, bool shortForm)
{
    // As JUCE's selector words its entries, and at its rate where the device tells none.
    const auto rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const auto chosen = juce::String (chosenSize) + " samples (" + juce::String (chosenSize * 1000.0 / rate, 1) + " ms)";

    if (sizeInUse <= chosenSize || cause == QVXStallSafeAudioDevice::SizeCause::chosen)
        return chosen;

    // A period the device measured (its sound server's) is told as about so many samples.
    const auto inUse = (cause == QVXStallSafeAudioDevice::SizeCause::measured ? "about " : "") + samplesAndMs (sizeInUse, rate);

    if (shortForm)
        return chosen + "; runs at " + inUse;

    return chosen + "; the device runs at " + inUse
           + (cause == QVXStallSafeAudioDevice::SizeCause::refused ? ", as it refuses " + juce::String (chosenSize)
                                                                   : juce::String (" for its period"));
}

void QVXAudioSettingsSizeNote::update()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* device = dynamic_cast<QVXStallSafeAudioDevice*> (manager.getCurrentAudioDevice());

    // JUCE's standalone holder shows its audio settings in a dialog window: the application's own
    // window, with the editor's many components, is never searched.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
    {
        if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
        {
            forEachDescendant (*window, [this, device] (juce::Component& component)
            {
                if (auto* selector = dynamic_cast<juce::AudioDeviceSelectorComponent*> (&component))
                    _note (*selector, device);
            });
        }
    }
}

void QVXAudioSettingsSizeNote::_note (juce::AudioDeviceSelectorComponent& selector, QVXStallSafeAudioDevice* device)
{
    if (&selector.deviceManager != &manager || device == nullptr || ! device->isOpen())
        return;

    auto* box = findBufferSizeBox (selector);
    const auto chosen = device->getCurrentBufferSizeSamples();

    if (box == nullptr || box->indexOfItemId (chosen) < 0)
        return;

    // JUCE's box counts an entry as chosen only while it shows the entry's text.
    const auto chosenShown = box->getSelectedId() == chosen;
    const auto setEntry = [box, chosen, chosenShown] (const juce::String& entry)
    {
        box->changeItemText (chosen, entry);

        if (chosenShown)
            box->setSelectedId (chosen, juce::dontSendNotification);   // it shows the new text; no change is sent
    };

    const auto rate = device->getCurrentSampleRate();
    const auto inUse = device->getSizeInUse();
    const auto cause = device->getSizeCause();
    auto text = describe (chosen, rate, inUse, cause);
    auto* window = dynamic_cast<juce::ResizableWindow*> (selector.getTopLevelComponent());
    auto* content = window != nullptr ? window->getContentComponent() : nullptr;

    if (content != nullptr)
    {
        auto& kept = window->getProperties();
        const auto runsLarger = text != describe (chosen, rate, 0, QVXStallSafeAudioDevice::SizeCause::chosen);

        if (! runsLarger && kept.contains (widthBeforeNote))
        {
            const auto centre = window->getBounds().getCentreX();
            content->setSize (static_cast<int> (kept[widthBeforeNote]), content->getHeight());
            window->setTopLeftPosition (centre - window->getWidth() / 2, window->getY());
            kept.remove (widthBeforeNote);
        }
        else if (const auto missing = runsLarger ? missingWidth (*box, text) : 0; missing > 0)
        {
            // As wide as the text needs, never past the display the window is on; where even that is
            // too narrow, without the reason.
            const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
            const auto widest = display != nullptr ? display->userArea.getWidth() - (window->getWidth() - content->getWidth())
                                                   : content->getWidth();

            if (! kept.contains (widthBeforeNote))
                kept.set (widthBeforeNote, content->getWidth());

            // Wider about its centre, where JUCE placed it over the application's window.
            const auto centre = window->getBounds().getCentreX();
            const auto wider = content->getWidth() + static_cast<int> (std::ceil (missing / boxShareOfWidth)) + 2;
            content->setSize (juce::jmin (wider, widest), content->getHeight());
            window->setTopLeftPosition (centre - window->getWidth() / 2, window->getY());

            if (missingWidth (*box, text) > 0)
                text = describe (chosen, rate, inUse, cause, true);

            if (display != nullptr)
                window->setBounds (window->getBounds().constrainedWithin (display->userArea));
        }
    }

    if (box->getItemText (box->indexOfItemId (chosen)) != text)
        setEntry (text);
}

void QVXAudioSettingsSizeNote::timerCallback()
{
    update();
}

void QVXAudioSettingsSizeNote::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The selector rebuilds its boxes on the same change: after it.
    triggerAsyncUpdate();
}

void QVXAudioSettingsSizeNote::handleAsyncUpdate()
{
    update();
}
