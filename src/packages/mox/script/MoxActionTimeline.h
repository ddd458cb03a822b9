#pragma once
// Timeline and clip actions: NextFrame, PreviousFrame, Play, Stop, GotoFrame, GoToLabel,
// GotoFrame2, Call, CloneSprite, RemoveSprite, StartDrag and EndDrag, and the duplicate operation that CloneSprite
// and the duplicateMovieClip method share.
#include <cstdint>

class MoxValue;
struct MoxActionInterpreter;
struct MoxLocalContext;
struct MoxPreparedAction;

namespace MoxActionHandlers {
void NextFrame(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void PreviousFrame(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void Play(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void Stop(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void GotoFrame(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void GoToLabel(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void GotoFrame2(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void Call(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void CloneSprite(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void RemoveSprite(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void StartDrag(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void EndDrag(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
} // namespace MoxActionHandlers

// Places a copy of the clip `source` names (same character, clip actions and render state) in
// its parent's list at `depth` under the name, and assigns the init object's members (all but
// __proto__ and prototype) on it. The new clip, or undefined when the source is no clip with a
// parent.
MoxValue* MoxDuplicateClip(MoxValue* context, MoxValue* with, MoxValue* source, MoxValue* name, int32_t depth,
                           MoxValue* initObject);
