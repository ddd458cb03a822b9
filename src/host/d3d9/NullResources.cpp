// The null device's resources: surfaces, the three texture kinds, vertex and index buffers and
// queries. Every operation checks its arguments and the object's state and reports what is wrong
// to the device's validation record.
#include <algorithm>
#include <cstring>

#include "host/d3d9/NullObjects.h"

namespace host::d3d9::null {

// Supplies the noun for validation messages. The switch has no default, so a compiler with that
// warning enabled can point out an enumerator without a case.
const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Surface: return "surface";
    case Kind::Texture: return "texture";
    case Kind::CubeTexture: return "cube texture";
    case Kind::VolumeTexture: return "volume texture";
    case Kind::VertexBuffer: return "vertex buffer";
    case Kind::IndexBuffer: return "index buffer";
    case Kind::VertexShader: return "vertex shader";
    case Kind::PixelShader: return "pixel shader";
    case Kind::Declaration: return "vertex declaration";
    case Kind::Query: return "query";
    }
    // Reached only when the value matches none of the enumerators.
    return "object";
}

// Works out the sizes and allocates nothing; the bytes come with the first call of Data(). The
// format is not stored, so code that locks the level must be given the same format again to find
// its offsets.
Level MakeLevel(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth) {
    Level level;
    level.width = width;
    level.height = height;
    level.depth = depth;
    level.rowPitch = SurfacePitch(format, width);
    level.slicePitch = uint32_t(SurfaceBytes(format, width, height));
    // Widened before the multiplication, so a deep volume does not overflow 32 bits. With a depth
    // of 4, bytes is four times slicePitch; 2D levels use a depth of 1.
    level.bytes = uint64_t(level.slicePitch) * depth;
    return level;
}

// Adds up what is allocated, not what the levels would need: a texture that was never locked
// counts as 0 bytes.
uint64_t Image::ImageBytes() const {
    uint64_t total = 0;
    for (const Level& level : levels) total += level.data.size();
    return total;
}

// Keeps the entries themselves and their sizes, since level surfaces still point at them. Only the
// bytes go.
void Image::Drop() {
    for (Level& level : levels) {
        level.data.clear();
        level.data.shrink_to_fit();
        // The pointer given out by a lock is dead once the bytes are gone, so the lock ends here
        // too and Locked() no longer reports it.
        level.locked = false;
    }
}

bool Image::Locked() const {
    for (const Level& level : levels)
        if (level.locked) return true;
    return false;
}

