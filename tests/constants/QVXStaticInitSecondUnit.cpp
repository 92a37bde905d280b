// A source unit of its own whose static initialisation reads shared constants: an inline class-level
// key and lists composed from other constants. Whether this unit's statics are built before or after
// the units that also define them, it must find them built.
#include "tests/constants/QVXStaticInitProbe.h"

#include "framework/constants/QVXContentDefines.h"
#include "framework/constants/QVXDelayFlangerDefines.h"
#include "framework/constants/QVXDeveloperSettingIDs.h"
#include "framework/constants/QVXGeneratorStrings.h"
#include "framework/constants/QVXPitchStrings.h"

namespace
{
    QVXStaticInitProbe readSharedConstants()
    {
        QVXStaticInitProbe probe;
        probe.profilingKeyAddress = &QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID;
        probe.profilingKeyText = QVXDeveloperSettingIDs::PROCESSOR_PROFILING_ID.toString();
        probe.startResetKeyText = QVXProcessorNodePlaybackResetHelper::NODE_START_RESET_IDENTIFIER.toString();
        probe.mixedNoteName = QVXNoteStringsMix[1];
        probe.loopBothWaysMode = QVXPlayheadModeString[2];
        probe.previewFileSlug = QVXBackendContentDefines::AUDIO_PREVIEW_FILE_SLUG;
        return probe;
    }
}

const QVXStaticInitProbe secondUnitProbe = readSharedConstants();
