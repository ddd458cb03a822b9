#pragma once
// The D3DX 9 services the renderer uses: shader profile names of a device, shader constant tables,
// matrix and vector transforms (row vectors, row-major 4x4 matrices), textures made from DDS files
// in memory, filling a volume texture from a function, and saving a surface to memory (JPEG is not
// available here: the save answers E_NOTIMPL and says so).
//
// Shader byte code is this program's own shader blob (ShaderBlob below): a header, the constant
// table and the code words. CreateVertexShader / CreatePixelShader of the null device accept it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/d3d9/D3D9.h"

namespace host::d3d9 {

struct D3DXVECTOR2 {
    float x = 0, y = 0;
};
struct D3DXVECTOR3 {
    float x = 0, y = 0, z = 0;
};
struct D3DXVECTOR4 {
    float x = 0, y = 0, z = 0, w = 0;
};
// m[row][column]; a point p transforms as the row vector p * M.
struct alignas(16) D3DXMATRIX {
    float m[4][4] = {};
};

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
// out = a * b; out may alias a or b.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);
// General inverse; null (out untouched) when m is singular. determinant may be null.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);
// Left-handed look-at: z = normalise(at - eye), x = normalise(up x z), y = z x x.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);
// out = v * m; out may alias v.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m);
// out = (v, 1) * m, all four components, no division by w.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
// (v, 1) * m divided by its w.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);

// ---- shader profiles ----
// The highest profile names the device's capabilities allow: "vs_1_1", "vs_2_0", "vs_2_a",
// "vs_3_0", "vs_4_0" and "ps_1_1" .. "ps_3_0", "ps_2_a", "ps_2_b", "ps_4_0". A device whose script
// names profiles of its own (NullDevice.h) answers those. Null for a null device.
const char* D3DXGetVertexShaderProfile(IDirect3DDevice9* device);
const char* D3DXGetPixelShaderProfile(IDirect3DDevice9* device);

// ---- shader constant tables ----
using D3DXHANDLE = const void*;
enum D3DXREGISTER_SET : uint32_t { D3DXRS_BOOL = 0, D3DXRS_INT4 = 1, D3DXRS_FLOAT4 = 2, D3DXRS_SAMPLER = 3 };
enum D3DXPARAMETER_CLASS : uint32_t {
    D3DXPC_SCALAR = 0,
    D3DXPC_VECTOR = 1,
    D3DXPC_MATRIX_ROWS = 2,
    D3DXPC_MATRIX_COLUMNS = 3,
    D3DXPC_OBJECT = 4,
    D3DXPC_STRUCT = 5,
};
enum D3DXPARAMETER_TYPE : uint32_t {
    D3DXPT_VOID = 0,
    D3DXPT_BOOL = 1,
    D3DXPT_INT = 2,
    D3DXPT_FLOAT = 3,
    D3DXPT_SAMPLER = 10,
    D3DXPT_SAMPLER2D = 12,
    D3DXPT_SAMPLER3D = 13,
    D3DXPT_SAMPLERCUBE = 14,
};
struct D3DXCONSTANTTABLE_DESC {
    const char* Creator = nullptr;
    DWORD Version = 0;
    UINT Constants = 0;
};
struct D3DXCONSTANT_DESC {
    const char* Name = nullptr;
    D3DXREGISTER_SET RegisterSet = D3DXRS_FLOAT4;
    UINT RegisterIndex = 0;
    UINT RegisterCount = 0;
    D3DXPARAMETER_CLASS Class = D3DXPC_VECTOR;
    D3DXPARAMETER_TYPE Type = D3DXPT_FLOAT;
    UINT Rows = 1;
    UINT Columns = 4;
    UINT Elements = 1;
    UINT StructMembers = 0;
    UINT Bytes = 16;
};

class ID3DXConstantTable : public IUnknown {
public:
    virtual HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) = 0;
    // The top-level constant `index` (parent must be null: the table has no structures); null past the end.
    virtual D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) = 0;
    virtual D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name) = 0;
    // *count in: room in desc (at least 1), out: descriptions written (1).
    virtual HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count) = 0;
};