namespace {

// Surfaces do not accept D3DLOCK_NOOVERWRITE, which is the one difference from the buffer flags
// below.
constexpr DWORD kSurfaceLockFlags = D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_DISCARD | D3DLOCK_DONOTWAIT;
constexpr DWORD kBufferLockFlags =
    D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE | D3DLOCK_DONOTWAIT;

// Whether the memory of a texture or surface of this pool and usage may be locked at all.
bool PoolAllowsLock(D3DPOOL pool, DWORD usage) {
    // Comes first so that it holds in every pool: even a dynamic render target is refused here.
    if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return false;
    // In the default pool only dynamic resources can be locked. The other pools have no such
    // condition.
    if (pool == D3DPOOL_DEFAULT) return (usage & D3DUSAGE_DYNAMIC) != 0;
    return true;
}

// Locks a rectangle of a 2D level (of a texture, a cube face or a surface).
HRESULT LockLevelRect(Device* device, Object* object, const char* call, Level& level, D3DFORMAT format,
                      DWORD usage, bool lockable, const RECT* rect, DWORD flags, D3DLOCKED_RECT* out) {
    // Asked before anything else because a released object has no memory. For a level surface this
    // looks at the texture's state. Each refusal on the way down returns before the level or the
    // output record is touched, so a failed lock changes neither.
    if (object->IsReleased()) return device->Invalid("%s on a released %s", call, KindName(object->kind));
    if (!out) return device->Invalid("%s without an output record", call);
    if (!lockable) return device->Invalid("%s: this %s cannot be locked (pool %u, usage 0x%X)", call,
                                         KindName(object->kind), unsigned(object->pool), unsigned(usage));
    if (level.locked) return device->Invalid("%s: the level is already locked", call);
    // Any bit outside the mask is refused, not ignored. The two tests on flags stand before
    // Data(), so a refused lock does not allocate.
    if (flags & ~kSurfaceLockFlags) return device->Invalid("%s: lock flags 0x%X are not allowed here", call, unsigned(flags));
    if ((flags & D3DLOCK_DISCARD) && !(usage & D3DUSAGE_DYNAMIC))
        return device->Invalid("%s: D3DLOCK_DISCARD needs a dynamic resource", call);
    // Without a rectangle the whole level is locked, and the offset below comes out as 0.
    uint32_t left = 0, top = 0, right = level.width, bottom = level.height;
    if (rect) {
        // RECT holds signed numbers. Left and top are tested for negatives first, and right and
        // bottom must be greater than those, so the casts to unsigned cannot turn a negative value
        // into a huge one. Empty rectangles are refused as well.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            uint32_t(rect->right) > level.width || uint32_t(rect->bottom) > level.height)
            return device->Invalid("%s: rectangle (%d,%d)-(%d,%d) is outside the %ux%u level", call, rect->left,
                                   rect->top, rect->right, rect->bottom, level.width, level.height);
        left = uint32_t(rect->left);
        top = uint32_t(rect->top);
        right = uint32_t(rect->right);
        bottom = uint32_t(rect->bottom);
    }
    uint64_t offset = 0;
    if (IsBlockCompressed(format)) {
        // Right and bottom may also end at the edge of the level, because its last block can be
        // cut off there. In a level 10 texels wide, 8..10 is accepted and 4..6 is not.
        bool aligned = left % 4 == 0 && top % 4 == 0 && (right % 4 == 0 || right == level.width) &&
                       (bottom % 4 == 0 || bottom == level.height);
        if (!aligned) return device->Invalid("%s: a block-compressed lock must cover whole 4x4 blocks", call);
        // Counts in blocks: left 8 and top 4 lie one row of blocks down and two blocks across, so
        // the offset is rowPitch + 2 * BlockBytes.
        offset = uint64_t(top / 4) * level.rowPitch + uint64_t(left / 4) * BlockBytes(format);
    } else {
        offset = uint64_t(top) * level.rowPitch + uint64_t(left) * FormatBytesPerTexel(format);
    }
    // May allocate, and has to come before the fill and before the pointer is worked out.
    uint8_t* bits = level.Data();
    // Overwrites the whole level, not just the rectangle, so data kept from before a discard
    // cannot be mistaken for valid contents.
    if (flags & D3DLOCK_DISCARD) std::memset(bits, 0xCD, level.data.size());
    // Counts every lock that may write, whether or not any byte changes. Level surfaces share the
    // Level, so a lock through the surface raises the number the texture shows.
    if (!(flags & D3DLOCK_READONLY)) ++level.version;
    level.locked = true;
    // Points at the first texel or block of the rectangle, while the pitch remains that of the
    // full level: the caller steps over the texels beside the rectangle.
    out->pBits = bits + offset;
    out->Pitch = int32_t(level.rowPitch);
    device->CountLock(level.bytes);
    return D3D_OK;
}

// Only clears the flag. The version was raised when the lock was taken, so nothing has to be
// recorded here.
HRESULT UnlockLevel(Device* device, Object* object, const char* call, Level& level) {
    if (object->IsReleased()) return device->Invalid("%s on a released %s", call, KindName(object->kind));
    if (!level.locked) return device->Invalid("%s: the level is not locked", call);
    level.locked = false;
    return D3D_OK;
}

// Shared by textures and cube textures. It does not test the level, so callers check the range
// first. For a cube the index falls into face 0.
void FillSurfaceDesc(const Image& image, D3DPOOL pool, UINT level, D3DSURFACE_DESC* desc) {
    desc->Format = image.format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = image.usage;
    desc->Pool = pool;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = image.levels[level].width;
    desc->Height = image.levels[level].height;
}

// The surface of a texture's level (made on first request), counted through the texture.
HRESULT LevelSurface(Device* device, Object* owner, Image& image, UINT face, UINT level, const char* call,
                     IDirect3DSurface9** out) {
    if (owner->IsReleased()) return device->Invalid("%s on a released %s", call, KindName(owner->kind));
    if (!out) return device->Invalid("%s without an output pointer", call);
    *out = nullptr;
    // The output was set to null just above, so a request out of range leaves the caller with null
    // and not an old pointer. A negative face number arrives here as a large unsigned one and is
    // refused by the same test.
    if (face >= image.faces || level >= image.levelCount)
        return device->Invalid("%s: face %u level %u past the %u faces and %u levels", call, face, level,
                               image.faces, image.levelCount);
    size_t index = size_t(face) * image.levelCount + level;
    // Sized once, to the length of levels, so one index serves both vectors.
    if (image.surfaces.empty()) image.surfaces.resize(image.levels.size());
    // A later request for the same face and level gets the same surface object again.
    if (!image.surfaces[index]) {
        auto surface = std::make_unique<Surface>();
        surface->device = device;
        surface->kind = Kind::Surface;
        surface->pool = owner->pool;
        surface->container = owner;
        // Replaces the default of 1. A level surface holds no count of its own; its references are
        // kept on the texture.
        surface->refs = 0;
        // The remainder gives the level back: entry 7 with 3 levels per face is level 1. That
        // reads the sizes from face 0, and the next two lines put in those of the entry that was
        // asked for.
        FillSurfaceDesc(image, owner->pool, index % image.levelCount, &surface->desc);
        surface->desc.Width = image.levels[index].width;
        surface->desc.Height = image.levels[index].height;
        // The same rule as for locking through the texture, so both ways accept or refuse alike.
        surface->lockable = PoolAllowsLock(owner->pool, image.usage);
        // Shares the texture's Level and copies nothing: bytes, lock flag and version are the same
        // whichever way they are reached.
        surface->level = &image.levels[index];
        image.surfaces[index] = std::move(surface);
    }
    // Taken for each request, not just when the surface is made, so the texture's count includes
    // every level surface pointer handed out. CountedObject leads to the same count.
    owner->refs.fetch_add(1);
    *out = image.surfaces[index].get();
    return D3D_OK;
}

} // namespace

