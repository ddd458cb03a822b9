/*
 * Turns resource requests into plain records and gets them run on the render thread. A creator
 * fills a record, then either runs its executor at once when already on that thread or wraps the
 * record in a command at the tail of a circular list. The drain moves commands from the head of
 * the list into the resource queue in order, and each executor later casts the record back to its
 * own type. The list has no lock, so queueing, draining and clearing belong to one thread; what
 * executors share with other threads is held in atomics. Records carry pointers, so outputs and
 * data must outlive the executor's run.
 */
#include "game/render/device/eDeferredCommands.h"

#include "game/core/memory/FastMem.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderThread.h"
#include "host/DebugOutput.h"
#include "host/d3d9/D3DX9.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace host::d3d9;

namespace {

// ---- the list ----
struct DeferredNode {
    // Links are never null: the first and last nodes point at gHead, which lets insertion and
    // removal work without testing for the ends.
    DeferredNode* next;
    DeferredNode* previous;
    IDeferredCommand* command;
};
// A sentinel, not an entry: it holds no command, and the list is empty when it points at itself.
DeferredNode gHead{&gHead, &gHead, nullptr};
uint32_t gCount = 0;
// Counts commands put on the list and is never lowered. Records run directly on the render thread
// raise only gExecutedTotal, so the executed total can exceed this one.
uint32_t gQueuedTotal = 0;
std::atomic<uint32_t> gExecutedTotal{0};
// Textures the executors made (render thread), by kind.
std::atomic<uint32_t> gTexturesMade{0};
std::atomic<uint32_t> gVolumeTexturesMade{0};
std::atomic<uint32_t> gCubeTexturesMade{0};
std::atomic<uint8_t> gRenderEngineReady{0};
eBufferBlockHooks gBlockHooks;

// Frees the node only. The command must be destroyed first, because the node holds the list's only
// pointer to it.
void Unlink(DeferredNode* node)
{
    node->previous->next = node->next;
    node->next->previous = node->previous;
    gFastMem.Free(node, sizeof(DeferredNode), "DeferredNode");
    --gCount;
}

// A record into the resource queue goes through the hand-off's bounded add.
bool Append(CommandQueue* queue, CommandRecord* record, CommandRecord::Callback executor, uint32_t size)
{
    // The resource queue is recognised by address. False from either path means the record was not
    // taken and the command must be kept.
    if (queue == &eGetResourceQueue())
        return eAddResourceRecord(record, executor, size);
    return queue->Add(record, executor, size);
}

void CountExecuted()
{
    gExecutedTotal.fetch_add(1, std::memory_order_relaxed);
}

void CountMade(std::atomic<uint32_t>& counter)
{
    counter.fetch_add(1, std::memory_order_relaxed);
}

// Called after the outputs are written: the release half of the decrement lets a thread that sees
// the lower count with an acquire load also see those outputs.
void CountDown(std::atomic<int32_t>* pending)
{
    if (pending != nullptr)
        pending->fetch_sub(1, std::memory_order_acq_rel);
}

// A command: its record (head included) is the command's only state. Made from FastMem with its
// exact size, freed by Destroy with the same size.
template <class Rec, void (*Executor)(CommandRecord*)>
class RecordCommand final : public IDeferredCommand {
public:
    explicit RecordCommand(const Rec& record) : mRecord(record) {}
    bool Execute(CommandQueue* queue) override
    {
        return Append(queue, &mRecord.head, Executor, uint32_t(sizeof(Rec)));
    }
    void Destroy() override
    {
        // The object was built by placement new in FastMem memory, so the destructor is called by
        // hand and the block is then freed with the size Queue allocated. Nothing may touch the
        // command after this call.
        this->~RecordCommand();
        gFastMem.Free(this, sizeof(RecordCommand), "IDeferredCommand");
    }

private:
    Rec mRecord;
};

// Copies the record into the command, so the caller's record on the stack may go away at once;
// whatever its pointers refer to is not copied.
template <class Rec, void (*Executor)(CommandRecord*)>
void Queue(const Rec& record)
{
    using Command = RecordCommand<Rec, Executor>;
    void* memory = gFastMem.Alloc(sizeof(Command), "IDeferredCommand");
    eQueueDeferredCommand(new (memory) Command(record));
}

// On the render thread the record runs at once; on any other thread it is queued.
template <class Rec, void (*Executor)(CommandRecord*)>
void RunOrQueue(Rec& record)
{
    // When run directly, the outputs are final before the creator returns and the head is still
    // zeroed, so an executor used this way must not read the head.
    if (eOnRenderThread())
        Executor(&record.head);
    else
        Queue<Rec, Executor>(record);
}

// ---- records and executors ----
struct CreateTextureRecord {
    // The head must stay the first field in every record type: executors get a pointer to the head
    // and cast it to the whole record.
    CommandRecord head;
    eTextureSource* source;
    uint32_t mipCount;
    uint32_t freeSource;
};

// Bytes of one level in the data: from the level's own width and height and the format (4 x 4
// blocks for DXT1..DXT5); 0 for a format whose texel size is not known.
uint64_t LevelBytes(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t level)
{
    // A shift by 32 or more is undefined for a 32-bit value, hence the test. Sizes stop at 1:
    // level 5 of a 64 x 16 texture is 2 x 1, since 16 >> 5 gives 0.
    const uint32_t w = level < 32 ? std::max<uint32_t>(1, width >> level) : 1;
    const uint32_t h = level < 32 ? std::max<uint32_t>(1, height >> level) : 1;
    return SurfaceBytes(format, w, h);
}

// Rounds up to a multiple of `to`, which must not be 0: 100 with 16 gives 115 / 16 = 7, then 112.
// A value already on a multiple stays put.
uint64_t RoundUp(uint64_t value, uint64_t to)
{
    return (value + to - 1) / to * to;
}

// The pixel data of a source as the executor walks it: levels start at 16-byte steps, cube faces at
// 128-byte steps; nothing is read at or past the end of the data.
struct TextureDataCursor {
    // `at` may run past `size` when the data is short. Left then gives 0 and Here stays at the
    // end, so callers can go on skipping without a test. Alignment is counted from the start of
    // the data, not from the memory address.
    const uint8_t* data;
    uint64_t size;
    uint64_t at = 0;
    bool cutShort = false;

