#pragma once
// Sprite lists: camera-facing quads (sparks, light flares, skid marks) written by the game thread
// into one of four system-memory batches (one per frame slot) and drawn with one indexed draw per
// batch from a pooled vertex range and a dedicated index buffer holding the quad pattern
// (4j, 4j+1, 4j+2, 4j, 4j+2, 4j+3 for quad j). Two vertex layouts: 52 bytes (sparks, flares) and
// 24 bytes (skid marks). A slot is filled between two frame kicks: the kick makes the next slot
// current and empties it (eAdvanceSpriteLists), the filler appends quads to the current slot, and
// the render thread draws the slot it was handed with no-overwrite locks, so the driver never
// waits on a range it still reads.
//
// A full slot drops further sprites; a list without its index data (before Init, after Release)
// counts as disabled and draws nothing. Device data asked for off the render thread arrives with
// the next hand-off, written into the list: a list must outlive its requests (the global lists
// are never destroyed).
#include <atomic>
#include <cstdint>
#include <string>

namespace host::d3d9 {
class IDirect3DIndexBuffer9;
class IDirect3DBaseTexture9;
} // namespace host::d3d9
struct eViewSnapshot;
struct eSkidManagerEffect;
struct eTextureInfo;

// The 52-byte vertex as the particle builders fill it: position, packed colour at byte 24,
// texture coordinates at 28 and 32; the other words belong to the builder (flares keep their corner
// offsets, rotation and corner weight there).
struct eSpriteListVertex52 {
    float x, y, z;
    uint32_t word3, word4, word5;
    uint32_t colour;
    float u, v;
    float word9, word10, word11, word12;
};
static_assert(sizeof(eSpriteListVertex52) == 52);

// The 24-byte vertex of the skid-mark lists: position, packed colour, texture coordinates.
struct eSpriteListVertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(eSpriteListVertex24) == 24);

class XSpriteList {
public:
    static constexpr int kSlots = 4;
    static constexpr uint32_t kVertexSize52 = 52;
    static constexpr uint32_t kVertexSize24 = 24;
    static constexpr uint32_t kLockNoOverwrite = 0x1000;
    static constexpr uint32_t kMaxSprites = 16383; // 4n - 1 must fit a 16-bit index

    // How a list is bound for one view before its slot is drawn (the particle effect's "sparks" or
    // "flares" technique, ParticleEffectSchema::BindSparks / BindFlares).
    using BindFunction = void (*)(const eViewSnapshot* view, host::d3d9::IDirect3DBaseTexture9* texture);

    // `vertexSize` 52 or 24 (anything else is taken as 52).
    explicit XSpriteList(uint32_t vertexSize = kVertexSize52);
    ~XSpriteList();
    XSpriteList(const XSpriteList&) = delete;
    XSpriteList& operator=(const XSpriteList&) = delete;

    // Counts 0, capacities 4n vertices / n sprites, per slot a CPU array of 4n vertices, the quad
    // pattern; then the device data (RequestDeviceData) when a buffer manager exists. A list
    // already set up is released first. False (nothing kept) when n is 0 or above kMaxSprites.
    bool Init(uint32_t spriteCapacity);
    // Every slot's vertex block back (key -1), its CPU array freed; the index buffer released and
    // the index data freed. The list then counts as disabled. Safe to call twice.
    void Release();
    void ReleaseDeviceData() { Release(); }
    // The device side alone: per slot a pooled vertex range (deferred vertex block creation, 4n
    // vertices) and the dedicated index buffer (12n bytes, 16-bit, write-only, default pool) from
    // the index data. Nothing while it is already requested, for a disabled list or without a
    // buffer manager.
    void RequestDeviceData();
    // Gives the vertex blocks and the index buffer back and keeps the CPU side (a device reset:
    // the default-pool buffer must go; the game thread's arrays stay valid).
    void ReleaseDeviceBuffers();
    bool DeviceDataRequested() const { return mDeviceRequested; }

    // ---- filling (game thread) ----
    int CurrentSlot() const { return mCurrentSlot; }
    // The slot that was current until the last frame kick: what a filler that runs in the frame's
    // update, before the kick (the spark pool's), wrote for the frame being built.
    int PreviousSlot() const { return (mCurrentSlot + kSlots - 1) & (kSlots - 1); }
    // The next slot becomes current and is emptied.
    void AdvanceSlot();
    // The four vertices (4 x vertex size bytes) of the next sprite of the current slot, or null
    // when the slot is full or the list is disabled.
    uint8_t* AddSprite();
    uint8_t* SlotVertices(int slot) const;
    uint32_t Count(int slot) const;
    // Sets a slot's count directly (clamped to the capacity), for fillers that write the array.
    void SetCount(int slot, uint32_t count);
    // Sprites dropped because a slot was full, since Init.
    uint32_t Dropped() const { return mDropped; }

    // ---- drawing (render thread) ----
    // Draws slot `slot`: lock the slot's range with no-overwrite, copy the CPU vertices, unlock;
    // stream 0 and the index buffer through the caches; one indexed triangle list of 2n primitives
    // ("XSpriteList::Draw(...)"). Nothing for an empty slot, a disabled list or a missing buffer.
    void Draw(int slot);
    // Binds the list's set-up for the view and draws. A list with a skid effect writes the view's
    // view-projection matrix and its texture into the effect's scope, applies pass "P0" of its
    // technique and draws slot `slot`; a list with a bind function calls it with its texture first.
    void DrawInView(const eViewSnapshot* view, int slot);
    void SetBinder(BindFunction bind, host::d3d9::IDirect3DBaseTexture9* texture);
    void SetSkidEffect(eSkidManagerEffect* effect, host::d3d9::IDirect3DBaseTexture9* texture);
    // The skid-mark set-up a skid manager hands its list from the game thread while the render
    // thread may be drawing: the effect and the texture whose device texture the draws bind (once
    // the texture is resident; null: none). Published whole before the next draw reads it.
    void SetSkidManager(eSkidManagerEffect* effect, const eTextureInfo* texture);
    eSkidManagerEffect* SkidEffect() const { return mSkid.load(std::memory_order_acquire); }

