/*
 * Turns the bytes read for a file into loaded data and tears them down again. Finish unpacks a
 * compressed block into memory from AllocateBuffer, passes the data to the chunk loaders and waits
 * for the renderer; Release unloads the chunks before it frees the memory. Linked files form one
 * list whose ends are shared globals. BatchedReadDone works apart from that list and deals the
 * bytes of one large read out to its parts.
 */
#include "game/engine/services/QueuedFile.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/compress/bCompression.h"
#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/bMalloc.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/services/BundleChunks.h"
#include "game/render/public/IRenderer.h"
#include "game/render/public/IRenderWorld.h"

#include <sched.h>
#include <strings.h>

#include <cstring>

namespace {

constexpr uint32_t kPoolMask = 0x1F;
constexpr uint32_t kTemporaryFlag = 0x40;

// Both ends are null when the list is empty and point to the same file when it holds one.
QueuedFile* gFirst = nullptr;
QueuedFile* gLast = nullptr;

char* CopyName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The copy includes the terminator and comes from new[], so it must be returned with delete[].
    std::size_t n = std::strlen(name) + 1;
    char* copy = new char[n];
    std::memcpy(copy, name, n);
    return copy;
}

} // namespace

bool QueuedFile::AllocateBuffer(bool forceTemporary)
{
    if (size == 0)
        return true;
    uint32_t flags = poolFlags;
    if (options & kTemporaryBuffer)
        flags |= kTemporaryFlag;
    if (forceTemporary) {
        // Flag bits outside the pool number and the temporary bit survive: 0x105 becomes 0x140.
        flags &= ~(kPoolMask | kTemporaryFlag);
        flags |= kTemporaryFlag;
    } else {
        int pool = int(flags & kPoolMask);
        // Only a numbered pool is tested, and falling back clears just the pool bits: 0x43 becomes
        // 0x40 when pool 3 has no block large enough.
        if (pool != 0 && bLargestMallocSize(pool) < int64_t(size))
            flags &= ~kPoolMask;
    }
    buffer = static_cast<uint8_t*>(bMalloc(size, flags, category));
    ownsBuffer = buffer != nullptr;
    return buffer != nullptr;
}

void QueuedFile::Finish()
{
    // Calling this again is harmless: `done` guards the loading and `finished` the step after it.
    // While reads are in flight, a file that is not done passes through both unchanged.
    if (!done && readsInFlight == 0) {
        bool loadable = !readFailed;
        if (loadable && (options & kCompressedBlock) && buffer != nullptr && bIsValidCompressedBlock(buffer, size)) {
            bCompressedHeader header{};
            bReadCompressedHeader(buffer, size, header);
            // AllocateBuffer overwrites the buffer and its owner flag, and the size is replaced
            // too, so the packed block is set aside as the source to unpack and as the state to
            // restore on failure.
            uint8_t* packed = buffer;
            std::size_t packedSize = size;
            bool ownedPacked = ownsBuffer;
            size = header.unpackedSize;
            buffer = nullptr;
            if (!AllocateBuffer(false) ||
                bDecompress(packed, packedSize, buffer, size) != header.unpackedSize) {
                // A block that cannot be unpacked is not loaded: its data would be garbage.
                EventSys::Internal::Diagnostic("QueuedFile: %s: the compressed block could not be unpacked\n",
                                               fileName != nullptr ? fileName : "(unnamed)");
                if (buffer != nullptr && ownsBuffer)
                    bFree(buffer);
                // The file takes its packed block back with the old owner flag, so Release still
                // frees it only if the file owned it.
                buffer = packed;
                size = packedSize;
                ownsBuffer = ownedPacked;
                loadable = false;
            } else if (ownedPacked) {
                bFree(packed);
            }
        }
        if (loadable && buffer != nullptr && size != 0) {
            const char* name = fileName != nullptr ? fileName : "QueuedFile";
            if (ownsBuffer) {
                // The bundle load may compact the stream into a new block of the file's allocation
                // flags; it frees the old block, so only a buffer of our own is handed to it.
                uint8_t* data = buffer;
                std::size_t dataSize = size;
                bLoadBundleChunks(&data, &dataSize, poolFlags, name);
                buffer = data;
                size = dataSize;
            } else {
                bLoadBundleChunks(buffer, size, name); // the caller's buffer stays where it is
            }
            if (options & kRegisterWithStreamer)
                Seam<IRenderWorld>::Get().RegisterStreamerBuffer(buffer, size);
        }
        IRenderer& renderer = Seam<IRenderer>::Get();
        // Blocks the calling thread until no render commands are pending, and only then is the
        // file marked done. This also happens when the read failed or nothing was loaded.
        while (renderer.HasPendingRenderCommands()) {
            renderer.BeginNextCommandBuffer();
            sched_yield();
        }
        done = true;
    }
    if (done && !finished) {
        if (options & kFreeAfterLoading) {
            // A caller's buffer is not freed, only forgotten.
            if (buffer != nullptr && ownsBuffer)
                bFree(buffer);
            buffer = nullptr;
            size = 0;
        }
        finished = true;
    }
}

