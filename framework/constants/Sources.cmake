# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
    framework/constants/QVXEffectModuleTooltips.cpp
    framework/constants/QVXEffectPanelTooltips.cpp
    framework/constants/QVXGlobalInfoDefines.cpp
    framework/constants/QVXInstrumentModuleTooltips.cpp
    framework/constants/QVXInterfaceDefines.cpp
    framework/constants/QVXLFODefines.cpp
    framework/constants/QVXSessionInfoDefines.cpp
    framework/constants/QVXSharedEffectTooltips.cpp
    framework/constants/QVXUrlDefines.cpp
)
