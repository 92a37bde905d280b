# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
    framework/constants/QVXGlobalInfoDefines.cpp
    framework/constants/QVXLFODefines.cpp
    framework/constants/QVXSessionInfoDefines.cpp
    framework/constants/QVXUrlDefines.cpp
)
