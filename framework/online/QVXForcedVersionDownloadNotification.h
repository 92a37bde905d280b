#pragma once

#include "framework/core/QVXIssues.h"

namespace QVXIssues
{
/** "Download In Progress": covers a forced update's installer download. No buttons; the forced
    install notice removes it when the package has arrived, and a failed download replaces it with
    QVXIssues::InstallerDownloadFailed. */
class ForcedVersionDownloadNotification : public Notification
{
public:
    explicit ForcedVersionDownloadNotification (QVXProcessorInterface* processorInterface);

    std::vector<ButtonDescription> getButtonDescriptions() const override { return {}; }
};
} // namespace QVXIssues