    uint64_t Left() const { return at < size ? size - at : 0; }
    const uint8_t* Here() const { return data + std::min(at, size); }
    void Skip(uint64_t bytes, uint64_t alignment) { at = RoundUp(at + bytes, alignment); }
};

// Fills one locked level of `width` x `height` texels row by row (rows of blocks for DXT), taking
// `levelBytes` from the data: never more than the surface holds or the data has left; what the data
// does not cover stays zero. zeroFill: the level is cleared and nothing is read.
void CopyLevel(const D3DLOCKED_RECT& locked, D3DFORMAT format, uint32_t width, uint32_t height,
               TextureDataCursor& from, uint64_t levelBytes, bool zeroFill)
{
    if (locked.pBits == nullptr || locked.Pitch <= 0)
        return;
    // For DXT a row is a row of blocks, so a height of 10 gives (10 + 3) / 4 = 3 rows.
    const uint64_t rowBytes = SurfacePitch(format, width);
    const uint32_t rows = IsBlockCompressed(format) ? (height + 3) / 4 : height;
    if (rowBytes == 0 || uint64_t(locked.Pitch) < rowBytes)
        return;
    auto* to = static_cast<uint8_t*>(locked.pBits);
    // The cursor is only read here; the caller moves it on, so a level that could not be locked
    // still takes up its place in the data.
    const uint64_t available = zeroFill ? 0 : std::min(levelBytes, from.Left());
    if (!zeroFill && available < levelBytes)
        from.cutShort = true;
    const uint8_t* source = from.Here();
    for (uint32_t row = 0; row < rows; ++row) {
        uint8_t* line = to + uint64_t(row) * uint64_t(locked.Pitch);
        const uint64_t start = uint64_t(row) * rowBytes;
        // With 64-byte rows and 100 bytes available, row 0 copies 64, row 1 copies 36 and clears
        // 28, and row 2 copies none and clears 64. Testing `start` first keeps the unsigned
        // subtraction from wrapping.
        const uint64_t take = start < available ? std::min(rowBytes, available - start) : 0;
        if (take != 0)
            std::memcpy(line, source + start, size_t(take));
        if (take < rowBytes)
            std::memset(line + take, 0, size_t(rowBytes - take));
    }
}

// Makes the texture, fills its levels from the source's data and stores the pointer in the source.
// A return before the end leaves the source's pointers and data as they were; only a run that
// reaches the end can free the data.
void ExecuteCreateTexture(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const CreateTextureRecord*>(record);
    CountExecuted();
    eTextureSource* s = r->source;
    IDirect3DDevice9* device = gD3DDevice;
    if (s == nullptr || device == nullptr || s->width == 0 || s->height == 0 || s->levels == 0)
        return;
    const D3DFORMAT format = s->format;
    if (SurfaceBytes(format, 1, 1) == 0) {
        host::DebugOutput("eDeferredCommands: a texture of a format with no known texel size is not made\n");
        return;
    }
    const uint32_t held = std::min<uint32_t>(s->levels, 16);
    // The smallest levels are the ones kept. With 11 levels held, a 1024-wide source and mipCount
    // 4, skip is 7 and the texture starts at 1024 >> 7 = 8 texels. A mipCount of 0, or one above
    // what is held, keeps them all.
    const uint32_t levels = r->mipCount == 0 || r->mipCount > held ? held : r->mipCount;
    const uint32_t skip = held - levels;
    // A cube's faces are square: the width is the edge.
    const uint32_t sourceHeight = s->cube ? s->width : s->height;
    const uint32_t width = std::max<uint32_t>(1, s->width >> skip);
    const uint32_t height = std::max<uint32_t>(1, sourceHeight >> skip);
    // Null data gets size 0 whatever dataSize says, so the levels are cleared and nothing is read.
    TextureDataCursor cursor{s->data, s->data != nullptr ? uint64_t(s->dataSize) : 0};
    // The largest levels beyond what was asked for are skipped in the data.
    auto skipLevels = [&] {
        for (uint32_t level = 0; level < skip; ++level)
            cursor.Skip(LevelBytes(format, s->width, sourceHeight, level), 16);
    };
    if (s->cube) {
        IDirect3DCubeTexture9* cube = nullptr;
        // The managed pool lets the levels be locked and filled directly, and the runtime restores
        // such a texture after a device reset.
        if (FAILED(device->CreateCubeTexture(width, levels, 0, format, D3DPOOL_MANAGED, &cube)) || cube == nullptr)
            return;
        for (uint32_t face = 0; face < 6; ++face) {
            // Each face stores its full chain of levels, so the unwanted large ones are passed
            // over again for every face.
            skipLevels();
            for (uint32_t level = 0; level < levels; ++level) {
                const uint32_t w = std::max<uint32_t>(1, width >> level);
                const uint64_t bytes = LevelBytes(format, width, width, level);
                D3DLOCKED_RECT locked;
                if (SUCCEEDED(cube->LockRect(D3DCUBEMAP_FACES(face), level, &locked, nullptr, 0))) {
                    CopyLevel(locked, format, w, w, cursor, bytes, false);
                    cube->UnlockRect(D3DCUBEMAP_FACES(face), level);
                }
                // Outside the lock test on purpose: a failed lock must not shift the data of the
                // levels and faces after it.
                cursor.Skip(bytes, 16);
            }
            // Adds no bytes, only moves to the next face's start: an offset of 1392 becomes 1408.
            cursor.Skip(0, 128);
        }
        s->cubeTexture = cube;
        CountMade(gTexturesMade);
    } else {
        // A block-compressed texture smaller than one block is made 4 x 4 and left empty.
        const bool tiny = IsBlockCompressed(format) && (width < 4 || height < 4);
        // Direct3D 9 wants the top level of a DXT texture in multiples of 4, so a 2 x 8 one is
        // made 4 x 8. Its levels no longer match the data's sizes, which is why CopyLevel is told
        // to clear them.
        const uint32_t w0 = tiny ? std::max<uint32_t>(4, width) : width;
        const uint32_t h0 = tiny ? std::max<uint32_t>(4, height) : height;
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(device->CreateTexture(w0, h0, levels, 0, format, D3DPOOL_MANAGED, &texture)) || texture == nullptr)
            return;
        skipLevels();
        for (uint32_t level = 0; level < levels; ++level) {
            const uint64_t bytes = LevelBytes(format, width, height, level);
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(texture->LockRect(level, &locked, nullptr, 0))) {
                CopyLevel(locked, format, std::max<uint32_t>(1, w0 >> level), std::max<uint32_t>(1, h0 >> level),
                          cursor, bytes, tiny);
                texture->UnlockRect(level);
            }
            cursor.Skip(bytes, 16);
        }
        s->texture = texture;
        CountMade(gTexturesMade);
    }
    // The flag gathers shortfalls over all levels and faces, so one texture gives at most one
    // message.
    if (cursor.cutShort)
        host::DebugOutput("eDeferredCommands: a texture's data ends before its last level; the rest stays empty\n");
    // Must follow the last copy, as the levels are read straight from this memory. Without a
    // freeData function the pointer is only cleared.
    if (r->freeSource != 0 && s->data != nullptr) {
        if (s->freeData != nullptr)
            s->freeData(s->data);
        s->data = nullptr;
    }
}

