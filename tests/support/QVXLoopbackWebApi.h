#pragma once

#include <juce_core/juce_core.h>

/** Any thread. Points the web API's four bases at a server of the test's own: base (such as
    "http://127.0.0.1:40123") for the production API, base + "/staging" for the staging API, base +
    "/events" and base + "/staging/events" for the events. False, and nothing changed, when base is
    not on 127.0.0.1. */
bool qvxPointWebApiAt (const juce::String& base);

/** Any thread. Points the four bases back at "http://127.0.0.1:9", where nothing answers: where every
    test starts (the test executables' entry point sets it before the first test) and where each test
    that points the web API elsewhere puts it back. */
bool qvxRestoreLoopbackWebApi();
