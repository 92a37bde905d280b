#pragma once

#include "framework/core/QVXIssues.h"

namespace QVXIssues
{
/** "Update In Progress": left after the installer was handed to the system. Forced: no buttons;
    otherwise the notification's "Dismiss". */
class ForcedVersionInstallerPopup : public Notification
{
public:
    ForcedVersionInstallerPopup (QVXProcessorInterface* processorInterface, bool forced);

    std::vector<ButtonDescription> getButtonDescriptions() const override;

    bool isForced() const noexcept { return forced; }

private:
    const bool forced;
};
} // namespace QVXIssues