    // ---- state ----
    uint32_t VertexSize() const { return mVertexSize; }
    uint32_t SpriteCapacity() const { return mSpriteCapacity; }
    uint32_t VertexCapacity() const { return mVertexCapacity; }
    bool Enabled() const { return mIndexData != nullptr; }
    int32_t VertexKey(int slot) const;
    int32_t VertexOffset(int slot) const;
    const uint16_t* IndexData() const { return mIndexData; }
    host::d3d9::IDirect3DIndexBuffer9* IndexBuffer() const { return mIndexBuffer; }
    // Draws issued by Draw since construction.
    uint32_t DrawCount() const { return mDraws; }
    // What the draws of a 52-byte list put on the screen, as bursts: each draw's sprites are
    // gathered into places (a sprite whose middle lies within kBurstReach of a place's box on
    // every axis joins it; world space for the sparks and flares), and a burst is a run of the
    // places of draws whose frames (the frame kicks that made their slots current) lie at most
    // kBurstGap frames apart and whose boxes come within kBurstReach of each other: so two
    // showers thrown at once at places apart are two bursts. Each burst has its first and last
    // frame, the most sprites one of its draws held there and the box round their vertices. The
    // first kMaxBursts bursts are kept; later places that start a burst are only counted.
    static constexpr uint32_t kBurstGap = 30;
    static constexpr size_t kMaxBursts = 12;
    static constexpr float kBurstReach = 10.0f;
    struct DrawnBurst {
        uint32_t firstFrame = 0, lastFrame = 0;
        uint32_t sprites = 0;
        float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
    };
    const DrawnBurst* Bursts() const { return mBursts; }
    size_t BurstCount() const { return mBurstCount; }
    uint32_t BurstsNotKept() const { return mBurstsNotKept; }

private:
    struct Slot {
        int32_t key = -1;
        int32_t offset = -1;
        uint32_t count = 0;
        uint8_t* vertices = nullptr;
        uint32_t frame = 0; // the frame kick that made it current
    };

    // The skid-mark set-up: view-projection and texture into the effect's scope, pass "P0"
    // applied (with its samplers and the effect's declaration); false when the effect has no pass.
    bool BindSkidSetup(const eViewSnapshot* view);

    uint32_t mVertexSize;
    Slot mSlots[kSlots];
    host::d3d9::IDirect3DIndexBuffer9* mIndexBuffer = nullptr;
    uint32_t mVertexCapacity = 0;
    uint32_t mSpriteCapacity = 0;
    uint16_t* mIndexData = nullptr;
    std::atomic<int32_t> mPending{0};
    int mCurrentSlot = 0;
    bool mDeviceRequested = false;
    uint32_t mDropped = 0;
    uint32_t mDraws = 0;
    uint32_t mFrameKicks = 0;
    DrawnBurst mBursts[kMaxBursts];
    size_t mBurstCount = 0;
    uint32_t mBurstsNotKept = 0;
    // Bursts past the first kMaxBursts that are still open, so that their later draws are not
    // counted as bursts again.
    static constexpr size_t kMaxBurstsNotKeptOpen = 4;
    DrawnBurst mNotKeptOpen[kMaxBurstsNotKeptOpen];
    size_t mNotKeptOpenCount = 0;
    void RecordDrawn(const Slot& slot);

    BindFunction mBind = nullptr;
    std::atomic<eSkidManagerEffect*> mSkid{nullptr};
    std::atomic<const eTextureInfo*> mSkidTexture{nullptr};
    host::d3d9::IDirect3DBaseTexture9* mTexture = nullptr;
};

// The renderer's global lists: the spark list and the light-flare list (52-byte vertices) and the
// lists of the two skid-mark managers (24-byte vertices). Made on first use, not initialised.
XSpriteList& eGetSparkList();
XSpriteList& eGetFlareList();
XSpriteList& eGetSkidList(int manager);
// The capacities the global lists are set up with (the spark pool's 2,000 records; the skid
// meshes' 1,024 entries).
constexpr uint32_t kSparkListSprites = 2000;
constexpr uint32_t kFlareListSprites = 1024;
constexpr uint32_t kSkidListSprites = 1024;
// The frame kick's ring step: every global list advances its slot; a global list not yet set up
// is set up first once the device and the buffer manager exist, and one whose device data went
// with a reset asks for it again.
void eAdvanceSpriteLists();
// The device reset's and the shutdown's release: the spark list's device data, and a given list's.
void eReleaseSparkListDeviceData();
void eReleaseSpriteListDeviceData(XSpriteList* list);
// Installs the frame-kick and shutdown hooks of the global lists and chains the device reset's
// sprite-buffer release and re-creation to the global lists' device data (call after the sprite
// manager's hooks are installed; idempotent).
void eInstallSpriteListHooks();
// Records the draw of the list's slot `slot` (its current slot when not given) for the view into
// the frame (render thread: DrawInView with the view's snapshot and that slot). False for an
// empty slot or when the frame queue refused it.
bool eRecordSpriteListDraw(XSpriteList* list, int viewId, int slot);
bool eRecordSpriteListDraw(XSpriteList* list, int viewId);

// What the global lists did in the run, one line for the run's report.
std::string eDescribeSpriteLists();