struct CreateVBRecord {
    CommandRecord head;
    int32_t* outKey;
    int32_t* outOffset;
    uint32_t stride;
    uint32_t size;
    const void* data;
    std::atomic<int32_t>* pending;
};

// Asks for a block, publishes key and offset, queues the upload and counts down last. With no hook
// or a stride of 0 no block is requested and both outputs become -1.
void ExecuteCreateVB(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const CreateVBRecord*>(record);
    CountExecuted();
    int32_t offset = -1;
    const int32_t key = gBlockHooks.allocateVertexBlock != nullptr && r->stride != 0
                            ? gBlockHooks.allocateVertexBlock(r->stride, r->size, &offset)
                            : -1;
    // Drops whatever the allocator may have written to the offset, so a failed block reads -1 in
    // both outputs.
    if (key == -1)
        offset = -1;
    if (r->outKey != nullptr)
        *r->outKey = key;
    if (r->outOffset != nullptr)
        *r->outOffset = offset;
    if (key != -1 && r->data != nullptr && gBlockHooks.queueUpload != nullptr)
        gBlockHooks.queueUpload(key, offset, r->data, r->size);
    // Reached on failure too, so a caller waiting for the counter to fall is not left waiting; it
    // must check the key to learn whether the block exists.
    CountDown(r->pending);
}

