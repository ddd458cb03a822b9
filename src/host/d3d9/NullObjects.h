/*
 * Models Direct3D 9 resources in ordinary heap memory, with reference counts and lock states that
 * can be checked. Register puts a new object into mObjects and gives it a back pointer to its
 * device; AddRef and Release then go through that device. Textures keep their levels in an Image,
 * a Surface uses its own Level or one of a texture's, and the two buffer kinds keep a BufferStore;
 * a lock that may write raises a version number there. A Drawing, if one is set, can read the
 * bound state and those versions through the inline getters of Device. These getters take no lock
 * and test no index, so that is left to their callers.
 */
#pragma once
// Inside the null Direct3D implementation: the device and the objects it makes. Only the null
// implementation's own sources and the drawing sides that draw for it (NullDrawing.h) include this.
#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/d3d9/NullDevice.h"
#include "host/d3d9/NullDrawing.h"

namespace host::d3d9::null {

// Object needs no more than the name. The template bodies that call into Device stand after its
// definition, where the type is complete.
class Device;

// Tells code that holds a bare Object pointer which concrete class is behind it. Object starts out
// as Surface, so whoever makes another kind has to set the field. A new enumerator also needs a
// case in KindName, or messages about it fall back to "object".
enum class Kind : uint8_t {
    Surface,
    Texture,
    CubeTexture,
    VolumeTexture,
    VertexBuffer,
    IndexBuffer,
    VertexShader,
    PixelShader,
    Declaration,
    Query,
};
const char* KindName(Kind kind);

// The bookkeeping of every object: its device, its count, whether it is released (count 0: its
// memory is gone, the object stays until the device ends so that stale pointers are caught).
struct Object {
    // Does not own the device; the ownership runs the other way, through mObjects. It is null
    // until Register or LevelSurface fills it in, and AddRef, Release and the resource methods use
    // it without a null test, so an object must not be handed out before that.
    Device* device = nullptr;
    Kind kind = Kind::Surface;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    // Starts at 1 for the reference that goes to whoever asked for the object. Level surfaces
    // differ: LevelSurface sets theirs to 0 and counts on the texture instead.
    std::atomic<uint32_t> refs{1};
    // A plain bool beside an atomic count: the resource methods read it with the device's lock
    // held, and new code should do the same.
    bool released = false;
    // The device's own back buffer and depth surface: they rest at count 0 without being released.
    bool implicit = false;
    // A level surface of a texture counts through its container.
    Object* container = nullptr;
    // Virtual because mObjects destroys objects of every kind through an Object pointer.
    virtual ~Object() = default;
    // These defaults serve the kinds without lockable memory. Shaders, declarations and queries
    // inherit them, so they report 0 bytes and no lock, even where a shader holds its code.
    virtual void DropMemory() {}
    virtual uint64_t Bytes() const { return 0; }
    virtual bool AnyLocked() const { return false; }
    // Goes one step only, so a container must not have a container of its own. For a level surface
    // the answer is its texture, for anything else the object itself.
    Object* CountedObject() { return container ? container : this; }
    // A level surface takes this state from its texture: when the texture is released, all its
    // level surfaces count as released, whatever their own flag says. Code that may meet a surface
    // should ask here and not read the flag directly.
    bool IsReleased() { return CountedObject()->released; }
};

// Joins a Direct3D interface to the bookkeeping in Object. The two bases lie at different
// addresses inside one instance, so going from an interface pointer to an Object pointer has to
// pass through the concrete class with static_cast; reinterpreting the pointer would read the
// wrong bytes.
template <class Interface>
class Counted : public Interface, public Object {
public:
    ULONG AddRef() override;
    ULONG Release() override;
};

// Adds the pool and device getters for surfaces, textures and buffers. Shaders, declarations and
// queries derive from Counted directly.
template <class Interface>
class Resource : public Counted<Interface> {
public:
    // The this-> is required: the base class depends on the template parameter, so a bare "pool"
    // would not be looked up in it and would not compile.
    D3DPOOL GetPool() override { return this->pool; }
    // Takes no reference on the device, so the caller must not release the result.
    IDirect3DDevice9* GetDeviceNoRef() override;
};

// One level (of one face) of a texture, or a surface's own memory: kept from its first lock.
struct Level {
    // Measured in texels, for block-compressed formats too. There rowPitch spans one row of 4x4
    // blocks, which is why the lock code divides the top coordinate by 4 before multiplying.
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t rowPitch = 0, slicePitch = 0;
    // The full size of the level, not what is allocated: data stays empty until Data() is first
    // called.
    uint64_t bytes = 0;
    std::vector<uint8_t> data;
    // One flag for the whole level, so two separate rectangles of it cannot be locked at the same
    // time.
    bool locked = false;
    // Raised by every lock that may write: a drawing side uploads the level when it changed.
    uint32_t version = 0;
    // Allocates on demand and fills with zeros, so a level that was not written before reads as
    // zeros. After a drop the size no longer matches, and the next call starts again with zeros.
    // The pointer stays good until data is cleared or assigned again.
    uint8_t* Data() {
        if (data.size() != bytes) data.assign(bytes, 0);
        return data.data();
    }
};
Level MakeLevel(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t depth);

// Plays two parts: a surface with memory of its own, or a window onto one level of a texture. What
// differs is where level points and whether container is set; the locking code is the same for
// both.
class Surface final : public Resource<IDirect3DSurface9> {
public:
    D3DSURFACE_DESC desc;
    // Settled when the surface is made. LockRect relies on it and does not look at the pool again.
    bool lockable = true;
    Level own;
    // By default this points into the same object, so a Surface must stay at one address; it is
    // kept behind a unique_ptr and not moved. In a level surface it points into the texture's
    // levels vector, which must not be resized while the surface exists.
    Level* level = &own;  // a texture level's memory for a level surface
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* out) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    // Frees own memory only, since a texture level's bytes belong to the texture and go with
    // Image::Drop. Clearing a vector keeps its capacity, hence the request to shrink as well.
    void DropMemory() override { own.data.clear(); own.data.shrink_to_fit(); }
    // Stays 0 for a level surface. Its bytes are reported by the texture, so a sum over both does
    // not count them twice.
    uint64_t Bytes() const override { return own.data.size(); }
    // Looks through the pointer, so a lock taken on the texture's level shows up on its surface,
    // and the other way round.
    bool AnyLocked() const override { return level->locked; }
};

