#include "packages/mox/player/MoxMovieFrames.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

namespace {

// Script runs of frame actions carry this kind in their debug record.
constexpr uint32_t kFrameActionsRun = 0x200000;

} // namespace

int32_t MoxMovie::labelToFrame(const char* label) const
{
    if (!phLabels) {
        MoxDebugPrintf(0, "WARNING: MoxMovie::labelToFrame: movie not yet loaded\n");
        return -1;
    }
    if (!label)
        return -1;
    MoxValue* frame = phLabels->Get(QvString(label));
    return frame ? MoxValue::ToInteger(frame) : -1;
}

void MoxRunFrameActions(const MoxMovie& movie, MoxValue* target, int32_t frame, MoxValue* owner)
{
    const bool inRange = frame >= 0 && uint32_t(frame) < movie.nFrames;
    MOX_ASSERT(inRange, "nFrame >= 0 && nFrame < (int)nFrames");
    if (!inRange || !movie.pFrames)
        return;
    const MoxFrame& f = movie.pFrames[frame];
    for (uint32_t i = 0; i < f.nControls; ++i) {
        const MoxControl& c = f.pControls[i];
        if (c.eType != MoxControlType_DoAction || !c.pStream || !c.pStream->pPrepared)
            continue;
        const MoxDebugCallRecord record{"MoxFrameActions", target, kFrameActionsRun};
        const int32_t token = gMoxActionInterpreter.BeginScriptRun(record);
        gMoxActionInterpreter.Execute(static_cast<const MoxPreparedStream*>(c.pStream->pPrepared), 0, target, -1,
                                      owner);
        gMoxActionInterpreter.EndScriptRun(token, record);
    }
}
