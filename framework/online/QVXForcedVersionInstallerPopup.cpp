/*
 * Words the card shown after the installer was handed over. Title, text, prompt and icon are
 * chosen once, during construction; the buttons are chosen on each call. Whether the platform can
 * run the package decides the wording, and the forced flag decides the icon and buttons.
 */
#include "framework/online/QVXForcedVersionInstallerPopup.h"

#include "framework/platform/QVXPlatform.h"

namespace QVXIssues
{
namespace
{
juce::String titleFor() { return QVXPlatform::canRunDownloadedInstaller() ? "Update In Progress" : "Downloaded Package"; }

juce::String textFor (const juce::File& installer, bool shownInFolder)
{
    if (QVXPlatform::canRunDownloadedInstaller())
        return "Continue with installation after quitting your DAW.";

    if (shownInFolder)
        return "The downloaded package is shown in its folder.";

    // Names the folder, not the package: for /Updates/1.2.0/setup.pkg the text ends in
    // "/Updates/1.2.0.".
    return "The downloaded package is in " + installer.getParentDirectory().getFullPathName() + ".";
}

juce::String promptFor() { return QVXPlatform::canRunDownloadedInstaller() ? "Please quit your DAW now." : ""; }
} // namespace

ForcedVersionInstallerPopup::ForcedVersionInstallerPopup (QVXProcessorInterface* processorInterface, bool isForcedUpdate,
                                                          const juce::File& installer, bool shownInFolder)
    : Notification (processorInterface, titleFor(), textFor (installer, shownInFolder), promptFor(),
                    isForcedUpdate ? getUrgentIconData() : getBellIconData()),
      forced (isForcedUpdate)
{
}

std::vector<IssueBase::ButtonDescription> ForcedVersionInstallerPopup::getButtonDescriptions() const
{
    // An empty list leaves a forced card without the base class's button.
    if (forced)
        return {};

    return Notification::getButtonDescriptions();
}
} // namespace QVXIssues