// ---- surfaces ----

HRESULT Surface::GetDesc(D3DSURFACE_DESC* out) {
    std::lock_guard guard(device->Lock());
    // Uses IsReleased() and not the flag, so a level surface of a released texture is caught as
    // well.
    if (IsReleased()) return device->Invalid("GetDesc on a released surface");
    if (!out) return device->Invalid("GetDesc without an output record");
    *out = desc;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    std::lock_guard guard(device->Lock());
    device->CheckThread("IDirect3DSurface9::LockRect");
    // Whether the lock is allowed comes from lockable alone. The usage passed on serves the
    // discard test and the message text, and leaving out the two target bits does not affect the
    // D3DUSAGE_DYNAMIC bit which that test reads.
    return LockLevelRect(device, this, "IDirect3DSurface9::LockRect", *level, desc.Format, desc.Usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL), lockable, rect,
                         flags, locked);
}

HRESULT Surface::UnlockRect() {
    std::lock_guard guard(device->Lock());
    return UnlockLevel(device, this, "IDirect3DSurface9::UnlockRect", *level);
}

// ---- textures ----

DWORD Texture::GetLevelCount() {
    std::lock_guard guard(device->Lock());
    if (released) {
        // This call returns a count and has no error code to give back, so the mistake goes into
        // the validation record and the caller sees 0 levels.
        device->Invalid("GetLevelCount on a released texture");
        return 0;
    }
    return image.levelCount;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    std::lock_guard guard(device->Lock());
    if (released) return device->Invalid("GetLevelDesc on a released texture");
    // A missing record and a bad level share one message: "level 0 of 5" means that the pointer
    // was null, since the level itself is in range.
    if (!desc || level >= image.levelCount)
        return device->Invalid("IDirect3DTexture9::GetLevelDesc: level %u of %u", level, image.levelCount);
    FillSurfaceDesc(image, pool, level, desc);
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    std::lock_guard guard(device->Lock());
    return LevelSurface(device, this, image, 0, level, "IDirect3DTexture9::GetSurfaceLevel", surface);
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    std::lock_guard guard(device->Lock());
    device->CheckThread("IDirect3DTexture9::LockRect");
    // The level is only blamed while the texture is alive, so a released texture is reported as
    // released even when the level is wrong too.
    if (level >= image.levelCount && !released)
        return device->Invalid("IDirect3DTexture9::LockRect: level %u of %u", level, image.levelCount);
    if (released) return device->Invalid("IDirect3DTexture9::LockRect on a released texture");
    return LockLevelRect(device, this, "IDirect3DTexture9::LockRect", image.levels[level], image.format,
                         image.usage, PoolAllowsLock(pool, image.usage), rect, flags, locked);
}