struct CreateIBRecord {
    CommandRecord head;
    int32_t* outKey;
    int32_t* outOffset;
    uint32_t size;
    const void* data;
    std::atomic<int32_t>* pending;
};

void ExecuteCreateIB(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const CreateIBRecord*>(record);
    CountExecuted();
    int32_t offset = -1;
    // Valid index keys have bit 31 set and are therefore negative. Failure must be tested as ==
    // -1, here and at release, never as < 0.
    const int32_t key =
        gBlockHooks.allocateIndexBlock != nullptr ? gBlockHooks.allocateIndexBlock(r->size, &offset) : -1;
    if (key == -1)
        offset = -1;
    if (r->outKey != nullptr)
        *r->outKey = key;
    if (r->outOffset != nullptr)
        *r->outOffset = offset;
    if (key != -1 && r->data != nullptr && gBlockHooks.queueUpload != nullptr)
        gBlockHooks.queueUpload(key, offset, r->data, r->size);
    CountDown(r->pending);
}

struct CreateRawIBRecord {
    CommandRecord head;
    IDirect3DIndexBuffer9** out;
    uint32_t pool;
    uint32_t usage;
    uint32_t length;
    const void* data;
    std::atomic<int32_t>* pending;
};

void ExecuteCreateRawIB(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const CreateRawIBRecord*>(record);
    CountExecuted();
    // The counter is handed on with the other arguments and must not be counted down here as well.
    eCreateRawIndexBufferNow(gD3DDevice, r->out, r->pool, r->usage, r->length, r->data, r->pending);
}

// `out` is untyped so both texture kinds can share the record. `kind` picks the type it is cast
// back to, so it must match the pointer the creator stored.
struct CreateDDSRecord {
    CommandRecord head;
    void* out;
    uint32_t size;
    const void* data;
    uint32_t kind; // 0 volume, 1 cube
};

void ExecuteCreateDDS(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const CreateDDSRecord*>(record);
    CountExecuted();
    if (gD3DDevice == nullptr || r->out == nullptr)
        return;
    if (r->kind == 0) {
        if (SUCCEEDED(D3DXCreateVolumeTextureFromFileInMemory(gD3DDevice, r->data, r->size,
                                                              static_cast<IDirect3DVolumeTexture9**>(r->out))))
            CountMade(gVolumeTexturesMade);
    } else if (r->kind == 1) {
        if (SUCCEEDED(D3DXCreateCubeTextureFromFileInMemory(gD3DDevice, r->data, r->size,
                                                            static_cast<IDirect3DCubeTexture9**>(r->out))))
            CountMade(gCubeTexturesMade);
    }
}

