#pragma once

#include "framework/core/QVXIssues.h"

namespace QVXIssues
{
/** Left after "Continue" handed the downloaded installer to the system. Where the system runs the
    package: "Update In Progress", asking the user to quit the host. Where it cannot
    (QVXPlatform::canRunDownloadedInstaller): "Downloaded Package", saying the package is shown in its
    folder, or where it lies when the folder could not be shown; nothing asks to quit the host.
    Forced: no buttons; otherwise the notification's "Dismiss". */
class ForcedVersionInstallerPopup : public Notification
{
public:
    /** installer and shownInFolder only shape the text where the package cannot run. */
    ForcedVersionInstallerPopup (QVXProcessorInterface* processorInterface, bool forced,
                                 const juce::File& installer = {}, bool shownInFolder = true);

    std::vector<ButtonDescription> getButtonDescriptions() const override;

    bool isForced() const noexcept { return forced; }

private:
    const bool forced;
};
} // namespace QVXIssues