// What the three texture kinds share: format, usage, levels (face-major) and level surfaces.
struct Image {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD usage = 0;
    // Counts the levels of one face, so the levels vector must hold faces * levelCount entries.
    uint32_t levelCount = 1;
    uint32_t faces = 1;
    // The entry for a face and level is face * levelCount + level: with 3 levels per face, face 2
    // level 1 is entry 7. Level surfaces keep pointers to these entries, so the vector must keep
    // its size once the first surface exists.
    std::vector<Level> levels;
    // Empty until the first request, then as long as levels, with null where no surface was asked
    // for. The image owns them; they do not pass through Register and so do not appear in
    // mObjects.
    std::vector<std::unique_ptr<Surface>> surfaces;  // made on first request, one per level and face
    uint64_t ImageBytes() const;
    void Drop();
    bool Locked() const;
};

class Texture final : public Resource<IDirect3DTexture9> {
public:
    // The case with one face: the level number is directly the index into levels, and
    // GetSurfaceLevel asks for face 0.
    Image image;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    void DropMemory() override { image.Drop(); }
    uint64_t Bytes() const override { return image.ImageBytes(); }
    bool AnyLocked() const override { return image.Locked(); }
};

class CubeTexture final : public Resource<IDirect3DCubeTexture9> {
public:
    // Must be set up with six faces and six full chains in levels, because LockRect and UnlockRect
    // test the face against 6 and not against image.faces.
    Image image;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    void DropMemory() override { image.Drop(); }
    uint64_t Bytes() const override { return image.ImageBytes(); }
    bool AnyLocked() const override { return image.Locked(); }
};

class VolumeTexture final : public Resource<IDirect3DVolumeTexture9> {
public:
    // Uses the levels of an Image but not its surfaces. The slices of a level lie one after
    // another in its data, slicePitch bytes apart.
    Image image;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;
    void DropMemory() override { image.Drop(); }
    uint64_t Bytes() const override { return image.ImageBytes(); }
    bool AnyLocked() const override { return image.Locked(); }
};

