#pragma once

/** What removing a depth-modulation link returns: the depth modulator the caller passed and the
    depth-modulation range before the removal. */
struct QVXRemovedDepthModulation
{
    int depthModulatorIndex = -1;
    float depthModulationRange = 0.0f;
};

/** What removing a modulation connection returns: its settings as they were before the removal. */
struct QVXRemovedModulationConnection
{
    bool valid = false;
    int modulatorIndex = -1;
    int parameterIndex = -1;
    float amount = 0.0f;
    bool bypassed = false;
    bool bipolar = false;
    float remapSkew = 0.0f;
    QVXRemovedDepthModulation depthLink;
    bool hadDepthLink = false;
};
