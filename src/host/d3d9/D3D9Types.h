/*
 * Supplies the Direct3D 9 vocabulary without the Windows headers: fixed-width integers take the
 * place of the platform types, and a window handle is a pointer to host::Window. Many of the types
 * are aliases of the same 32-bit integer, so the compiler does not notice a format passed where a
 * usage is expected. The records have member initializers, so a partly filled one still holds
 * defined values. The helpers connect the numbers to storage: the format functions size surfaces,
 * DefaultRenderState gives starting values for the numbers IsValidRenderState accepts, and
 * SamplerSlot yields an index below kSamplerSlots.
 */
#pragma once
// The plain types, numbers and records of the Direct3D 9 interface the renderer calls: result
// codes, formats, pools, usages, lock flags, render and sampler state numbers, and the records the
// device and the Direct3D object fill (capabilities, modes, presentation parameters, descriptions).
// Only what the renderer names is here; each value is the number the platform gives it.
#include <cstdint>

namespace host {
// HWND only needs a pointer to Window, so a forward declaration is enough; code that uses the
// window's members has to include its definition.
class Window;
}

namespace host::d3d9 {

using HRESULT = int32_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using BOOL = int32_t;
using WORD = uint16_t;
using D3DCOLOR = uint32_t;
using HWND = host::Window*;

// ---- results ----
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT S_OK = 0;
// Positive, so SUCCEEDED is true for it. In Direct3D a query's GetData returns it while the result
// is still pending, so such callers must compare with S_OK exactly.
constexpr HRESULT S_FALSE = 1;
// Failure codes are written unsigned and then cast because their top bit is set: 0x80004005
// becomes a negative int32_t, which is what FAILED tests.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = static_cast<HRESULT>(0x88760818u);
constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866u);
constexpr HRESULT D3DERR_MOREDATA = static_cast<HRESULT>(0x88760867u);
// In Direct3D 9 a lost device cannot be reset yet, while D3DERR_DEVICENOTRESET says that it now
// can. Both are failures, so the caller has to look at the exact code to choose between waiting
// and resetting.
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT D3DERR_INVALIDDEVICE = static_cast<HRESULT>(0x8876086Bu);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x88760827u);
// Negative like a real failure, though in Direct3D it means that the resource is busy, for
// instance after a lock with D3DLOCK_DONOTWAIT; the call can be retried.
constexpr HRESULT D3DERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021Cu);
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// ---- formats ----
using D3DFORMAT = uint32_t;
// The first character lands in the lowest byte, so D, X, T, 1 gives 0x31545844. Each char passes
// through uint8_t because a negative char would otherwise sign-extend and overwrite the higher
// bytes.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}
// A D3DFORMAT variable can hold a number that has no enumerator here. The helpers below answer 0
// or false for it, so a size of 0 has to be checked before it is used to allocate or divide.
enum : D3DFORMAT {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    // Channel names run from the highest bits to the lowest, so on a little-endian machine
    // A8R8G8B8 lies in memory as B, G, R, A.
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_A8 = 28,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A16B16G16R16 = 36,
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D16 = 80,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_R16F = 111,
    D3DFMT_G16R16F = 112,
    D3DFMT_A16B16G16R16F = 113,
    D3DFMT_R32F = 114,
    D3DFMT_G32R32F = 115,
    D3DFMT_A32B32G32R32F = 116,
    D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    // DXT2 and DXT4 have the block layouts of DXT3 and DXT5; they differ in that the colour is
    // premultiplied by alpha.
    D3DFMT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
    // The instancing switch some cards answer to (a format check and a point-size value).
    D3DFMT_INST = MakeFourCC('I', 'N', 'S', 'T'),
};

// Bytes per texel of an uncompressed format, 0 for block-compressed and unknown formats.
uint32_t FormatBytesPerTexel(D3DFORMAT format);
// DXT1 .. DXT5.
bool IsBlockCompressed(D3DFORMAT format);
// Bytes of one 4x4 block: 8 for DXT1, 16 for DXT2..5, 0 otherwise.
uint32_t BlockBytes(D3DFORMAT format);
// True with or without stencil bits; of the formats it accepts, only D24S8 carries stencil.
bool IsDepthFormat(D3DFORMAT format);
// Bytes of one level of the given size (blocks for DXT), 0 for an unknown format.
uint64_t SurfaceBytes(D3DFORMAT format, uint32_t width, uint32_t height);
// Bytes of one row (of blocks for DXT).
uint32_t SurfacePitch(D3DFORMAT format, uint32_t width);

