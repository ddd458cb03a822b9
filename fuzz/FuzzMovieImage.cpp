// The movie-image fix-up, with the interpreter's stream preparation, on arbitrary images and
// constant files, then each frame script run once: never a read outside either block, a run
// leaves the stack as it found it, and every accepted image undoes without leaving a host
// resource or pool block behind.
// Input: u32 constant-file size, the constant file, then the image.
// fuzz least_cov: 2070
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxRenderable.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxValue.h"

namespace {

void DebugPrint(const char*, ...) {}

void Start()
{
    gMoxFuncs.pfnMemAlloc = [](uint32_t n) -> void* { return std::malloc(n ? n : 1); };
    gMoxFuncs.pfnMemFree = [](void* p) { std::free(p); };
    gMoxFuncs.pfnMemFreeSize = [](void* p, uint32_t) { std::free(p); };
    gMoxFuncs.pfnAssert = [](const char*, const char*, int32_t) {};
    gMoxFuncs.pfnDebugPrint = &DebugPrint;
    gMoxFuncs.pfnLoadRenderingUnit = [](uintptr_t, int32_t) -> void* { return std::malloc(1); };
    gMoxFuncs.pfnFreeRenderingUnit = [](void* p) { std::free(p); };
    gMoxFuncs.pfnLoadSound = [](uintptr_t, int32_t, const char* name) -> void* {
        return name ? std::malloc(std::strlen(name) + 1) : std::malloc(1);
    };
    gMoxFuncs.pfnFreeSound = [](void* p) { std::free(p); };
    MoxInitAllocator(1 << 20, 1 << 20, 1 << 20, 1 << 20);
    MoxStartup(nullptr, false);
    // Scripts may loop for ever; each run stops after this many actions.
    gMoxActionInterpreter.mnActionBudget = 20000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (Start(), true);
    (void)started;
    if (size < 4)
        return 0;
    uint32_t constantsSize;
    std::memcpy(&constantsSize, data, 4);
    if (constantsSize > size - 4)
        return 0;
    // Exact copies, so the sanitizer sees any read past either block.
    std::vector<uint8_t> constants(data + 4, data + 4 + constantsSize);
    std::vector<uint8_t> image(data + 4 + constantsSize, data + size);
    MoxAnimation* a = MoxAnimation::FixUp(image.data(), image.size(), constants.data(), constants.size(), 1, nullptr);
    if (a) {
        // Every prepared frame script of the main timeline runs once, as frame actions, for one
        // object (so the functions the scripts define run when called).
        MoxObject* context = new MoxObject();
        context->AddRef();
        for (uint32_t f = 0; f < a->movie.nFrames; ++f)
            for (uint32_t k = 0; k < a->movie.pFrames[f].nControls; ++k) {
                const MoxControl& c = a->movie.pFrames[f].pControls[k];
                if (c.eType != MoxControlType_DoAction || !c.pStream || !c.pStream->pPrepared)
                    continue;
                const MoxDebugCallRecord record{"MoxFrameActions", nullptr, 0x200000};
                const int32_t token = gMoxActionInterpreter.BeginScriptRun(record);
                gMoxActionInterpreter.Execute(static_cast<const MoxPreparedStream*>(c.pStream->pPrepared), 0, context,
                                              -1, nullptr);
                gMoxActionInterpreter.EndScriptRun(token, record);
                if (gMoxActionInterpreter.stack.GetSize() != 0)
                    std::abort();
            }
        // The functions stored in the object refer back to it: drop them before the object.
        context->GetNativeHash()->ClearEntries();
        context->Release();
        a->ResolveImports(1);
        a->RestoreInitActionMarks();
        MoxAnimation::UndoFixUp(a);
    }
    if (MoxGetLiveImageCount() != 0 || MoxRenderableGeometry::GetLiveCount() != 0)
        std::abort();
    MoxReleaseAtEndFlush();
    return 0;
}
