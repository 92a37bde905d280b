/*
 * Hands the waiting card's fixed wording and logo to the Notification base, with no prompt.
 */
#include "framework/online/QVXForcedVersionDownloadNotification.h"

namespace QVXIssues
{
ForcedVersionDownloadNotification::ForcedVersionDownloadNotification (QVXProcessorInterface* processorInterface)
    : Notification (processorInterface, "Download In Progress", "Please Wait", {}, getLogoIconData())
{
}
} // namespace QVXIssues
