#include "tests/support/QVXLoopbackWebApi.h"

#include "framework/online/QVXWebApi.h"

bool qvxPointWebApiAt (const juce::String& base)
{
    return QVXWebApi::overrideBaseAddresses (QVXWebApi::BaseAddresses { base, base + "/staging", base + "/events",
                                                                        base + "/staging/events" });
}

bool qvxRestoreLoopbackWebApi()
{
    // Port 9 is the discard service: nothing listens there, so a request fails at once.
    const juce::String nowhere ("http://127.0.0.1:9");
    return QVXWebApi::overrideBaseAddresses (QVXWebApi::BaseAddresses { nowhere, nowhere, nowhere, nowhere });
}