// ---- resources ----
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };
// Goes into the Type field of the description records below, each of which already defaults to its
// own kind.
enum D3DRESOURCETYPE : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};
enum : DWORD {
    D3DUSAGE_RENDERTARGET = 0x1,
    D3DUSAGE_DEPTHSTENCIL = 0x2,
    D3DUSAGE_WRITEONLY = 0x8,
    D3DUSAGE_SOFTWAREPROCESSING = 0x10,
    D3DUSAGE_DONOTCLIP = 0x20,
    D3DUSAGE_POINTS = 0x40,
    D3DUSAGE_DYNAMIC = 0x200,
    D3DUSAGE_AUTOGENMIPMAP = 0x400,
};
// DISCARD gives up the old contents in exchange for memory that can be written at once.
// NOOVERWRITE promises that data already used by earlier draws is left alone; breaking that
// promise can corrupt draws still in progress.
enum : DWORD {
    D3DLOCK_READONLY = 0x10,
    D3DLOCK_NOSYSLOCK = 0x800,
    D3DLOCK_NOOVERWRITE = 0x1000,
    D3DLOCK_DISCARD = 0x2000,
    D3DLOCK_DONOTWAIT = 0x4000,
};
// Faces come in axis pairs: value / 2 is the axis and an odd value is the negative side, so 3 is
// axis 1 (Y), negative.
enum D3DCUBEMAP_FACES : uint32_t {
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};
// From 2 upward the value is the sample count itself. NONMASKABLE is the exception: its 1 is not a
// count, and MultiSampleQuality selects the level.
enum D3DMULTISAMPLE_TYPE : uint32_t {
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
    D3DMULTISAMPLE_2_SAMPLES = 2,
    D3DMULTISAMPLE_4_SAMPLES = 4,
    D3DMULTISAMPLE_8_SAMPLES = 8,
    D3DMULTISAMPLE_16_SAMPLES = 16,
};

// ---- device creation and presentation ----
enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3, D3DDEVTYPE_NULLREF = 4 };
// Direct3D 9 expects exactly one of the three vertex-processing flags; MULTITHREADED may be added
// to it.
enum : DWORD {
    D3DCREATE_MULTITHREADED = 0x4,
    D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    D3DCREATE_MIXED_VERTEXPROCESSING = 0x80,
};
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum : DWORD { D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1, D3DPRESENTFLAG_DEVICECLIP = 0x4 };
enum : UINT {
    D3DPRESENT_INTERVAL_DEFAULT = 0,
    D3DPRESENT_INTERVAL_ONE = 1,
    D3DPRESENT_INTERVAL_TWO = 2,
    D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u,
};
enum D3DBACKBUFFER_TYPE : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };
constexpr DWORD D3DADAPTER_DEFAULT = 0;
constexpr DWORD D3DSGR_NO_CALIBRATION = 0;
constexpr DWORD D3DSGR_CALIBRATE = 1;

// In Direct3D, device creation and reset can write the back-buffer values actually chosen into
// this record, so it must be writable, and a caller that reuses it should expect changed fields.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth = 0;
    UINT BackBufferHeight = 0;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    UINT BackBufferCount = 0;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    DWORD MultiSampleQuality = 0;
    // 0 is none of the named swap effects, so a default-constructed record is not ready until the
    // caller picks one.
    D3DSWAPEFFECT SwapEffect = D3DSWAPEFFECT(0);
    HWND hDeviceWindow = nullptr;
    BOOL Windowed = 0;
    BOOL EnableAutoDepthStencil = 0;
    // Matters only while EnableAutoDepthStencil is nonzero.
    D3DFORMAT AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    DWORD Flags = 0;
    UINT FullScreen_RefreshRateInHz = 0;
    UINT PresentationInterval = 0;
};

struct D3DDISPLAYMODE {
    UINT Width = 0;
    UINT Height = 0;
    UINT RefreshRate = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
};

// The arrays start zero-filled and so read as empty strings; whoever fills them must leave room
// for the terminating zero within 512 or 32 characters.
struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512] = {};
    char Description[512] = {};
    char DeviceName[32] = {};
    uint64_t DriverVersion = 0;
    DWORD VendorId = 0;
    DWORD DeviceId = 0;
    DWORD SubSysId = 0;
    DWORD Revision = 0;
    DWORD WHQLLevel = 0;
};