// Vertex and index buffers: bytes kept from creation.
struct BufferStore {
    // Fixed size of the buffer. Lock tests its bounds against this and not against data.size(),
    // which falls to 0 when the memory is dropped.
    UINT length = 0;
    DWORD usage = 0;
    std::vector<uint8_t> data;
    bool locked = false;
    // Bytes written since a drawing side last uploaded them (begin == end: none), and a count
    // raised by every lock that may write.
    UINT dirtyBegin = 0, dirtyEnd = 0;
    uint32_t version = 0;
    // Keeps one range that covers all pending writes, not a list. With 0..64 pending, a write of
    // 128..192 gives 0..192, so the untouched gap is included. The end is exclusive, and equal
    // ends mean that nothing is pending, in which case the new range replaces the old one instead
    // of being joined to it.
    void MarkWritten(UINT begin, UINT end) {
        if (dirtyBegin == dirtyEnd) {
            dirtyBegin = begin;
            dirtyEnd = end;
        } else {
            dirtyBegin = std::min(dirtyBegin, begin);
            dirtyEnd = std::max(dirtyEnd, end);
        }
        // Raised for an empty range as well, so a changed version alone does not prove that there
        // are bytes to upload.
        ++version;
    }
};

class VertexBuffer final : public Resource<IDirect3DVertexBuffer9> {
public:
    BufferStore store;
    DWORD fvf = 0;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    void DropMemory() override { store.data.clear(); store.data.shrink_to_fit(); }
    uint64_t Bytes() const override { return store.data.size(); }
    bool AnyLocked() const override { return store.locked; }
};

class IndexBuffer final : public Resource<IDirect3DIndexBuffer9> {
public:
    BufferStore store;
    // Reported by GetDesc. Lock works in bytes and does not look at it, so offsets and sizes are
    // not multiplied by the index size.
    D3DFORMAT format = D3DFMT_INDEX16;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    void DropMemory() override { store.data.clear(); store.data.shrink_to_fit(); }
    uint64_t Bytes() const override { return store.data.size(); }
    bool AnyLocked() const override { return store.locked; }
};

class VertexShader final : public Counted<IDirect3DVertexShader9> {
public:
    std::vector<uint8_t> code;
};
class PixelShader final : public Counted<IDirect3DPixelShader9> {
public:
    std::vector<uint8_t> code;
};
class Declaration final : public Counted<IDirect3DVertexDeclaration9> {
public:
    // With the end marker gone, loops must go by elements.size() and not look for a terminating
    // element.
    std::vector<D3DVERTEXELEMENT9> elements;  // without the end marker
    // Bytes each stream's elements reach (0 for a stream the declaration does not use).
    uint32_t streamEnd[16] = {};
};

// An occlusion query moves from Idle to Building to Issued, while an event query goes straight to
// Issued, having no begin. Reading the answer does not change the state, so GetData can be called
// again, and a query can be issued again afterwards.
class Query final : public Counted<IDirect3DQuery9> {
public:
    D3DQUERYTYPE type = D3DQUERYTYPE_EVENT;
    enum class State : uint8_t { Idle, Building, Issued } state = State::Idle;
    // The device's running primitive count when the query was begun. The end subtracts it: 100 at
    // the begin and 130 at the end leave 30 primitives for the query.
    uint64_t primitivesAtBegin = 0;
    // 1 for an event query. For an occlusion query it is worked out at the end of the query, and
    // GetData may later replace it with the pixel count from the drawing side.
    uint32_t answer = 0;
    // Copied from the device's latency when the query is issued, so a later change of latency does
    // not touch queries already under way. With 2, two calls to GetData answer S_FALSE and the
    // third goes on to the answer.
    uint32_t notReadyLeft = 0;
    D3DQUERYTYPE GetType() override { return type; }
    // Both kinds of answer are one 32-bit value; GetData refuses a smaller buffer and copies just
    // 4 bytes into a larger one.
    DWORD GetDataSize() override { return 4; }
    HRESULT Issue(DWORD flags) override;
    HRESULT GetData(void* data, DWORD size, DWORD flags) override;
};

// Holds a bare pointer: copying a binding takes no reference on the buffer. A null buffer means
// that nothing is bound to the stream.
struct StreamBinding {
    VertexBuffer* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
    UINT frequency = 1;
};

// The device itself.
class Device final : public IDirect3DDevice9, public NullDeviceControl {
public:
    Device(const NullAdapter& adapter, UINT adapterIndex, D3DDEVTYPE type, DWORD behaviour,
           const D3DPRESENT_PARAMETERS& presentation, const NullScript& script,
           std::shared_ptr<std::atomic<IDirect3DDevice9*>> lastDeviceSlot);
    ~Device() override;

    // Checks the presentation parameters against the adapter; "" when they are acceptable.
    static std::string CheckPresentation(const NullAdapter& adapter, const D3DPRESENT_PARAMETERS& p);