struct BlockRecord {
    CommandRecord head;
    int32_t key;
    int32_t offset;
};

// A key of -1 is ignored, so a block whose creation failed can be released without a test by the
// caller.
void ExecuteReleaseVB(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const BlockRecord*>(record);
    CountExecuted();
    if (r->key == -1)
        return;
    if (gBlockHooks.releaseVertexBlock != nullptr)
        gBlockHooks.releaseVertexBlock(r->key, r->offset);
}

void ExecuteReleaseIB(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const BlockRecord*>(record);
    CountExecuted();
    if (r->key != -1 && gBlockHooks.pushIndexRelease != nullptr)
        gBlockHooks.pushIndexRelease(r->key, r->offset);
}

// The pointer passes through void*, so the executor must cast it back to the very type the creator
// stored, such as IUnknown for the cleanup command.
struct PointerRecord {
    CommandRecord head;
    void* pointer;
};

void ExecuteReleaseRawIB(CommandRecord* record)
{
    CountExecuted();
    if (auto* buffer = static_cast<IDirect3DIndexBuffer9*>(reinterpret_cast<PointerRecord*>(record)->pointer))
        buffer->Release();
}

void ExecuteCleanup(CommandRecord* record)
{
    CountExecuted();
    if (auto* resource = static_cast<IUnknown*>(reinterpret_cast<PointerRecord*>(record)->pointer))
        resource->Release();
}

// `out` is filled only when the record runs, so it must stay valid until then. Only level 0 is
// locked, and a failed lock is not reported.
struct TextureLockRecord {
    CommandRecord head;
    IDirect3DTexture9* texture;
    D3DLOCKED_RECT* out;
};

void ExecuteTextureLock(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const TextureLockRecord*>(record);
    CountExecuted();
    if (r->texture != nullptr && r->out != nullptr)
        r->texture->LockRect(0, r->out, nullptr, 0);
}

void ExecuteTextureUnlock(CommandRecord* record)
{
    CountExecuted();
    if (auto* texture = static_cast<IDirect3DTexture9*>(reinterpret_cast<PointerRecord*>(record)->pointer))
        texture->UnlockRect(0);
}

struct CreateQueryRecord {
    CommandRecord head;
    IDirect3DQuery9** out;
    uint32_t type;
};

void ExecuteCreateQuery(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const CreateQueryRecord*>(record);
    CountExecuted();
    if (gD3DDevice != nullptr && r->out != nullptr)
        gD3DDevice->CreateQuery(D3DQUERYTYPE(r->type), r->out);
}

struct CallFunctionRecord {
    CommandRecord head;
    void (*function)();
};

void ExecuteCallFunction(CommandRecord* record)
{
    CountExecuted();
    if (auto function = reinterpret_cast<CallFunctionRecord*>(record)->function)
        function();
}

struct ReadyRecord {
    CommandRecord head;
    uint8_t flag;
};

// The release store pairs with the acquire load in eIsRenderEngineReady: a thread that sees the
// flag also sees what the render thread wrote before it.
void ExecuteSetReady(CommandRecord* record)
{
    CountExecuted();
    gRenderEngineReady.store(reinterpret_cast<ReadyRecord*>(record)->flag, std::memory_order_release);
}

struct ShadowMeshRecord {
    CommandRecord head;
    void* mesh;
    void (*build)(void* mesh, const uint8_t* parameters);
    uint8_t parameters[60];
};

void ExecuteShadowMesh(CommandRecord* record)
{
    auto* r = reinterpret_cast<ShadowMeshRecord*>(record);
    CountExecuted();
    if (r->build != nullptr)
        r->build(r->mesh, r->parameters);
}

// Zeroing means a field the creator does not set reads as 0 or null. It writes raw bytes, so a
// record type may hold only plain data, with no virtual functions or owning members.
template <class Rec>
Rec MakeRecord()
{
    Rec r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    return r;
}

} // namespace

// Replaces the whole set, so a hook left null in the argument also clears the one installed
// before. The executors read the set without a lock.
void eSetBufferBlockHooks(const eBufferBlockHooks& hooks)
{
    gBlockHooks = hooks;
}

uint32_t eDeferredCommandCount()
{
    return gCount;
}