// The constant table of a shader blob. D3DXERR_INVALIDDATA when the blob is not one.
HRESULT D3DXGetShaderConstantTable(const DWORD* function, ID3DXConstantTable** table);

// The shader blob: little-endian words {magic "NRSH", version token (D3DVS_VERSION / D3DPS_VERSION),
// total bytes, constant count, code word count}, then per constant {u8 name length, name bytes,
// u8 register set, u8 class, u8 type, u8 rows, u8 columns, u16 register index, u16 register count,
// u16 elements} and then the code words; total bytes is a multiple of 4.
constexpr uint32_t kShaderBlobMagic = 0x48535248u;  // "NRSH"
struct ShaderConstant {
    std::string name;
    D3DXREGISTER_SET registerSet = D3DXRS_FLOAT4;
    D3DXPARAMETER_CLASS parameterClass = D3DXPC_VECTOR;
    D3DXPARAMETER_TYPE type = D3DXPT_FLOAT;
    uint8_t rows = 1;
    uint8_t columns = 4;
    uint16_t registerIndex = 0;
    uint16_t registerCount = 1;
    uint16_t elements = 1;
};
struct ShaderBlob {
    DWORD version = 0;
    std::vector<ShaderConstant> constants;
    std::vector<uint32_t> code;
};
// Writes the blob as words (ready for CreateVertexShader and D3DXGetShaderConstantTable).
std::vector<DWORD> WriteShaderBlob(const ShaderBlob& blob);
// Reads a blob of `size` bytes; false with a message when it is not a well-formed blob.
bool ReadShaderBlob(const void* data, size_t size, ShaderBlob* out, std::string* error);
// The blob's total size in bytes from its header (0 when the header is not a blob's), so that a
// caller holding only a pointer into a checked buffer can bound it.
size_t ShaderBlobSize(const void* data, size_t available);

// ---- textures from DDS files in memory ----
// Each makes a managed-pool texture of the file's size, format and levels and copies the data in.
// D3DXERR_INVALIDDATA (with a message on the debug output) when the data is not a DDS file of the
// wanted kind or is cut short; other results come from the device's creation.
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture);
HRESULT D3DXCreateVolumeTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                                IDirect3DVolumeTexture9** texture);
HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                              IDirect3DCubeTexture9** texture);
// The message of the last refused DDS file (per thread).
const std::string& D3DXLastTextureError();

// ---- volume-texture fill ----
// Called for each texel with its coordinate (texel centre, 0..1) and the texel size; writes the
// colour (x red, y green, z blue, w alpha, 0..1).
using LPD3DXFILL3D = void (*)(D3DXVECTOR4* out, const D3DXVECTOR3* texCoord, const D3DXVECTOR3* texelSize,
                              void* data);
// Fills every level of an A8R8G8B8 / X8R8G8B8 volume texture (the only formats it accepts).
HRESULT D3DXFillVolumeTexture(IDirect3DVolumeTexture9* texture, LPD3DXFILL3D function, void* data);

// ---- saving a surface ----
class ID3DXBuffer : public IUnknown {
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
enum D3DXIMAGE_FILEFORMAT : uint32_t { D3DXIFF_BMP = 0, D3DXIFF_JPG = 1, D3DXIFF_DDS = 4 };
// The encoder of one file format: 8-bit R, G, B rows (width x 3 bytes each) in, the file's bytes
// out; false when it fails. The program installs the encoders it links (the renderer its JPEG one).
using D3DXImageEncoder = bool (*)(const uint8_t* rgb, UINT width, UINT height, std::vector<uint8_t>* out);
void D3DXSetImageEncoder(D3DXIMAGE_FILEFORMAT format, D3DXImageEncoder encoder);
// Saves the whole surface (X8R8G8B8 or A8R8G8B8; a render target is read back through its device)
// into a new buffer with the format's installed encoder. Without an encoder for the format: E_NOTIMPL
// (reported once); a rectangle or another surface format: D3DERR_INVALIDCALL; *buffer stays null
// on failure.
HRESULT D3DXSaveSurfaceToFileInMemory(ID3DXBuffer** buffer, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                                      const void* palette, const RECT* rect);

} // namespace host::d3d9