// Shader-model 2 extensions of the capabilities: they tell the 2_a and 2_b profiles apart.
struct D3DVSHADERCAPS2_0 {
    DWORD Caps = 0;
    int32_t DynamicFlowControlDepth = 0;
    int32_t NumTemps = 0;
    int32_t StaticFlowControlDepth = 0;
};
struct D3DPSHADERCAPS2_0 {
    DWORD Caps = 0;
    int32_t DynamicFlowControlDepth = 0;
    int32_t NumTemps = 0;
    int32_t StaticFlowControlDepth = 0;
    int32_t NumInstructionSlots = 0;
};

// The high word marks the shader kind and the low word holds major and minor, so vertex 3.0 is
// 0xFFFE0300. Versions of one kind can be compared with < and >=, but not vertex against pixel.
// Neither part is masked, so both must fit in a byte.
constexpr DWORD D3DVS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr DWORD D3DPS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFF0000u | (major << 8) | minor; }
// Ignores the high word and so works for both kinds: 0xFFFF0200 gives major 2.
constexpr uint32_t D3DSHADER_VERSION_MAJOR(DWORD version) { return (version >> 8) & 0xFF; }
constexpr uint32_t D3DSHADER_VERSION_MINOR(DWORD version) { return version & 0xFF; }

// Capability bits the renderer tests.
enum : DWORD {
    // These bits belong to different D3DCAPS9 fields: Caps3, PrimitiveMiscCaps and the texture
    // filter fields. Values repeat between them, as 0x20000 is both SEPARATEALPHABLEND and
    // MIPFLINEAR, so a test against the wrong field compiles and gives a wrong answer.
    D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD = 0x20,
    D3DPMISCCAPS_SEPARATEALPHABLEND = 0x20000,
    D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400,
    D3DPTFILTERCAPS_MIPFLINEAR = 0x20000,
    D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000,
};

// Apart from the device type, a fresh record claims no capability at all, so each limit the
// renderer relies on has to be filled in. The fields are a selection of the platform's, so the
// record cannot be copied byte for byte to or from the real D3DCAPS9.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
    UINT AdapterOrdinal = 0;
    DWORD Caps = 0;
    DWORD Caps2 = 0;
    DWORD Caps3 = 0;
    DWORD PresentationIntervals = 0;
    DWORD DevCaps = 0;
    DWORD PrimitiveMiscCaps = 0;
    DWORD RasterCaps = 0;
    DWORD TextureCaps = 0;
    DWORD TextureFilterCaps = 0;
    DWORD CubeTextureFilterCaps = 0;
    DWORD VolumeTextureFilterCaps = 0;
    DWORD MaxTextureWidth = 0;
    DWORD MaxTextureHeight = 0;
    DWORD MaxVolumeExtent = 0;
    DWORD MaxAnisotropy = 0;
    DWORD MaxPrimitiveCount = 0;
    DWORD MaxVertexIndex = 0;
    DWORD MaxStreams = 0;
    DWORD MaxStreamStride = 0;
    // Encoded as D3DVS_VERSION builds it; compare it with that function's result, not with a plain
    // 3.
    DWORD VertexShaderVersion = 0;
    DWORD MaxVertexShaderConst = 0;
    DWORD PixelShaderVersion = 0;
    DWORD NumSimultaneousRTs = 0;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
};

// ---- surfaces, volumes, locks ----
struct RECT {
    // By Windows convention right and bottom are exclusive, so the width is right - left.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct D3DSURFACE_DESC {
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE Type = D3DRTYPE_SURFACE;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    DWORD MultiSampleQuality = 0;
    UINT Width = 0;
    UINT Height = 0;
};
struct D3DVOLUME_DESC {
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE Type = D3DRTYPE_VOLUME;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    UINT Width = 0;
    UINT Height = 0;
    UINT Depth = 0;
};
struct D3DLOCKED_RECT {
    // Bytes from one row to the next, or from one row of blocks for DXT. It may exceed the bytes
    // of the row's texels, so step through rows with it and not with a computed width.
    int32_t Pitch = 0;
    void* pBits = nullptr;
};
struct D3DBOX {
    UINT Left = 0, Top = 0, Right = 0, Bottom = 0, Front = 0, Back = 0;
};
struct D3DLOCKED_BOX {
    int32_t RowPitch = 0;
    // Bytes from one depth slice to the next: row y of slice z starts at pBits + z * SlicePitch +
    // y * RowPitch.
    int32_t SlicePitch = 0;
    void* pBits = nullptr;
};
struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format = D3DFMT_UNKNOWN;  // D3DFMT_VERTEXDATA in the platform: 100
    D3DRESOURCETYPE Type = D3DRTYPE_VERTEXBUFFER;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    UINT Size = 0;
    DWORD FVF = 0;
};
struct D3DINDEXBUFFER_DESC {
    // FormatBytesPerTexel of this value gives the bytes per index, so a Size of 600 holds 300
    // 16-bit indices.
    D3DFORMAT Format = D3DFMT_INDEX16;
    D3DRESOURCETYPE Type = D3DRTYPE_INDEXBUFFER;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    UINT Size = 0;
};

