#pragma once

#include <juce_core/juce_core.h>

/** Bus message ids of the editor, the controls, preset loading and the settings menu. Values not
    named are void. The ids of the issue queue are in QVXIssueMessageIDs, those of the online services
    in QVXOnlineMessageIDs; a thread-pool job may carry any id of its own. */
namespace QVXMessageIDs
{
    /** The main view closes its floating panels. */
    inline const juce::String HIDE_ALL_FLOATING_PANELS { "HIDE_ALL_FLOATING_PANELS" };
    /** Preset or host-state loading, before the state is applied. */
    inline const juce::String PRESET_LOAD_STARTED { "PRESET_LOAD_STARTED" };
    /** Preset or host-state loading, after the state is applied; value 1: the host-state flag (bool). */
    inline const juce::String PERFORM_PRESET_LOAD_STATE_VALIDATIONS { "PERFORM_PRESET_LOAD_STATE_VALIDATIONS" };
    /** Last step of preset or host-state loading; value 1: the host-state flag (bool). */
    inline const juce::String PRESET_LOAD_FINISHED { "PRESET_LOAD_FINISHED" };
    /** A sub-preset was loaded or initialised; value 1: the text given to the load (String). */
    inline const juce::String SUB_PRESET_LOAD_FINISHED { "SUB_PRESET_LOAD_FINISHED" };
    /** The save button saved a sub-preset. */
    inline const juce::String SUB_PRESET_SAVED { "SUB_PRESET_SAVED" };
    /** The save button asks for the save view. */
    inline const juce::String SHOW_SAVE_PRESET_VIEW { "SHOW_SAVE_PRESET_VIEW" };
    /** The tooltip setting was toggled. */
    inline const juce::String TOOLTIP_STATE_CHANGED { "TOOLTIP_STATE_CHANGED" };
    /** A window-size item was chosen; value 1: the new scale factor (double). */
    inline const juce::String EDITOR_SCALE_FACTOR_CHANGED { "EDITOR_SCALE_FACTOR_CHANGED" };
    /** The OpenGL setting was toggled. */
    inline const juce::String ENABLE_OPEN_GL_CHANGED { "ENABLE_OPEN_GL_CHANGED" };
    /** Developer item: the editor takes a screenshot. */
    inline const juce::String TAKE_UI_SCREENSHOT { "TAKE_UI_SCREENSHOT" };
    /** The CPU meter re-reads whether it is shown (no poster in this product). */
    inline const juce::String PROCESSOR_PROFILING_CHANGED { "PROCESSOR_PROFILING_CHANGED" };
    /** The main view starts the onboarding (no poster in this product). */
    inline const juce::String BEGIN_ONBOARDING { "BEGIN_ONBOARDING" };
    /** A control asks for the modulation matrix. */
    inline const juce::String OPEN_MOD_MATRIX { "OPEN_MOD_MATRIX" };
    /** A control asks to close the modulation matrix. */
    inline const juce::String CLOSE_MOD_MATRIX { "CLOSE_MOD_MATRIX" };
    /** Value 1: the modulator index (int). */
    inline const juce::String SHOW_MODULATOR_QUICK_VIEW { "SHOW_MODULATOR_QUICK_VIEW" };
    /** Knob container, mouse enter; values 1 to 3: int, double, int. */
    inline const juce::String BEGIN_CUSTOM_MOD_CHANGES { "BEGIN_CUSTOM_MOD_CHANGES" };
    /** Knob container value change; values 1 to 3: int, double, int. */
    inline const juce::String CUSTOM_MOD_CHANGED { "CUSTOM_MOD_CHANGED" };
    /** Knob container, mouse exit. */
    inline const juce::String END_CUSTOM_MOD_CHANGES { "END_CUSTOM_MOD_CHANGES" };
    /** The editor saw a drag start. */
    inline const juce::String GLOBAL_DRAG_STARTED { "GLOBAL_DRAG_STARTED" };
    /** The editor saw a drag end. */
    inline const juce::String GLOBAL_DRAG_FINISHED { "GLOBAL_DRAG_FINISHED" };
} // namespace QVXMessageIDs