void QueuedFile::Release()
{
    if (buffer != nullptr) {
        // The chunks lie inside the buffer, so they are unloaded before it is freed.
        if (done && size != 0 && !(options & kFreeAfterLoading) && bChunkStreamIsValid(buffer, size))
            bUnloadChunks(buffer, size, fileName != nullptr ? fileName : "QueuedFile", false);
        if (ownsBuffer)
            bFree(buffer);
        buffer = nullptr;
        size = 0;
    }
    delete[] fileName;
    delete[] name2;
    delete[] name3;
    fileName = name2 = name3 = nullptr;
}

void QueuedFile::SetFileName(const char* name)
{
    // The old name is freed before the new one is copied, so `name` must not point into this
    // record's own file name.
    delete[] fileName;
    fileName = CopyName(name);
}

void LinkQueuedFile(QueuedFile* file)
{
    if (file == nullptr || file->linked)
        return;
    // New files go to the end, so among files with equal names FindResourceFile returns the one
    // linked earliest.
    file->prev = gLast;
    file->next = nullptr;
    if (gLast != nullptr)
        gLast->next = file;
    else
        gFirst = file;
    gLast = file;
    file->linked = true;
}

void UnlinkQueuedFile(QueuedFile* file)
{
    if (file == nullptr || !file->linked)
        return;
    // A file without a neighbour on one side is that end of the list, so the global moves instead;
    // removing the only file sets both to null.
    if (file->prev != nullptr)
        file->prev->next = file->next;
    else
        gFirst = file->next;
    if (file->next != nullptr)
        file->next->prev = file->prev;
    else
        gLast = file->prev;
    file->prev = file->next = nullptr;
    file->linked = false;
}

QueuedFile* FirstQueuedFile()
{
    return gFirst;
}

QueuedFile* FindResourceFile(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (QueuedFile* f = gFirst; f != nullptr; f = f->next)
        if (f->fileName != nullptr && strcasecmp(f->fileName, name) == 0)
            return f;
    return nullptr;
}

void BatchedReadDone(BatchedRead* batch, int32_t status)
{
    if (batch == nullptr)
        return;
    for (std::size_t i = 0; i < batch->partCount; ++i) {
        BatchedReadPart& part = batch->parts[i];
        // The range check below subtracts instead of adding, so large values cannot wrap. For a
        // batch that starts at 1000 with 500 bytes, a part at 1200 may have up to 300 bytes; with
        // 301 it gets -1.
        int32_t partStatus = status;
        // The part's range must lie inside what the batch read.
        bool inside = part.filePosition >= batch->startPosition &&
                      part.filePosition - batch->startPosition <= batch->bufferSize &&
                      part.size <= batch->bufferSize - (part.filePosition - batch->startPosition);
        // The copy does not depend on the batch's status, which the callback receives. A part
        // inside the range with no destination or no bytes copies nothing and keeps that status.
        if (inside && batch->buffer != nullptr && part.destination != nullptr && part.size != 0)
            std::memcpy(part.destination, batch->buffer + (part.filePosition - batch->startPosition), part.size);
        else if (!inside)
            partStatus = -1;
        // Called after the copy, so the part's bytes are already in place.
        if (part.callback != nullptr)
            part.callback(part.user, partStatus, part.hasThird ? part.third : 0);
        delete[] part.name;
        part.name = nullptr;
    }
    if (batch->buffer != nullptr)
        bFree(batch->buffer);
    // The loop has freed the part names, so only the array and the record remain; the caller's
    // pointer is invalid afterwards.
    delete[] batch->parts;
    delete batch;
}
