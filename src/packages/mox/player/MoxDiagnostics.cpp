#include "packages/mox/player/MoxDiagnostics.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxCIH.h"
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxLoader.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/player/MoxTreeVisitor.h"
#include "packages/mox/player/MoxRenderItem.h"
#include "packages/mox/player/MoxRenderTree.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/string/QvString.h"

#include <cstdint>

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

const char* const kXmlHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
const char* const kZombieAdvice =
    "See the documentation on external function references; evaluate the SWF files that still hold "
    "functions of this movie.\n";

MoxCIH* AsHandle(MoxValue* v)
{
    return v && v->getVtblIndex() == MoxVFT_CharacterInstHandle ? dynamic_cast<MoxCIH*>(v) : nullptr;
}

// The movie file a zombie's loaded-movie instance holds, or null.
MoxFile* FileOf(MoxCIH* h)
{
    MoxCharacterInst* inst = h ? h->GetCharacterInst() : nullptr;
    return inst && inst->IsAnimationInst() ? static_cast<MoxAnimationInst*>(inst)->GetFile() : nullptr;
}

// The size word of a file: its image's size, 0 without one.
int32_t FileSize(MoxFile* file)
{
    MoxAnimation* image = file ? file->GetAnimation() : nullptr;
    return image ? int32_t(image->GetImageSize()) : 0;
}

void DumpLoadEntry(MoxFile* file, MoxCIH* target)
{
    MoxAnimation* image = file && file->GetState() == MoxFile::Resolved && file->GetMainCharacter()
                              ? file->GetAnimation()
                              : nullptr;
    const int32_t imports = image ? int32_t(image->nImports) : 0;
    const int32_t exports = image ? int32_t(image->nExports) : 0;
    MoxDebugPrintf(0, "<SWFFile name=\"%s\" state=\"%d\" target=\"%s\" imports=\"%d\" exports=\"%d\" %c>\n",
                   file ? file->GetName().CStr() : "", file ? int32_t(file->GetState()) : 0,
                   target ? target->GetName().CStr() : "", imports, exports, imports == 0 && exports == 0 ? '/' : ' ');
    for (int32_t i = 0; i < imports; ++i)
        MoxDebugPrintf(0, "\t<imports name=\"%s\"/>\n", image->aImports[i].pSymbolName ? image->aImports[i].pSymbolName : "");
    for (int32_t i = 0; i < exports; ++i)
        MoxDebugPrintf(0, "\t<exports name=\"%s\"/>\n", image->aExports[i].pName ? image->aExports[i].pName : "");
    if (imports > 0 || exports > 0)
        MoxDebugPrintf(0, "</SWFFile>\n");
}

} // namespace

void MoxDumpMovieClipTree(uint32_t levelMask)
{
    if (!MoxGetCurrentAnimationTarget())
        return;
    MoxDebugPrintf(0, "%s", kXmlHeader);
    MoxDebugPrintf(0, "<Mox_MovieclipTree warning=\"Please define MOX_GATHER_MOVIECLIP_METRICS in MoxDefine to get "
                      "correct number of movieclips printed here, tree below is good though\">\n");
    MoxDebugPrintf(0, "<Message Note=\"Please look in MoxCharacter file to see the enums for movieclip types\"/>\n");
    MoxDumpTree(MoxGetRootLevelList(), levelMask);
    MoxDebugPrintf(0, "</TreeDepth0>\n");
    MoxDebugPrintf(0, "</Mox_MovieclipTree>\n");
}

void MoxDumpDynamicText(uint32_t levelMask)
{
    if (MoxGetCurrentAnimationTarget())
        MoxDumpDynamicTexts(MoxGetRootLevelList(), levelMask);
}