// ---- drawing ----
struct D3DVIEWPORT9 {
    // The depth range starts out complete, but the zero width and height cover no pixels until
    // they are set.
    DWORD X = 0, Y = 0, Width = 0, Height = 0;
    float MinZ = 0.0f, MaxZ = 1.0f;
};
enum : DWORD { D3DCLEAR_TARGET = 0x1, D3DCLEAR_ZBUFFER = 0x2, D3DCLEAR_STENCIL = 0x4 };
enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};
// Vertices a draw of `primitives` primitives of the type reads (0 for an unknown type).
uint64_t VerticesForPrimitives(D3DPRIMITIVETYPE type, uint64_t primitives);

// Stream frequency settings (geometry instancing).
enum : UINT { D3DSTREAMSOURCE_INDEXEDDATA = 1u << 30, D3DSTREAMSOURCE_INSTANCEDATA = 2u << 30 };

// Offset counts bytes from the start of the vertex within its stream. Together with DeclTypeBytes
// it gives the element's end: a FLOAT3 at offset 12 ends at 12 + 12 = 24.
struct D3DVERTEXELEMENT9 {
    WORD Stream = 0;
    WORD Offset = 0;
    uint8_t Type = 0;
    uint8_t Method = 0;
    uint8_t Usage = 0;
    uint8_t UsageIndex = 0;
};
// Element types, and the end marker of an element list ({0xFF, 0, D3DDECLTYPE_UNUSED, ...}).
enum : uint8_t {
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    D3DDECLTYPE_UBYTE4N = 8,
    D3DDECLTYPE_SHORT2N = 9,
    D3DDECLTYPE_SHORT4N = 10,
    D3DDECLTYPE_USHORT2N = 11,
    D3DDECLTYPE_USHORT4N = 12,
    D3DDECLTYPE_UDEC3 = 13,
    D3DDECLTYPE_DEC3N = 14,
    D3DDECLTYPE_FLOAT16_2 = 15,
    D3DDECLTYPE_FLOAT16_4 = 16,
    // Not a data type: it appears in the end marker, and DeclTypeBytes returns 0 for it.
    D3DDECLTYPE_UNUSED = 17,
};
// A usage and its UsageIndex together form the shader semantic, so TEXCOORD with index 2 matches
// TEXCOORD2.
enum : uint8_t {
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};
// Flexible vertex format bits (SetFVF): the position kind, then the elements in memory order.
enum : DWORD {
    // Position kinds are not independent bits: XYZB1 (0x006) contains both XYZ (0x002) and XYZRHW
    // (0x004). Mask with D3DFVF_POSITION_MASK and compare the whole result.
    D3DFVF_XYZ = 0x002,
    D3DFVF_XYZRHW = 0x004,
    D3DFVF_XYZB1 = 0x006,
    D3DFVF_XYZB5 = 0x00E,
    D3DFVF_XYZW = 0x4002,
    D3DFVF_POSITION_MASK = 0x400E,
    D3DFVF_NORMAL = 0x010,
    D3DFVF_PSIZE = 0x020,
    D3DFVF_DIFFUSE = 0x040,
    D3DFVF_SPECULAR = 0x080,
    // The number of texture coordinate sets is a count, not a set of flags: 0x212 holds (0x212 &
    // 0xF00) >> 8 = 2 sets beside a normal and an XYZ position.
    D3DFVF_TEXCOUNT_MASK = 0xF00,
    D3DFVF_TEXCOUNT_SHIFT = 8,
    D3DFVF_LASTBETA_UBYTE4 = 0x1000,
    D3DFVF_LASTBETA_D3DCOLOR = 0x8000,
};
// Texture coordinate set i's size in an FVF: bits 16 + 2i (0: two floats, 1: three, 2: four, 3: one).
constexpr DWORD D3DFVF_TEXCOORDSIZE1(int i) { return 3u << (16 + 2 * i); }
// For set 1 this is 1u << 18, or 0x40000. Sets of two floats need no bits, since their code is 0.
constexpr DWORD D3DFVF_TEXCOORDSIZE3(int i) { return 1u << (16 + 2 * i); }
constexpr DWORD D3DFVF_TEXCOORDSIZE4(int i) { return 2u << (16 + 2 * i); }
// A reader of an element list stops at stream 0xFF, so this has to be the last entry; a list
// without it has no detectable end.
constexpr D3DVERTEXELEMENT9 D3DDECL_END() { return D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}; }
// Bytes of one element of the type, 0 for an unknown type.
uint32_t DeclTypeBytes(uint8_t type);

