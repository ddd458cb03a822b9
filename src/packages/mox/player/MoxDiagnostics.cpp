#include "packages/mox/player/MoxDiagnostics.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxRenderItem.h"
#include "packages/mox/player/MoxRenderTree.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/string/QvString.h"

namespace {

uint32_t snThresholdUnits = MoxActionScriptFunctionProfiler::kDefaultThreshold;

void Count(MoxMovieClipInfo& info, MoxCIH* first)
{
    const MoxRenderTreeQueries& tree = MoxGetRenderTreeQueries();
    for (MoxCIH* h = first; h; h = tree.next(h)) {
        const MoxRenderItem* item = tree.item(h);
        if (!item)
            continue;
        bool descend = false;
        switch (item->GetKind()) {
        case kMoxItemMovie: ++info.nMovies; descend = true; break;
        case kMoxItemSprite: ++info.nSprites; descend = true; break;
        case kMoxItemButton: ++info.nButtons; descend = true; break;
        case kMoxItemStaticText: ++info.nStaticTexts; break;
        case kMoxItemDynamicText: ++info.nDynamicTexts; break;
        case kMoxItemMorph: ++info.nMorphs; break;
        case kMoxItemShape: ++info.nShapes; break;
        case kMoxItemCustomControl: ++info.nCustomControls; break;
        default: break;
        }
        if (descend)
            Count(info, tree.firstChild(h));
    }
}

} // namespace

void MoxGetMovieClipMetrics(MoxMovieClipInfo* info, bool enable)
{
    MoxLock();
    MOX_ASSERT(info, "pMCInfo");
    if (!enable)
        MoxDebugPrintf(0, "Please define MOX_GATHER_MOVIECLIP_METRICS in MoxDEfine to get correct values, or pass true to this function\n");
    else if (info)
        Count(*info, MoxGetRenderTreeQueries().renderRoot());
    MoxUnlock();
}

void MoxEnableProfiler(bool on)
{
    if (on) {
        MOX_ASSERT(gMoxFuncs.pfnGetCurrentTime, "gMoxFuncs.pfnGetCurrentTime");
        gMoxActionInterpreter.profiler.Enable();
    } else {
        gMoxActionInterpreter.profiler.Disable();
    }
}

bool MoxIsProfilerEnabled() { return gMoxActionInterpreter.profiler.IsEnabled(); }

void MoxSetProfilerThreshold(uint32_t milliseconds)
{
    snThresholdUnits = milliseconds * 1000u;
    gMoxActionInterpreter.profiler.SetThreshold(snThresholdUnits);
}

uint32_t MoxGetProfilerThreshold() { return snThresholdUnits / 1000u; }

void MoxSetProfilerBufferSize(uint32_t kilobytes)
{
    gMoxActionInterpreter.profiler.SetBufferSize((kilobytes & 0xFFFFFFu) * 1024u);
}

uint32_t MoxGetProfilerBufferSize() { return gMoxActionInterpreter.profiler.GetBufferSize() / 1024u; }
