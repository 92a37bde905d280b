#pragma once

#include "framework/core/QVXProductIdentity.h"

/** The product's name and slug, from the build settings; the processor registers it with the
    framework, and tests that build services without a processor register it themselves. */
extern const QVXProductIdentity tovrenProductIdentity;