void MoxDumpLoadedFiles(uint8_t, uint8_t)
{
    if (!MoxGetCurrentAnimationTarget())
        return;
    MoxDebugPrintf(0, "%s", kXmlHeader);
    MoxDebugPrintf(0, "<Mox_SWF_Loaded>\n");
    MoxDebugPrintf(0, "<Message Note=\"FileState enums are 0:Invalid, 1:Queued, 2:WaitingForData, 3:WaitingForImports, "
                      "4:Resolved, 5:Zombie, 6:Unloaded\"/>\n");
    const int32_t count = MoxGetLoadEntryCount();
    for (int32_t i = 0; i < count; ++i)
        DumpLoadEntry(MoxGetLoadEntryFile(i), MoxGetLoadEntryTarget(i));
    MoxDebugPrintf(0, "<total SWF_files=\"%d\"/>\n", count);
    MoxDebugPrintf(0, "</Mox_SWF_Loaded>\n");
}

void MoxDumpZombies()
{
    MoxValueVector* zombies = MoxGetZombieList();
    if (!zombies)
        return;
    const int32_t count = zombies->GetNumValues();
    MoxDebugPrintf(0, "ZOMBIE VECTOR HAS %d ITEMS IN IT\n", count);
    for (int32_t i = count - 1; i >= 0; --i) {
        MoxCIH* h = AsHandle(zombies->Get(i));
        MoxFile* file = FileOf(h);
        MoxDebugPrintf(0, "%d :: ZOMBIE SPRITE[name %s  file = %s.swf  size = %d bytes] HAS %d EXTERNAL REFERENCES\n",
                       i + 1, h ? h->GetName().CStr() : "", file ? file->GetName().CStr() : "", FileSize(file),
                       h ? h->GetExternalReferenceCount() : 0);
        MoxDebugPrintf(0, "%s", kZombieAdvice);
    }
}

void MoxReleaseZombies(bool force)
{
    if (!MoxGetZombieList())
        return;
    MoxLock();
    MoxReleaseZombiesLocked(force);
    MoxUnlock();
}

void MoxReleaseZombiesLocked(bool force)
{
    MoxValueVector* zombies = MoxGetZombieList();
    if (!zombies)
        return;
    for (int32_t i = zombies->GetNumValues() - 1; i >= 0 && i < zombies->GetNumValues(); --i) {
        MoxCIH* h = AsHandle(zombies->Get(i));
        if (!h || h->GetCIHState() != MoxCIH::MoxCIHState_Zombie || (!force && h->GetExternalReferenceCount() != 0))
            continue;
        zombies->RemoveAt(i);
        MoxCharacterInst* inst = h->GetCharacterInst();
        if (!inst || !inst->IsSpriteInstBase())
            continue;
        h->SetCIHState(MoxCIH::MoxCIHState_Normal);
        MoxFile* file = FileOf(h);
        if (file)
            file->SetState(MoxFile::Resolved);
        const char* name = h->GetName().CStr();
        const char* fileName = file ? file->GetName().CStr() : "";
        const unsigned long long address = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h));
        // The file goes with the instance when the handle lets go of it below; the instance's
        // render data goes with it.
        if (!force && file && file->GetRefCount() > 2)
            MoxDebugPrintf(0, "WARNING :: ZOMBIE SPRITE[%llx  name = %s  file = %s.swf  size = %d bytes] NO LONGER HAS "
                              "EXTERNAL FUNCTION REFERENCES, REMOVING SPRITE FROM MEMORY NOW\n",
                           address, name, fileName, FileSize(file));
        else
            MoxDebugPrintf(0, "WARNING :: ANIMATION[%llx  name = %s  file = %s.swf  size = %d bytes] NO LONGER HAS "
                              "EXTERNAL FUNCTION REFERENCES, REMOVING FILE FROM MEMORY NOW\n",
                           address, name, fileName, FileSize(file));
        if (gMoxFuncs.pfnExternalReferenceNotify)
            gMoxFuncs.pfnExternalReferenceNotify(0, 1, name, fileName);
        MoxDebugPrintf(0, "WARNING :: %s", kZombieAdvice);
        // No longer kept by the zombie list: counting and the collector decide from here.
        h->SetReleaseAtEnd(false);
        h->SetGCRoot(0);
        h->DestroyGCPointers();
        MoxRequestGarbageCollection();
    }
}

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
