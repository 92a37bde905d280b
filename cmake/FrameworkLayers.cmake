# The framework's folders from the bottom up. A folder includes only its own and lower ones (the
# "layering" test checks it, cmake/CheckLayering.cmake); the build compiles them in this order.
set(TOVREN_FRAMEWORK_LAYERS
    framework/platform
    framework/constants
    framework/core
    framework/parameters
    framework/graph
    framework/dsp
    framework/online
    framework/processor
    framework/ui/toolkit
    framework/ui/controls
    framework/ui/views)
