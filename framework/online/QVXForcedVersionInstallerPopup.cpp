#include "framework/online/QVXForcedVersionInstallerPopup.h"

namespace QVXIssues
{
ForcedVersionInstallerPopup::ForcedVersionInstallerPopup (QVXProcessorInterface* processorInterface, bool isForcedUpdate)
    : Notification (processorInterface, "Update In Progress", "Continue with installation after quitting your DAW.",
                    "Please quit your DAW now.", isForcedUpdate ? getUrgentIconData() : getBellIconData()),
      forced (isForcedUpdate)
{
}

std::vector<IssueBase::ButtonDescription> ForcedVersionInstallerPopup::getButtonDescriptions() const
{
    if (forced)
        return {};

    return Notification::getButtonDescriptions();
}
} // namespace QVXIssues