    // ---- IUnknown ----
    ULONG AddRef() override;
    ULONG Release() override;

    // ---- IDirect3DDevice9 ----
    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD rectCount, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT count) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT count) override;
    HRESULT SetVertexShaderConstantB(UINT startRegister, const BOOL* data, UINT count) override;
    HRESULT SetPixelShaderConstantB(UINT startRegister, const BOOL* data, UINT count) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetStreamSourceFreq(UINT stream, UINT setting) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, UINT stride) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD quality, BOOL lockable, IDirect3DSurface9** surface) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD quality, BOOL discard, IDirect3DSurface9** surface) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface) override;
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;
    void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override;

    // ---- NullDeviceControl ----
    void LoseDevice(uint32_t lostTests) override;
    bool IsLost() const override;
    void LoseDeviceAtPresent(uint32_t presents, uint32_t lostTests) override;
    void ScriptResetResults(std::vector<HRESULT> results) override;
    void SetCreateFilter(std::function<HRESULT(const NullCreateRequest&)> filter) override;
    void SetQueryLatency(uint32_t answersNotReady) override;
    void SetOcclusionAnswer(std::function<uint32_t(uint64_t primitives)> answer) override;
    void SetOcclusionQueryScript(NullQueryData script) override;
    void SetAcceptInstancingSwitch(bool accept) override;
    NullDeviceStats Stats() const override;
    void ResetStats() override;
    uint64_t ValidationErrors() const override;
    std::string LastValidationMessage() const override;
    size_t LiveResources(D3DRESOURCETYPE type) const override;
    size_t LiveResources() const override;
    size_t LiveDefaultPoolResources() const override;
    uint64_t ResidentBytes() const override;
    DWORD CurrentRenderState(uint32_t state) const override;
    IDirect3DBaseTexture9* BoundTexture(DWORD sampler) const override;
    IDirect3DVertexBuffer9* BoundStream(UINT stream, UINT* offset, UINT* stride) const override;
    IDirect3DIndexBuffer9* BoundIndices() const override;
    IDirect3DSurface9* BoundRenderTarget(DWORD index) const override;
    D3DVIEWPORT9 CurrentViewport() const override;
    D3DPRESENT_PARAMETERS Presentation() const override;
    D3DGAMMARAMP CurrentGammaRamp() const override;
    bool InScene() const override;
    DWORD BehaviourFlags() const override;
    UINT Adapter() const override;
    D3DDEVTYPE DeviceType() const override;
    const float* VertexConstants(UINT reg) const override;
    const float* PixelConstants(UINT reg) const override;
    std::string VertexProfile() const override;
    std::string PixelProfile() const override;

    // ---- for the objects ----
    // Records a validation error (formatted) and answers D3DERR_INVALIDCALL.
    HRESULT Invalid(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Recursive, so a thread that already holds it can call another method that takes it. The
    // resource methods keep it for their whole length, including their calls into the drawing
    // side.
    std::recursive_mutex& Lock() { return mLock; }
    void CheckThread(const char* call);
    ULONG AddRefObject(Object* object);
    ULONG ReleaseObject(Object* object);
    // Surfaces and textures pass the size of the whole level even for a small rectangle, while
    // buffers pass only the locked range. The totals therefore do not measure bytes written.
    void CountLock(uint64_t bytes);
    // Must not go down while an occlusion query is being built: the query subtracts an earlier
    // reading, and the unsigned difference would wrap round.
    uint64_t PrimitivesDrawn() const { return mPrimitivesTotal; }
    uint32_t QueryLatency() const { return mQueryLatency; }
    uint32_t OcclusionAnswer(uint64_t primitives) const;
    // When this is true, GetData keeps the answer worked out at the end of the query and does not
    // ask the drawing side for pixels.
    bool HasOcclusionAnswer() const { return bool(mOcclusionAnswer); }
    const NullQueryData& OcclusionQueryScript() const { return mQueryScript; }
    bool Lost() const { return mLost; }

    // ---- for a drawing side: the state a draw, clear or present uses ----
    Drawing* DrawingSide() const { return mDrawing.get(); }
    // Takes the drawing side (owned from now on); the device draws through it after every check.
    void SetDrawing(std::unique_ptr<Drawing> drawing) { mDrawing = std::move(drawing); }
    // Indexed directly by the state's number, up to and including kMaxRenderState.
    const DWORD* RenderStates() const { return mRenderStates; }
    // The slot must be below kSamplerSlots. The result points to 14 values indexed by the sampler
    // state's number.
    const DWORD* SamplerStates(int slot) const { return mSamplerStates[slot]; }
    // Null when the slot is empty. Look at kind before casting, since it may be any of the three
    // texture classes.
    Object* TextureObject(int slot) const { return mTextureObjects[slot]; }
    const StreamBinding& Stream(UINT stream) const { return mStreams[stream]; }
    IndexBuffer* Indices() const { return mIndices; }
    VertexShader* CurrentVertexShader() const { return mVertexShader; }
    PixelShader* CurrentPixelShader() const { return mPixelShader; }
    Declaration* CurrentDeclaration() const { return mDeclaration; }
    DWORD CurrentFvf() const { return mFvf; }
    Surface* RenderTarget(int index) const { return mRenderTargets[index]; }
    Surface* DepthStencil() const { return mDepthStencil; }
    Surface* BackBuffer() const { return mBackBuffer; }
    const D3DVIEWPORT9& Viewport() const { return mViewport; }
    const RECT& Scissor() const { return mScissor; }
    // Points into a vector, so the address holds only while that vector keeps its storage.
    const float* VsConstants() const { return mVsConstants.data(); }
    const float* PsConstants() const { return mPsConstants.data(); }
    const BOOL* VsBools() const { return mVsBool; }
    const BOOL* PsBools() const { return mPsBool; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return mPresent; }
    const D3DGAMMARAMP& Gamma() const { return mGamma; }
    const float* ClipPlane(int index) const { return mClipPlanes[index]; }

private:
    template <class T>
    T* Register(std::unique_ptr<T> object);
    HRESULT Filter(const NullCreateRequest& request);
    void MakeImplicitSurfaces();
    void ResetState();
    void Unbind(Object* object);
    // Check what a draw needs (D3D_OK when it may go ahead): the scene, the primitive count, a vertex
    // layout and targets; then that every stream the layout uses holds the vertices
    // vertexStart .. vertexStart + vertexCount - 1 (or, for instance streams, `instances` rows).
    HRESULT CheckDrawCommon(const char* call, D3DPRIMITIVETYPE type, UINT primitiveCount);
    HRESULT CheckStreams(const char* call, uint64_t vertexStart, uint64_t vertexCount, uint64_t instances);
    void CountDraw(UINT primitiveCount, uint64_t instances);
    uint32_t StreamEnd(UINT stream) const;
    // Render target 0 present, and the depth surface at least as large and equally multisampled.
    bool CheckTargets(const char* call);
    void MaybeDelete();
    // Drops an object's memory, and what the drawing side keeps for it.
    void Drop(Object* object);
    Surface* AsSurface(IDirect3DSurface9* surface, const char* call, HRESULT* hr);

    // Mutable so that const getters can take it too.
    mutable std::recursive_mutex mLock;
    std::atomic<uint32_t> mRefs{1};
    NullAdapter mAdapter;
    UINT mAdapterIndex = 0;
    D3DDEVTYPE mType = D3DDEVTYPE_HAL;
    DWORD mBehaviour = 0;
    D3DPRESENT_PARAMETERS mPresent;
    std::thread::id mOwner;
    bool mCheckThreads = false;
    std::shared_ptr<std::atomic<IDirect3DDevice9*>> mLastDeviceSlot;

    // Owns the registered objects. The bindings further down are bare pointers that keep nothing
    // alive, so an object has to be unbound before its entry here is destroyed.
    std::vector<std::unique_ptr<Object>> mObjects;
    std::vector<std::unique_ptr<Object>> mRetiredImplicit;
    Surface* mBackBuffer = nullptr;
    Surface* mAutoDepth = nullptr;

    // Script.
    bool mLost = false;
    uint32_t mLostTestsLeft = 0;
    uint32_t mPresentsBeforeLoss = 0;  // 0: no planned loss
    uint32_t mPlannedLostTests = 0;
    std::deque<HRESULT> mResetResults;
    std::function<HRESULT(const NullCreateRequest&)> mCreateFilter;
    uint32_t mQueryLatency = 0;
    std::function<uint32_t(uint64_t)> mOcclusionAnswer;
    NullQueryData mQueryScript;
    bool mAcceptInstancing = false;
    std::vector<D3DQUERYTYPE> mQueryTypes;

    // State.
    bool mInScene = false;
    // The extra entry makes kMaxRenderState itself a valid index.
    DWORD mRenderStates[kMaxRenderState + 1] = {};
    DWORD mSamplerStates[kSamplerSlots][14] = {};
    IDirect3DBaseTexture9* mTextures[kSamplerSlots] = {};
    // Uses the same slot numbers as mTextures, so both entries of a slot have to change together.
    // This one gives access to kind and the released state, which the interface pointer does not
    // offer.
    Object* mTextureObjects[kSamplerSlots] = {};
    StreamBinding mStreams[16];
    IndexBuffer* mIndices = nullptr;
    VertexShader* mVertexShader = nullptr;
    PixelShader* mPixelShader = nullptr;
    Declaration* mDeclaration = nullptr;
    DWORD mFvf = 0;
    Surface* mRenderTargets[4] = {};
    Surface* mDepthStencil = nullptr;
    D3DVIEWPORT9 mViewport;
    RECT mScissor;
    std::vector<float> mVsConstants;
    std::vector<float> mPsConstants;
    BOOL mVsBool[16] = {};
    BOOL mPsBool[16] = {};
    D3DGAMMARAMP mGamma;
    float mClipPlanes[6][4] = {};
    // Lost because the drawing side's window cannot be seen (hidden or minimised).
    bool mWindowLost = false;

    // Declared after mObjects, and members are destroyed in reverse order, so the drawing side
    // goes first while the objects it may refer to still exist. Moving it above mObjects would
    // turn that round.
    std::unique_ptr<Drawing> mDrawing;

    NullDeviceStats mStats;
    // Separate from mStats, so clearing that record does not disturb a query that is waiting to
    // subtract its starting count.
    uint64_t mPrimitivesTotal = 0;
    uint64_t mErrors = 0;
    std::string mLastError;
};