// Takes ownership: the command is destroyed by the drain or the clear. Linking in front of the
// sentinel puts it last, which keeps the commands in the order they were made.
void eQueueDeferredCommand(IDeferredCommand* command)
{
    if (command == nullptr)
        return;
    auto* node = static_cast<DeferredNode*>(gFastMem.Alloc(sizeof(DeferredNode), "DeferredNode"));
    node->command = command;
    node->next = &gHead;
    node->previous = gHead.previous;
    gHead.previous->next = node;
    gHead.previous = node;
    ++gCount;
    ++gQueuedTotal;
}

// Reads the head of the list afresh on each pass, so a command queued by one that runs at once is
// reached in the same drain.
void eDrainDeferredCommands()
{
    CommandQueue* queue = &eGetResourceQueue();
    while (gHead.next != &gHead) {
        DeferredNode* node = gHead.next;
        // A command the queue cannot take now stays first on the list, the rest behind it.
        if (!node->command->Execute(queue))
            break;
        // Done only after Execute has succeeded. The record lives inside the command, so the queue
        // must not rely on that memory from here on.
        node->command->Destroy();
        Unlink(node);
    }
    // Also reached when the loop stopped early: what was appended is complete, and the rest waits
    // for the next drain.
    queue->SetComplete(true);
}

// No executor runs, so outputs keep their current values, pending counters are not counted down
// and texture data marked for freeing is not freed.
void eClearDeferredCommands()
{
    while (gHead.next != &gHead) {
        DeferredNode* node = gHead.next;
        node->command->Destroy();
        Unlink(node);
    }
}

// The counters are loaded one by one while the render thread may be running, so they need not
// belong to the same moment. Call it on the thread that owns the list, since gQueuedTotal is not
// atomic.
eDeferredStats eGetDeferredStats()
{
    eDeferredStats s;
    s.queued = gQueuedTotal;
    s.executed = gExecutedTotal.load(std::memory_order_relaxed);
    s.texturesMade = gTexturesMade.load(std::memory_order_relaxed);
    s.volumeTexturesMade = gVolumeTexturesMade.load(std::memory_order_relaxed);
    s.cubeTexturesMade = gCubeTexturesMade.load(std::memory_order_relaxed);
    return s;
}

bool eIsRenderEngineReady()
{
    return gRenderEngineReady.load(std::memory_order_acquire) != 0;
}

void eResetRenderEngineReady()
{
    gRenderEngineReady.store(0, std::memory_order_release);
}

// ---- creators ----

void eCreateTexture(eTextureSource* source, uint32_t mipCount, bool freeSource)
{
    // Only the source's address is recorded. Its fields are read when the command runs, so changes
    // made before then take effect.
    auto r = MakeRecord<CreateTextureRecord>();
    r.source = source;
    r.mipCount = mipCount;
    r.freeSource = freeSource ? 1 : 0;
    Queue<CreateTextureRecord, ExecuteCreateTexture>(r);
}

void eCreateVertexBlock(int32_t* outKey, int32_t* outOffset, uint32_t stride, uint32_t byteSize, const void* data,
                        std::atomic<int32_t>* pending)
{
    // The outputs must be set before RunOrQueue: on the render thread the executor has written the
    // final values by the time that returns, and a later -1 would wipe them out.
    if (outKey != nullptr)
        *outKey = -1;
    if (outOffset != nullptr)
        *outOffset = -1;
    auto r = MakeRecord<CreateVBRecord>();
    r.outKey = outKey;
    r.outOffset = outOffset;
    r.stride = stride;
    r.size = byteSize;
    r.data = data;
    // The counter is not raised here; the caller does so before the call, or the executor's
    // countdown takes it below its starting value.
    r.pending = pending;
    RunOrQueue<CreateVBRecord, ExecuteCreateVB>(r);
}

void eCreateIndexBlock(int32_t* outKey, int32_t* outOffset, uint32_t byteSize, const void* data,
                       std::atomic<int32_t>* pending)
{
    if (outKey != nullptr)
        *outKey = -1;
    if (outOffset != nullptr)
        *outOffset = -1;
    auto r = MakeRecord<CreateIBRecord>();
    r.outKey = outKey;
    r.outOffset = outOffset;
    r.size = byteSize;
    r.data = data;
    r.pending = pending;
    RunOrQueue<CreateIBRecord, ExecuteCreateIB>(r);
}

