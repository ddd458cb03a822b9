/*
 * Reads two shared bundle files into permanent memory at boot and hands their chunks to the
 * loaders. QueueCarPlateFiles allocates a block per file and queues a read into it.
 * OnPlateFileRead then checks the bytes with CarPlateFileFault and either loads them or frees the
 * block. Both steps work on the entries of gFiles, which the two counters also read. A failure
 * concerns its own file only, so one can load without the other.
 */
#include "game/render/cars/CarPlateFiles.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/engine/services/FileQueue.h"
#include "game/render/device/assets/eStreamingPack.h"
#include "host/Fatal.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Pool 0 with 128-byte alignment (the bundles' data is laid out for an aligned start), a
// permanent block: the files stay for the whole run.
constexpr uint32_t kPlateFileAllocationFlags = 0x2000;
constexpr int kCarCategory = 0;

struct PlateFile {
    const char* name;
    uint32_t contentChunk;
    uint8_t* data = nullptr;
    size_t size = 0;
    bool pending = false;
    bool loaded = false;
};

// Each entry's address goes to the file queue as the callback argument, so the entries must stay
// in place until both reads are back.
PlateFile gFiles[2] = {{kCarPlateGeometryFile, kSolidPackChunkId}, {kCarPlateTexturesFile, kTexturePackChunkId}};
bool gQueued = false;
bool gUnloadRegistered = false;

// At process exit the plate files' chunks are unloaded and their blocks given back.
void UnloadPlateFiles()
{
    for (PlateFile& f : gFiles) {
        if (f.loaded)
            bUnloadChunks(f.data, f.size, f.name, false);
        if (f.data != nullptr)
            bFree(f.data);
        f.data = nullptr;
        f.size = 0;
        f.loaded = false;
    }
}

void OnPlateFileRead(void* argument, int32_t status)
{
    PlateFile& f = *static_cast<PlateFile*>(argument);
    f.pending = false;
    // The status is tested first, so the contents of a failed read are never examined.
    const char* fault = status != 0 ? "the read failed" : CarPlateFileFault(f.data, f.size, f.contentChunk);
    if (fault != nullptr) {
        host::Reportf("%s: %s; the cars carry no licence plates from it", f.name, fault);
        bFree(f.data);
        f.data = nullptr;
        f.size = 0;
        return;
    }
    bLoadBundleChunks(f.data, f.size, f.name);
    f.loaded = true;
    // One handler serves both files, as it walks the whole array. If registration fails, the flag
    // stays false and the next file loaded tries again.
    if (!gUnloadRegistered)
        gUnloadRegistered = std::atexit(&UnloadPlateFiles) == 0;
    std::printf("cars: %s loaded (%zu bytes)\n", f.name, f.size);
}

} // namespace

const char* CarPlateFileFault(const uint8_t* bytes, size_t size, uint32_t contentChunk)
{
    if (bytes == nullptr || size < 8)
        return "the file is too short to hold a chunk";
    if (!bChunkStreamIsValid(bytes, size))
        return "its chunks do not tile the file";
    if (!bChunkTreeIsValid(bytes, size))
        return "a container's chunks do not tile it, or nest more than 10 deep";
    // The walk trusts the chunk sizes, which is why the tiling checks come first. Padding, one
    // bundle, padding gives a count of 1 and passes; padding alone gives 0 and is refused.
    int content = 0;
    for (size_t at = 0; at < size; at += bChunkStep(bytes, size, at)) {
        const uint32_t id = bChunk::At(const_cast<uint8_t*>(bytes + at))->GetID();
        if (id == contentChunk)
            ++content;
        else if (id != 0)
            return contentChunk == kSolidPackChunkId ? "it holds a chunk that is not a solid bundle"
                                                : "it holds a chunk that is not a texture pack bundle";
    }
    if (content == 0)
        return contentChunk == kSolidPackChunkId ? "it holds no solid bundle" : "it holds no texture pack bundle";
    return nullptr;
}

void QueueCarPlateFiles()
{
    if (gQueued)
        return;
    gQueued = true;
    for (PlateFile& f : gFiles) {
        const int size = bFileSize(f.name);
        if (size <= 0) {
            host::Reportf("%s: %s; the cars carry no licence plates from it", f.name, size < 0 ? "missing" : "empty");
            continue;
        }
        f.data = static_cast<uint8_t*>(bMalloc(size_t(size), kPlateFileAllocationFlags, kCarCategory));
        if (f.data == nullptr) {
            host::Reportf("%s: no memory for its %d bytes; the cars carry no licence plates from it", f.name, size);
            continue;
        }
        // Size and pending must be set before the read is queued: a refused read runs the callback
        // inside the call, and setting pending afterwards would leave the file pending for good.
        f.size = size_t(size);
        f.pending = true;
        // A read the queue refuses completes at once with an error.
        QueueFileRead(f.data, f.name, 0, uint32_t(size), &OnPlateFileRead, &f);
    }
}

int CarPlateFilesPending()
{
    // Zero can also mean that nothing was queued yet or that both files failed.
    int n = 0;
    for (const PlateFile& f : gFiles)
        n += f.pending ? 1 : 0;
    return n;
}

int CarPlateFilesLoaded()
{
    int n = 0;
    for (const PlateFile& f : gFiles)
        n += f.loaded ? 1 : 0;
    return n;
}