// Takes the new object into the device's keeping and counts its creation.
template <class T>
T* Device::Register(std::unique_ptr<T> object) {
    // Sets the back pointer and nothing else. Kind, pool and the sizes are up to the code that
    // made the object.
    object->device = this;
    // Read before the move, which leaves the unique_ptr empty.
    T* raw = object.get();
    mObjects.push_back(std::move(object));
    ++mStats.resourcesCreated;
    return raw;
}

template <class Interface>
ULONG Counted<Interface>::AddRef() {
    return device->AddRefObject(this);
}
template <class Interface>
ULONG Counted<Interface>::Release() {
    // Has to stay the last step, because the count may reach 0 inside this call and nothing of the
    // object should be used after it.
    return device->ReleaseObject(this);
}
template <class Interface>
IDirect3DDevice9* Resource<Interface>::GetDeviceNoRef() {
    return this->device;
}

// Format and size rules the device's checks share.
inline uint32_t FullChain(uint32_t a, uint32_t b = 1, uint32_t c = 1) {
    uint32_t largest = std::max({a, b, c});
    uint32_t levels = 1;
    // Halves the largest side until it is 1 and counts the steps. A size of 256 by 64 gives 9
    // levels (256 down to 1), and odd sizes round down: 5, 2, 1 gives 3. If all sides are 0 the
    // answer is still 1.
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

inline bool IsColourFormat(D3DFORMAT format) {
    // Index formats are excluded by name, because a positive texel size would otherwise let them
    // through. Block-compressed formats are asked for separately and pass whatever texel size is
    // reported for them.
    return !IsDepthFormat(format) && format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32 &&
           (FormatBytesPerTexel(format) > 0 || IsBlockCompressed(format));
}

inline bool IsBackBufferFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 || format == D3DFMT_A2R10G10B10;
}

inline bool IsSupportedMultiSample(D3DMULTISAMPLE_TYPE type) {
    // Other sample counts are refused even though Direct3D has names for them; 3 samples, for
    // instance, fails here.
    return type == D3DMULTISAMPLE_NONE || type == D3DMULTISAMPLE_2_SAMPLES || type == D3DMULTISAMPLE_4_SAMPLES ||
           type == D3DMULTISAMPLE_8_SAMPLES;
}

constexpr DWORD kTextureUsages = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
constexpr DWORD kBufferUsages =
    D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS | D3DUSAGE_DYNAMIC;

// The validation record of the process (every device and the D3DX services report here too).
void RecordGlobalError(const std::string& message);
// The profile names the capabilities allow.
std::string ProfileFromCaps(const D3DCAPS9& caps, bool vertex);

} // namespace host::d3d9::null
