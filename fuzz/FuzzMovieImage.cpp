// The movie-image fix-up on arbitrary images and constant files: never a read outside either
// block, and every accepted image undoes without leaving a host resource or pool block behind.
// Input: u32 constant-file size, the constant file, then the image.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxRenderable.h"
#include "packages/mox/script/MoxValue.h"

namespace {

// Streams in the movie writer's index-list form, checked against the image and the constants.
bool Prepare(MoxActionStream& s, const uint8_t* image, size_t size, const MoxConstantFile& k, int32_t* running)
{
    if (s.nOffset > size || size - s.nOffset < 4)
        return false;
    uint32_t count;
    std::memcpy(&count, image + s.nOffset, 4);
    if (count > (size - s.nOffset - 4) / 4)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index, kind, value;
        std::memcpy(&index, image + s.nOffset + 4 + 4 * i, 4);
        if (!k.GetItem(index, &kind, &value))
            return false;
        if (kind == 1 && !k.GetString(value))
            return false;
    }
    *running += int32_t(count);
    s.pPrepared = new uint32_t(count);
    return true;
}

void Restore(MoxActionStream& s, int32_t* running)
{
    auto* count = static_cast<uint32_t*>(s.pPrepared);
    *running += int32_t(*count);
    delete count;
}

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
    gMoxStreamPreparation.pfnPrepare = &Prepare;
    gMoxStreamPreparation.pfnRestore = &Restore;
    MoxInitAllocator(1 << 20, 1 << 20, 1 << 20, 1 << 20);
    MoxStartup(nullptr, false);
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
        a->ResolveImports(1);
        a->RestoreInitActionMarks();
        MoxAnimation::UndoFixUp(a);
    }
    if (MoxGetLiveImageCount() != 0 || MoxRenderableGeometry::GetLiveCount() != 0)
        std::abort();
    MoxReleaseAtEndFlush();
    return 0;
}