HRESULT Texture::UnlockRect(UINT level) {
    std::lock_guard guard(device->Lock());
    if (released) return device->Invalid("IDirect3DTexture9::UnlockRect on a released texture");
    if (level >= image.levelCount)
        return device->Invalid("IDirect3DTexture9::UnlockRect: level %u of %u", level, image.levelCount);
    return UnlockLevel(device, this, "IDirect3DTexture9::UnlockRect", image.levels[level]);
}

DWORD CubeTexture::GetLevelCount() {
    std::lock_guard guard(device->Lock());
    if (released) {
        device->Invalid("GetLevelCount on a released cube texture");
        return 0;
    }
    return image.levelCount;
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    std::lock_guard guard(device->Lock());
    if (released) return device->Invalid("GetLevelDesc on a released cube texture");
    if (!desc || level >= image.levelCount)
        return device->Invalid("IDirect3DCubeTexture9::GetLevelDesc: level %u of %u", level, image.levelCount);
    // One description serves all six faces, because the entry read here belongs to face 0.
    FillSurfaceDesc(image, pool, level, desc);
    return D3D_OK;
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
    std::lock_guard guard(device->Lock());
    return LevelSurface(device, this, image, face, level, "IDirect3DCubeTexture9::GetCubeMapSurface", surface);
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags) {
    std::lock_guard guard(device->Lock());
    device->CheckThread("IDirect3DCubeTexture9::LockRect");
    if (released) return device->Invalid("IDirect3DCubeTexture9::LockRect on a released cube texture");
    // The cast turns a negative face into a large number, so one comparison covers both ends. The
    // test must come before the index is formed, since a bad face would point past the end of
    // levels.
    if (uint32_t(face) >= 6 || level >= image.levelCount)
        return device->Invalid("IDirect3DCubeTexture9::LockRect: face %u level %u of %u", unsigned(face), level,
                               image.levelCount);
    // Picks the entry with the face-major index and leaves the remaining checks to the shared
    // code. From there on a face is treated like any 2D level.
    return LockLevelRect(device, this, "IDirect3DCubeTexture9::LockRect",
                         image.levels[size_t(face) * image.levelCount + level], image.format, image.usage,
                         PoolAllowsLock(pool, image.usage), rect, flags, locked);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    std::lock_guard guard(device->Lock());
    if (released) return device->Invalid("IDirect3DCubeTexture9::UnlockRect on a released cube texture");
    if (uint32_t(face) >= 6 || level >= image.levelCount)
        return device->Invalid("IDirect3DCubeTexture9::UnlockRect: face %u level %u of %u", unsigned(face), level,
                               image.levelCount);
    return UnlockLevel(device, this, "IDirect3DCubeTexture9::UnlockRect",
                       image.levels[size_t(face) * image.levelCount + level]);
}

DWORD VolumeTexture::GetLevelCount() {
    std::lock_guard guard(device->Lock());
    if (released) {
        device->Invalid("GetLevelCount on a released volume texture");
        return 0;
    }
    return image.levelCount;
}

HRESULT VolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) {
    std::lock_guard guard(device->Lock());
    if (released) return device->Invalid("GetLevelDesc on a released volume texture");
    if (!desc || level >= image.levelCount)
        return device->Invalid("IDirect3DVolumeTexture9::GetLevelDesc: level %u of %u", level, image.levelCount);
    desc->Format = image.format;
    desc->Type = D3DRTYPE_VOLUME;
    desc->Usage = image.usage;
    desc->Pool = pool;
    desc->Width = image.levels[level].width;
    desc->Height = image.levels[level].height;
    desc->Depth = image.levels[level].depth;
    return D3D_OK;
}