// ---- states ----
// Render-state numbers the renderer sets (the device accepts every number the platform defines).
enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    // The fog start, end and density are floats passed as their bit patterns, so a DWORD 1 here
    // would not mean 1.0.
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    // The CCW states apply to counter-clockwise faces while TWOSIDEDSTENCILMODE is on; the
    // reference and masks (57..59) are shared by both sides.
    D3DRS_CCW_STENCILFAIL = 186,
    D3DRS_CCW_STENCILZFAIL = 187,
    D3DRS_CCW_STENCILPASS = 188,
    D3DRS_CCW_STENCILFUNC = 189,
    D3DRS_COLORWRITEENABLE1 = 190,
    D3DRS_COLORWRITEENABLE2 = 191,
    D3DRS_COLORWRITEENABLE3 = 192,
    D3DRS_BLENDFACTOR = 193,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    // While this is off, alpha blends with the same factors and operation as colour, and states
    // 207..209 have no effect.
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};
// The highest render-state number, and whether a number names a render state at all.
constexpr uint32_t kMaxRenderState = 209;
// A bound check alone is not enough, since 138 lies below the maximum and names no state. A table
// indexed by the raw number needs kMaxRenderState + 1 = 210 entries.
bool IsValidRenderState(uint32_t state);
// The value a render state holds on a new or reset device.
DWORD DefaultRenderState(uint32_t state);

// Numbers start at 1, so a table indexed directly by them needs 14 entries, the first of them
// unused.
enum D3DSAMPLERSTATETYPE : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};
// Pixel samplers 0..15, then the displacement-map sampler and the four vertex samplers.
constexpr uint32_t kPixelSamplers = 16;
// Has to stay exactly one below D3DVERTEXTEXTURESAMPLER0, because SamplerSlot maps both groups by
// their distance from this number.
constexpr DWORD D3DDMAPSAMPLER = 256;
constexpr DWORD D3DVERTEXTEXTURESAMPLER0 = 257;
// Index 0..20 of a sampler number in the device's tables, or -1 when it names no sampler.
int SamplerSlot(DWORD sampler);
// 16 pixel samplers + 1 displacement-map sampler + 4 vertex samplers. It must stay one above the
// highest index SamplerSlot returns, or tables of this size would be overrun.
constexpr int kSamplerSlots = 21;

enum D3DTEXTUREFILTERTYPE : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

// ---- queries ----
enum D3DQUERYTYPE : uint32_t { D3DQUERYTYPE_EVENT = 8, D3DQUERYTYPE_OCCLUSION = 9 };
// In Direct3D an occlusion query is bracketed by BEGIN and END, while an event query is issued
// with END alone.
enum : DWORD { D3DISSUE_END = 1u << 0, D3DISSUE_BEGIN = 1u << 1 };
// Sends queued commands to the driver while polling; without it a loop waiting for a result may
// wait on work that was never submitted.
enum : DWORD { D3DGETDATA_FLUSH = 1u << 0 };

// ---- gamma ----
struct D3DGAMMARAMP {
    // Each table maps an 8-bit level to a 16-bit output. The zero fill would turn the whole
    // picture black, so a neutral ramp has to be written out, for example i * 257, which takes 255
    // to 65535.
    WORD red[256] = {};
    WORD green[256] = {};
    WORD blue[256] = {};
};

// The platform's SDK version number that Direct3DCreate9 is given.
constexpr UINT D3D_SDK_VERSION = 32;

} // namespace host::d3d9
