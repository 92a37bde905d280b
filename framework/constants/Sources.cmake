# Every source file of this folder, listed by hand.
target_sources(tovren_core PRIVATE
    framework/constants/QVXGlobalInfoDefines.cpp
    framework/constants/QVXInterfaceDefines.cpp
    framework/constants/QVXSharedEffectTooltips.cpp
    framework/constants/QVXLFODefines.cpp
    framework/constants/QVXSessionInfoDefines.cpp
    framework/constants/QVXUrlDefines.cpp
)