// Follows the steps of LockLevelRect with a third dimension: the checks come first, then the
// offset, and the level is changed only when nothing can be refused any more. Without a box the
// offset stays 0 and the whole level is handed out.
HRESULT VolumeTexture::LockBox(UINT levelIndex, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
    std::lock_guard guard(device->Lock());
    const char* call = "IDirect3DVolumeTexture9::LockBox";
    device->CheckThread(call);
    if (released) return device->Invalid("%s on a released volume texture", call);
    if (levelIndex >= image.levelCount) return device->Invalid("%s: level %u of %u", call, levelIndex, image.levelCount);
    if (!locked) return device->Invalid("%s without an output record", call);
    if (!PoolAllowsLock(pool, image.usage)) return device->Invalid("%s: this volume texture cannot be locked", call);
    Level& level = image.levels[levelIndex];
    if (level.locked) return device->Invalid("%s: the level is already locked", call);
    if (flags & ~kSurfaceLockFlags) return device->Invalid("%s: lock flags 0x%X are not allowed here", call, unsigned(flags));
    if ((flags & D3DLOCK_DISCARD) && !(image.usage & D3DUSAGE_DYNAMIC))
        return device->Invalid("%s: D3DLOCK_DISCARD needs a dynamic resource", call);
    uint64_t offset = 0;
    if (box) {
        // The box has unsigned members, so no test for negative values is needed as there is with
        // a RECT. Empty and reversed boxes are refused here.
        if (box->Left >= box->Right || box->Top >= box->Bottom || box->Front >= box->Back || box->Right > level.width ||
            box->Bottom > level.height || box->Back > level.depth)
            return device->Invalid("%s: box outside the %ux%ux%u level", call, level.width, level.height, level.depth);
        if (IsBlockCompressed(image.format)) {
            if (box->Left % 4 || box->Top % 4) return device->Invalid("%s: a block-compressed box must start on a block", call);
            // Front 1, top 4 and left 8 give slicePitch + rowPitch + 2 * BlockBytes. Depth is not
            // divided by 4, because the blocks are flat and each slice has its own.
            offset = uint64_t(box->Front) * level.slicePitch + uint64_t(box->Top / 4) * level.rowPitch +
                     uint64_t(box->Left / 4) * BlockBytes(image.format);
        } else {
            offset = uint64_t(box->Front) * level.slicePitch + uint64_t(box->Top) * level.rowPitch +
                     uint64_t(box->Left) * FormatBytesPerTexel(image.format);
        }
    }
    uint8_t* bits = level.Data();
    if (!(flags & D3DLOCK_READONLY)) ++level.version;
    level.locked = true;
    locked->pBits = bits + offset;
    locked->RowPitch = int32_t(level.rowPitch);
    locked->SlicePitch = int32_t(level.slicePitch);
    device->CountLock(level.bytes);
    return D3D_OK;
}

HRESULT VolumeTexture::UnlockBox(UINT level) {
    std::lock_guard guard(device->Lock());
    if (released) return device->Invalid("IDirect3DVolumeTexture9::UnlockBox on a released volume texture");
    if (level >= image.levelCount)
        return device->Invalid("IDirect3DVolumeTexture9::UnlockBox: level %u of %u", level, image.levelCount);
    return UnlockLevel(device, this, "IDirect3DVolumeTexture9::UnlockBox", image.levels[level]);
}

// ---- buffers ----