void eCreateRawIndexBuffer(IDirect3DIndexBuffer9** out, D3DPOOL pool, uint32_t usage, uint32_t length,
                           const void* data, std::atomic<int32_t>* pending)
{
    // Unlike the block creators, this leaves `*out` untouched until the executor runs, so a caller
    // that tests it should clear it first.
    auto r = MakeRecord<CreateRawIBRecord>();
    r.out = out;
    r.pool = pool;
    r.usage = usage;
    r.length = length;
    r.data = data;
    r.pending = pending;
    RunOrQueue<CreateRawIBRecord, ExecuteCreateRawIB>(r);
}

void eCreateVolumeTextureFromDDS(IDirect3DVolumeTexture9** out, const void* data, uint32_t size)
{
    auto r = MakeRecord<CreateDDSRecord>();
    r.out = out;
    r.size = size;
    r.data = data;
    r.kind = 0;
    Queue<CreateDDSRecord, ExecuteCreateDDS>(r);
}

void eCreateCubeTextureFromDDS(IDirect3DCubeTexture9** out, const void* data, uint32_t size)
{
    auto r = MakeRecord<CreateDDSRecord>();
    r.out = out;
    r.size = size;
    r.data = data;
    r.kind = 1;
    Queue<CreateDDSRecord, ExecuteCreateDDS>(r);
}

void eReleaseVertexBlock(int32_t key, int32_t offset)
{
    auto r = MakeRecord<BlockRecord>();
    r.key = key;
    r.offset = offset;
    RunOrQueue<BlockRecord, ExecuteReleaseVB>(r);
}

void eReleaseIndexBlock(int32_t key, int32_t offset)
{
    auto r = MakeRecord<BlockRecord>();
    r.key = key;
    r.offset = offset;
    RunOrQueue<BlockRecord, ExecuteReleaseIB>(r);
}

void eReleaseRawIndexBuffer(IDirect3DIndexBuffer9* buffer)
{
    auto r = MakeRecord<PointerRecord>();
    r.pointer = buffer;
    RunOrQueue<PointerRecord, ExecuteReleaseRawIB>(r);
}

// Gives up one reference, so the caller must not use the pointer afterwards unless it holds
// another. Going through IUnknown serves any Direct3D resource.
void eReleaseResource(IUnknown* resource)
{
    if (resource == nullptr)
        return;
    auto r = MakeRecord<PointerRecord>();
    r.pointer = resource;
    RunOrQueue<PointerRecord, ExecuteCleanup>(r);
}

// Goes through the list even on the render thread, so `out` is not filled on return. Queue the
// unlock after the lock, as the list keeps that order.
void eLockTexture(IDirect3DTexture9* texture, D3DLOCKED_RECT* out)
{
    auto r = MakeRecord<TextureLockRecord>();
    r.texture = texture;
    r.out = out;
    Queue<TextureLockRecord, ExecuteTextureLock>(r);
}

void eUnlockTexture(IDirect3DTexture9* texture)
{
    auto r = MakeRecord<PointerRecord>();
    r.pointer = texture;
    Queue<PointerRecord, ExecuteTextureUnlock>(r);
}

void eCreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** out)
{
    auto r = MakeRecord<CreateQueryRecord>();
    r.out = out;
    r.type = type;
    RunOrQueue<CreateQueryRecord, ExecuteCreateQuery>(r);
}

void eCallOnRenderThread(void (*function)())
{
    auto r = MakeRecord<CallFunctionRecord>();
    r.function = function;
    RunOrQueue<CallFunctionRecord, ExecuteCallFunction>(r);
}

// Queued on every thread, so the flag changes only after the commands queued before it have been
// handed over.
void eSetRenderEngineReady(uint8_t flag)
{
    auto r = MakeRecord<ReadyRecord>();
    r.flag = flag;
    Queue<ReadyRecord, ExecuteSetReady>(r);
}

void eQueueShadowMeshBuild(void* mesh, const void* parameters60, void (*build)(void* mesh, const uint8_t* parameters))
{
    auto r = MakeRecord<ShadowMeshRecord>();
    r.mesh = mesh;
    r.build = build;
    // The pointer must give at least 60 readable bytes; with null the build gets 60 zero bytes.
    // The mesh is kept by address only and must live until the build has run.
    if (parameters60 != nullptr)
        std::memcpy(r.parameters, parameters60, sizeof r.parameters);
    Queue<ShadowMeshRecord, ExecuteShadowMesh>(r);
}