namespace {

// Does the work for both buffer kinds; the caller must already hold the device's lock. The
// released flag is read directly here, as a buffer has no container.
HRESULT LockBuffer(Device* device, Object* object, const char* call, BufferStore& store, UINT offset, UINT size,
                   void** data, DWORD flags) {
    device->CheckThread(call);
    if (object->released) return device->Invalid("%s on a released %s", call, KindName(object->kind));
    if (!data) return device->Invalid("%s without an output pointer", call);
    *data = nullptr;
    // The output pointer was set to null just above, so a lock refused from here on leaves the
    // caller with null and not with an address from an earlier lock.
    if (store.locked) return device->Invalid("%s: the %s is already locked", call, KindName(object->kind));
    if (flags & ~kBufferLockFlags) return device->Invalid("%s: lock flags 0x%X are not allowed", call, unsigned(flags));
    // D3DLOCK_NOOVERWRITE is checked here and has no further effect: the range is marked as
    // written like that of a plain lock.
    if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !(store.usage & D3DUSAGE_DYNAMIC))
        return device->Invalid("%s: D3DLOCK_DISCARD and D3DLOCK_NOOVERWRITE need a dynamic buffer", call);
    if ((flags & D3DLOCK_DISCARD) && (flags & (D3DLOCK_NOOVERWRITE | D3DLOCK_READONLY)))
        return device->Invalid("%s: D3DLOCK_DISCARD cannot be combined with 0x%X", call, unsigned(flags));
    // Needed before the subtraction below, which would wrap round if the offset were larger than
    // the length. An offset equal to the length passes.
    if (offset > store.length) return device->Invalid("%s: offset %u past the %u-byte buffer", call, offset, store.length);
    // A size of 0 means everything from the offset on: in a 100-byte buffer, offset 40 and size 0
    // lock 60 bytes.
    uint64_t bytes = size == 0 ? uint64_t(store.length - offset) : uint64_t(size);
    // Added in 64 bits, because offset 16 with size 0xFFFFFFFF would wrap to 15 in 32 bits and
    // pass.
    if (uint64_t(offset) + bytes > store.length)
        return device->Invalid("%s: bytes %u..%llu past the %u-byte buffer", call, offset,
                               static_cast<unsigned long long>(uint64_t(offset) + bytes), store.length);
    // Fills with zeros only when the bytes are missing or the size is wrong. Otherwise the earlier
    // contents stay.
    if (store.data.size() != store.length) store.data.assign(store.length, 0);
    // A discarded buffer hands back fresh memory: what was in it is gone.
    if (flags & D3DLOCK_DISCARD) std::memset(store.data.data(), 0xCD, store.data.size());
    // The fill changed every byte, so the whole buffer counts as written even if the caller locked
    // a small part. Marking only the locked range would leave a drawing side with old bytes
    // elsewhere.
    if (flags & D3DLOCK_DISCARD) {
        store.MarkWritten(0, store.length);
    } else if (!(flags & D3DLOCK_READONLY)) {
        store.MarkWritten(offset, UINT(offset + bytes));
    }
    store.locked = true;
    *data = store.data.data() + offset;
    device->CountLock(bytes);
    return D3D_OK;
}

// The written range was noted when the lock was taken, so it is not needed here. The caller must
// hold the device's lock.
HRESULT UnlockBuffer(Device* device, Object* object, const char* call, BufferStore& store) {
    if (object->released) return device->Invalid("%s on a released %s", call, KindName(object->kind));
    if (!store.locked) return device->Invalid("%s: the %s is not locked", call, KindName(object->kind));
    store.locked = false;
    return D3D_OK;
}

} // namespace

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    std::lock_guard guard(device->Lock());
    return LockBuffer(device, this, "IDirect3DVertexBuffer9::Lock", store, offset, size, data, flags);
}
HRESULT VertexBuffer::Unlock() {
    std::lock_guard guard(device->Lock());
    return UnlockBuffer(device, this, "IDirect3DVertexBuffer9::Unlock", store);
}
HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    std::lock_guard guard(device->Lock());
    // Both mistakes give the same message, so the text alone does not tell which one happened.
    if (released || !desc) return device->Invalid("IDirect3DVertexBuffer9::GetDesc on a released buffer or without a record");
    desc->Format = D3DFORMAT(100);
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = store.usage;
    desc->Pool = pool;
    desc->Size = store.length;
    desc->FVF = fvf;
    return D3D_OK;
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    std::lock_guard guard(device->Lock());
    return LockBuffer(device, this, "IDirect3DIndexBuffer9::Lock", store, offset, size, data, flags);
}
HRESULT IndexBuffer::Unlock() {
    std::lock_guard guard(device->Lock());
    return UnlockBuffer(device, this, "IDirect3DIndexBuffer9::Unlock", store);
}
HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    std::lock_guard guard(device->Lock());
    if (released || !desc) return device->Invalid("IDirect3DIndexBuffer9::GetDesc on a released buffer or without a record");
    desc->Format = format;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = store.usage;
    desc->Pool = pool;
    desc->Size = store.length;
    return D3D_OK;
}

// ---- queries ----

HRESULT Query::Issue(DWORD flags) {
    std::lock_guard guard(device->Lock());
    const char* call = "IDirect3DQuery9::Issue";
    device->CheckThread(call);
    if (released) return device->Invalid("%s on a released query", call);
    // The two flags are compared as whole values, so both together, or neither, are refused.
    if (flags != D3DISSUE_BEGIN && flags != D3DISSUE_END) return device->Invalid("%s: flags 0x%X", call, unsigned(flags));
    if (type == D3DQUERYTYPE_EVENT) {
        if (flags == D3DISSUE_BEGIN) return device->Invalid("%s: an event query has no D3DISSUE_BEGIN", call);
        answer = 1;
    } else if (flags == D3DISSUE_BEGIN) {
        // A second begin without an end is accepted and starts the count afresh.
        state = State::Building;
        primitivesAtBegin = device->PrimitivesDrawn();
        // The drawing side hears of the begin and the end of occlusion queries, but not of event
        // queries.
        if (device->DrawingSide()) device->DrawingSide()->QueryIssued(this, flags);
        return D3D_OK;
    } else {
        if (state != State::Building) return device->Invalid("%s: D3DISSUE_END of an occlusion query that was not begun", call);
        // Passes on the primitives drawn since the begin. This is set even with a drawing side
        // present, because GetData falls back on it when an answer function or a script is in use.
        answer = device->OcclusionAnswer(device->PrimitivesDrawn() - primitivesAtBegin);
        if (device->DrawingSide()) device->DrawingSide()->QueryIssued(this, flags);
    }
    state = State::Issued;
    // Restarts the wait at every issue, for both kinds of query.
    notReadyLeft = device->QueryLatency();
    return D3D_OK;
}

// The order matters: mistakes in the call are reported first, then a lost device, then a script,
// then the latency, and only then is the answer given. A null data pointer is allowed and just
// asks whether the answer is ready, though that call uses up one step of the latency too.
HRESULT Query::GetData(void* data, DWORD size, DWORD flags) {
    std::lock_guard guard(device->Lock());
    const char* call = "IDirect3DQuery9::GetData";
    device->CheckThread(call);
    if (released) return device->Invalid("%s on a released query", call);
    if (flags & ~D3DGETDATA_FLUSH) return device->Invalid("%s: flags 0x%X", call, unsigned(flags));
    if (state == State::Idle) return device->Invalid("%s: the query was never issued", call);
    if (state == State::Building) return device->Invalid("%s: the occlusion query is still begun (no D3DISSUE_END)", call);
    if (data && size < 4) return device->Invalid("%s: %u bytes are too few for the answer", call, unsigned(size));
    // Stands before the countdown, so polling a lost device does not use up the latency. It comes
    // after the checks, so wrong calls are still recorded while the device is lost.
    if (device->Lost()) return D3DERR_DEVICELOST;
    // A script takes over the whole reply, including the result code, so neither the latency nor
    // the drawing side plays a part for occlusion queries.
    if (type == D3DQUERYTYPE_OCCLUSION && device->OcclusionQueryScript()) {
        // Starts from the stored answer, so a script that leaves the value alone returns that. The
        // caller's buffer is written only when the script answers S_OK.
        uint32_t pixels = answer;
        const HRESULT r = device->OcclusionQueryScript()(answer, &pixels);
        if (r == S_OK && data) std::memcpy(data, &pixels, 4);
        return r;
    }
    if (notReadyLeft > 0) {
        --notReadyLeft;
        return S_FALSE;
    }
    // A drawing device answers an occlusion query with the pixels that passed (unless scripted).
    if (type == D3DQUERYTYPE_OCCLUSION && device->DrawingSide() && !device->HasOcclusionAnswer()) {
        uint32_t pixels = 0;
        // The drawing side may not have the count yet. The caller then gets S_FALSE and asks
        // again, while the stored answer stays as it was.
        if (!device->DrawingSide()->QueryPixels(this, &pixels)) return S_FALSE;
        answer = pixels;
    }
    // Uses memcpy because the caller's buffer is an untyped pointer that need not be aligned for a
    // 32-bit value.
    if (data) std::memcpy(data, &answer, 4);
    return S_OK;
}

} // namespace host::d3d9::null
