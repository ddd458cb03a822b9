// The D3DX services: matrices and vectors, profile names, shader blobs and their constant tables,
// textures from DDS files, the volume fill and the surface save.
#include "host/d3d9/D3DX9.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "host/DebugOutput.h"
#include "host/Fatal.h"
#include "host/d3d9/DdsReader.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/NullObjects.h"

namespace host::d3d9 {

// ---- matrices and vectors ----

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX{};
    // The assignment above already zeroed the matrix, so the diagonal alone still needs writing.
    for (int i = 0; i < 4; ++i) out->m[i][i] = 1.0f;
    return out;
}

// With row vectors, p * (a * b) equals (p * a) * b, so the result applies a first and b second.
// Swapping the arguments changes the transform.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    // The product is built in a local because later elements still read the inputs. Writing
    // straight into out would corrupt the remaining sums when out is a or b.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

// Out may be the same matrix as m: the transposed copy is complete before out is written. Swapping
// in place without the local would overwrite elements that are read later.
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

// Computes the transposed cofactors (the adjugate) and divides them by the determinant. The
// determinant is stored before the singularity test, so a caller that gets null back can still
// read it.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* matrix) {
    // Cofactor expansion in double precision.
    double a[16], inv[16];
    // Flattens to row-major order, so element (row, column) is a[row * 4 + column]; a[6] is row 1,
    // column 2. Because the whole input is copied here, out may be the same matrix as the input.
    for (int i = 0; i < 16; ++i) a[i] = matrix->m[i / 4][i % 4];
    // inv[0], inv[4], inv[8] and inv[12] are the signed cofactors of the input's first row. They
    // land in the first column of inv because the adjugate is transposed.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the input's first row with the four cofactors already computed. For a diagonal
    // matrix 2, 4, 5, 1, inv[0] is 4 * 5 * 1 = 20 and the determinant is 2 * 20 = 40, so element
    // (0,0) of the inverse is 20 / 40 = 0.5.
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (determinant) *determinant = float(det);
    // Catches an infinite or NaN determinant from bad input as well as zero. The test is for
    // exactly zero, with no tolerance, so a nearly singular matrix is still inverted and gives
    // large values.
    if (det == 0.0 || !std::isfinite(det)) return nullptr;
    for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = float(inv[i] / det);
    return out;
}

namespace {

D3DXVECTOR3 Sub(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector comes back as zero instead of being divided by its length, which would give NaN.
// D3DXMatrixLookAtLH relies on this for degenerate input.
D3DXVECTOR3 Normalise(const D3DXVECTOR3& v) {
    float length = std::sqrt(Dot(v, v));
    if (length == 0.0f) return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

} // namespace

// With eye (0,0,-5), at (0,0,0) and up (0,1,0), the axes come out as x (1,0,0), y (0,1,0), z
// (0,0,1) and the last row as (0,0,5,1), so the world origin lands 5 units in front of the eye. If
// eye equals at, or up is parallel to the view direction, the axes that can't be formed become
// zero and the matrix is singular.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    D3DXVECTOR3 z = Normalise(Sub(*at, *eye));
    // The operand order fixes the handedness: up x z points right in a left-handed system, and z x
    // up would mirror the view.
    D3DXVECTOR3 x = Normalise(Cross(*up, z));
    // No normalising is needed: z and x are perpendicular unit vectors, so their cross product
    // already has length 1.
    D3DXVECTOR3 y = Cross(z, x);
    D3DXMATRIX r;
    // The axes go into the columns, not the rows, because points multiply from the left: the dot
    // product of a point with column 0 is then its distance along x.
    r.m[0][0] = x.x, r.m[0][1] = y.x, r.m[0][2] = z.x, r.m[0][3] = 0;
    r.m[1][0] = x.y, r.m[1][1] = y.y, r.m[1][2] = z.y, r.m[1][3] = 0;
    r.m[2][0] = x.z, r.m[2][1] = y.z, r.m[2][2] = z.z, r.m[2][3] = 0;
    // The last row moves the eye to the origin. The offset is measured along the new axes, since
    // it is added after the rotation.
    r.m[3][0] = -Dot(x, *eye), r.m[3][1] = -Dot(y, *eye), r.m[3][2] = -Dot(z, *eye), r.m[3][3] = 1;
    *out = r;
    return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    // The four sums each read all of v, so the result is gathered here before out, which may be v,
    // is overwritten.
    D3DXVECTOR4 r;
    r.x = v->x * m->m[0][0] + v->y * m->m[1][0] + v->z * m->m[2][0] + v->w * m->m[3][0];
    r.y = v->x * m->m[0][1] + v->y * m->m[1][1] + v->z * m->m[2][1] + v->w * m->m[3][1];
    r.z = v->x * m->m[0][2] + v->y * m->m[1][2] + v->z * m->m[2][2] + v->w * m->m[3][2];
    r.w = v->x * m->m[0][3] + v->y * m->m[1][3] + v->z * m->m[2][3] + v->w * m->m[3][3];
    *out = r;
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    // A w of 1 makes the matrix's last row, the translation, count in full.
    D3DXVECTOR4 p{v->x, v->y, v->z, 1.0f};
    return D3DXVec4Transform(out, &p, m);
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    // A w of zero is replaced by 1, so such a point comes back undivided instead of infinite or
    // NaN. Otherwise a transformed (2,4,6) with w 2 gives (1,2,3).
    float w = r.w == 0.0f ? 1.0f : r.w;
    *out = D3DXVECTOR3{r.x / w, r.y / w, r.z / w};
    return out;
}

// ---- profiles ----

namespace {

// These strings own the text behind the pointers the two profile functions return. There is one
// pair per thread, so threads don't overwrite each other's result, and separate vertex and pixel
// strings let a caller hold both names at once.
thread_local std::string tVertexProfile;
thread_local std::string tPixelProfile;

} // namespace

// The returned pointer stays good until the same thread calls this function again or ends; copy
// the text to keep it longer. Null also comes back when the capabilities can't be read or when the
// profile name is empty.
const char* D3DXGetVertexShaderProfile(IDirect3DDevice9* device) {
    if (!device) return nullptr;
    // A device with a null-device control object answers with the profile it holds; for other
    // devices the name is worked out from the reported capabilities.
    if (NullDeviceControl* control = NullControl(device)) {
        tVertexProfile = control->VertexProfile();
    } else {
        D3DCAPS9 caps;
        if (FAILED(device->GetDeviceCaps(&caps))) return nullptr;
        tVertexProfile = null::ProfileFromCaps(caps, true);
    }
    return tVertexProfile.empty() ? nullptr : tVertexProfile.c_str();
}

// Works like the vertex version but keeps its result in tPixelProfile, so calling one doesn't
// disturb the pointer returned by the other.
const char* D3DXGetPixelShaderProfile(IDirect3DDevice9* device) {
    if (!device) return nullptr;
    if (NullDeviceControl* control = NullControl(device)) {
        tPixelProfile = control->PixelProfile();
    } else {
        D3DCAPS9 caps;
        if (FAILED(device->GetDeviceCaps(&caps))) return nullptr;
        tPixelProfile = null::ProfileFromCaps(caps, false);
    }
    return tPixelProfile.empty() ? nullptr : tPixelProfile.c_str();
}

// ---- shader blobs ----

namespace {

// Five 32-bit words: magic at byte 0, version at 4, total size at 8, constant count at 12, code
// word count at 16. The writer and both readers depend on these offsets.
constexpr size_t kBlobHeaderBytes = 20;

// Assembles the value byte by byte, so p needs no alignment and the result doesn't depend on the
// machine's byte order. Each byte is widened before the shift, since shifting a promoted int by 24
// could reach the sign bit.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

} // namespace

// Builds the blob as bytes, because the constant records have odd lengths, and converts it to
// words at the end. A blob with one constant named "Fog" and two code words takes 20 + (1 + 3 +
// 11) = 35 bytes, padded to 36, plus 8 of code: 44 bytes, or 11 words.
std::vector<DWORD> WriteShaderBlob(const ShaderBlob& blob) {
    std::vector<uint8_t> bytes;
    PutU32(bytes, kShaderBlobMagic);
    PutU32(bytes, blob.version);
    PutU32(bytes, 0);  // total, filled below
    PutU32(bytes, uint32_t(blob.constants.size()));
    PutU32(bytes, uint32_t(blob.code.size()));
    for (const ShaderConstant& c : blob.constants) {
        // The length is stored in one byte, so a longer name is cut to its first 255 bytes; a
        // lookup by the full name then finds nothing.
        size_t length = std::min<size_t>(c.name.size(), 255);
        bytes.push_back(uint8_t(length));
        bytes.insert(bytes.end(), c.name.begin(), c.name.begin() + long(length));
        bytes.push_back(uint8_t(c.registerSet));
        bytes.push_back(uint8_t(c.parameterClass));
        bytes.push_back(uint8_t(c.type));
        bytes.push_back(c.rows);
        bytes.push_back(c.columns);
        PutU16(bytes, c.registerIndex);
        PutU16(bytes, c.registerCount);
        PutU16(bytes, c.elements);
    }
    while (bytes.size() % 4) bytes.push_back(0);
    // The padding before this puts the code on a 4-byte boundary. ReadShaderBlob rounds its
    // position up the same way, so the two must change together.
    for (uint32_t word : blob.code) PutU32(bytes, word);
    uint32_t total = uint32_t(bytes.size());
    // The total is known only now; it replaces the placeholder zero at byte 8 and covers header,
    // constants, padding and code.
    std::memcpy(&bytes[8], &total, 4);
    std::vector<DWORD> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

// Checks the header alone, not the constants or the code; ReadShaderBlob does that. A valid total
// is at least 20, so 0 can't be mistaken for a size.
size_t ShaderBlobSize(const void* data, size_t available) {
    if (!data || available < kBlobHeaderBytes) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    if (ReadU32(p) != kShaderBlobMagic) return 0;
    uint32_t total = ReadU32(p + 8);
    if (total < kBlobHeaderBytes || total % 4 || total > available) return 0;
    return total;
}

// Parses into a local blob and moves it to out at the very end, so a failure leaves out unchanged.
// The error pointer may be null.
bool ReadShaderBlob(const void* data, size_t size, ShaderBlob* out, std::string* error) {
    auto fail = [error](const char* text) {
        if (error) *error = text;
        return false;
    };
    if (!data || size < kBlobHeaderBytes) return fail("shader blob: shorter than its header");
    const auto* p = static_cast<const uint8_t*>(data);
    if (ReadU32(p) != kShaderBlobMagic) return fail("shader blob: bad magic");
    uint32_t total = ReadU32(p + 8);
    // The size must match exactly: extra bytes after the blob are refused just like missing ones.
    // A caller with a larger buffer gets the exact size from ShaderBlobSize first.
    if (total != size) return fail("shader blob: total size differs from the data");
    ShaderBlob blob;
    blob.version = ReadU32(p + 4);
    uint32_t constants = ReadU32(p + 12);
    uint32_t codeWords = ReadU32(p + 16);
    size_t at = kBlobHeaderBytes;
    // A constant takes at least 12 bytes: one for the name length and 11 fixed, with an empty
    // name. In a 44-byte blob (44 - 20) / 12 allows 2 at most, so a wild count is refused before
    // the loop starts.
    if (constants > (size - at) / 12) return fail("shader blob: more constants than the data holds");
    for (uint32_t i = 0; i < constants; ++i) {
        if (at + 1 > size) return fail("shader blob: constant table cut short");
        size_t length = p[at++];
        // The 11 bytes after the name are five single-byte fields and three 16-bit ones. Checking
        // name and fields together here lets the reads below go without further bounds checks.
        if (at + length + 11 > size) return fail("shader blob: constant table cut short");
        ShaderConstant c;
        c.name.assign(reinterpret_cast<const char*>(p + at), length);
        at += length;
        c.registerSet = D3DXREGISTER_SET(p[at]);
        c.parameterClass = D3DXPARAMETER_CLASS(p[at + 1]);
        c.type = D3DXPARAMETER_TYPE(p[at + 2]);
        c.rows = p[at + 3];
        c.columns = p[at + 4];
        c.registerIndex = ReadU16(p + at + 5);
        c.registerCount = ReadU16(p + at + 7);
        c.elements = ReadU16(p + at + 9);
        at += 11;
        // Register sets run from 0 to 3, with the sampler set last, so a stored 4 or more is
        // refused.
        if (c.registerSet > D3DXRS_SAMPLER) return fail("shader blob: a constant has an unknown register set");
        blob.constants.push_back(std::move(c));
    }
    // Skips the writer's padding: a table ending at byte 35 continues at 36, and one ending at 36
    // stays there.
    at = (at + 3) & ~size_t(3);
    // The first test must come first, because rounding up can pass the end and size - at would
    // then wrap around. The code length is multiplied in 64 bits so that a huge word count can't
    // overflow into a matching value.
    if (at > size || uint64_t(codeWords) * 4 != size - at) return fail("shader blob: code size differs from the data");
    blob.code.resize(codeWords);
    if (codeWords) std::memcpy(blob.code.data(), p + at, size_t(codeWords) * 4);
    *out = std::move(blob);
    return true;
}

// ---- constant tables ----

namespace {

// Owns a parsed blob and hands out pointers into it. Handles are the addresses of elements in
// mBlob.constants, which isn't changed after construction, so handles and the names in
// descriptions stay good until the last reference is released. Code that adds or removes constants
// later would break them.
class ConstantTable final : public ID3DXConstantTable {
public:
    explicit ConstantTable(ShaderBlob blob) : mBlob(std::move(blob)) {}
    ULONG AddRef() override { return mRefs.fetch_add(1) + 1; }
    ULONG Release() override {
        if (mRefs.load() == 0) {
            NullValidationError("Release of a released constant table");
            return 0;
        }
        uint32_t left = mRefs.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        desc->Creator = "nightrun";
        desc->Version = mBlob.version;
        desc->Constants = UINT(mBlob.constants.size());
        return D3D_OK;
    }
    // The table is flat, so a non-null parent has no children and gives null, as does an index
    // past the end.
    D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) override {
        if (parent || index >= mBlob.constants.size()) return nullptr;
        return &mBlob.constants[index];
    }
    // The match is exact and case-sensitive; if two constants share a name, the earlier one wins.
    D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name) override {
        if (parent || !name) return nullptr;
        for (const ShaderConstant& c : mBlob.constants)
            if (c.name == name) return &c;
        return nullptr;
    }
    HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count) override {
        if (!desc || !count || *count == 0) return D3DERR_INVALIDCALL;
        const ShaderConstant* found = nullptr;
        // The handle is compared with the address of each constant and never dereferenced, so a
        // foreign or null handle ends in D3DERR_INVALIDCALL.
        for (const ShaderConstant& c : mBlob.constants)
            if (&c == constant) found = &c;
        if (!found) return D3DERR_INVALIDCALL;
        desc->Name = found->name.c_str();
        desc->RegisterSet = found->registerSet;
        desc->RegisterIndex = found->registerIndex;
        desc->RegisterCount = found->registerCount;
        desc->Class = found->parameterClass;
        desc->Type = found->type;
        desc->Rows = found->rows;
        desc->Columns = found->columns;
        desc->Elements = found->elements;
        desc->StructMembers = 0;
        // Counts 4 bytes per component, and an element count of 0 as one element. A 4x4 matrix
        // gives 4 * 4 * 4 = 64 bytes; an array of 8 four-component rows gives 1 * 4 * 4 * 8 = 128.
        desc->Bytes = UINT(found->rows) * found->columns * 4 * std::max<UINT>(1, found->elements);
        *count = 1;
        return D3D_OK;
    }

private:
    // Private, so outside code can't delete the table directly and has to go through Release.
    ~ConstantTable() override = default;
    // Starts at 1: the creator owns the first reference and must release it.
    std::atomic<uint32_t> mRefs{1};
    ShaderBlob mBlob;
};

} // namespace

HRESULT D3DXGetShaderConstantTable(const DWORD* function, ID3DXConstantTable** table) {
    if (!table) return D3DERR_INVALIDCALL;
    *table = nullptr;
    // The caller passes no length, so SIZE_MAX lifts the upper limit and the size comes from the
    // blob's own header. The function pointer must therefore point at as many readable bytes as
    // that header states. A null pointer gives size 0 and so D3DXERR_INVALIDDATA.
    size_t size = ShaderBlobSize(function, SIZE_MAX);
    ShaderBlob blob;
    std::string error;
    if (size == 0 || !ReadShaderBlob(function, size, &blob, &error)) return D3DXERR_INVALIDDATA;
    *table = new ConstantTable(std::move(blob));
    return D3D_OK;
}

// ---- textures from DDS files ----

namespace {

// Written by Refuse alone. A successful load or a failure of the device doesn't clear it, so read
// it only after D3DXERR_INVALIDDATA from one of the texture functions.
thread_local std::string tTextureError;

// Keeps the message for D3DXLastTextureError, sends it to the debug output and returns the error
// code, so that callers can refuse and return in one statement.
HRESULT Refuse(const std::string& message) {
    tTextureError = message;
    std::string line = "D3DX: " + message + "\n";
    host::DebugOutput(line.c_str());
    return D3DXERR_INVALIDDATA;
}

// Copies one surface of the file into locked memory of the given pitch (rows of blocks for DXT).
void CopyRows(const uint8_t* file, const DdsSurface& s, D3DFORMAT format, uint8_t* dest, int32_t pitch, uint32_t rows) {
    (void)format;
    // Rows are copied one at a time because the locked pitch may be larger than the file's row
    // pitch; one copy of the whole surface would skew the image.
    for (uint32_t row = 0; row < rows; ++row)
        std::memcpy(dest + size_t(row) * size_t(pitch), file + s.offset + size_t(row) * s.rowPitch, s.rowPitch);
}

// Block-compressed formats store one row of blocks for four texel rows, rounded up: height 8 gives
// 2, height 5 also gives 2, and the small mip levels of height 2 and 1 still give 1.
uint32_t RowCount(D3DFORMAT format, uint32_t height) {
    return IsBlockCompressed(format) ? (height + 3) / 4 : height;
}

} // namespace

const std::string& D3DXLastTextureError() {
    return tTextureError;
}

// The file is parsed and its kind checked before the device is asked for anything, so a refused
// file creates no texture. The caller's pointer is set only once all levels are filled; until then
// it stays null.
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size, IDirect3DTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    DdsImage image;
    std::string error;
    if (!ReadDds(data, size, &image, &error)) return Refuse(error);
    if (image.kind != DdsKind::Texture2D) return Refuse("DDS: not a 2D texture");
    IDirect3DTexture9* made = nullptr;
    HRESULT hr = device->CreateTexture(image.width, image.height, image.levels, 0, image.format, D3DPOOL_MANAGED, &made);
    if (FAILED(hr)) return hr;
    const auto* file = static_cast<const uint8_t*>(data);
    for (uint32_t level = 0; level < image.levels; ++level) {
        D3DLOCKED_RECT locked;
        hr = made->LockRect(level, &locked, nullptr, 0);
        if (FAILED(hr)) {
            // The unfinished texture is held by this function alone, so it must be released here
            // or it would leak.
            made->Release();
            return hr;
        }
        const DdsSurface& s = image.Surface(0, level);
        CopyRows(file, s, image.format, static_cast<uint8_t*>(locked.pBits), locked.Pitch, RowCount(image.format, s.height));
        made->UnlockRect(level);
    }
    *texture = made;
    return D3D_OK;
}

HRESULT D3DXCreateVolumeTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                                IDirect3DVolumeTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    DdsImage image;
    std::string error;
    if (!ReadDds(data, size, &image, &error)) return Refuse(error);
    if (image.kind != DdsKind::Volume) return Refuse("DDS: not a volume texture");
    IDirect3DVolumeTexture9* made = nullptr;
    HRESULT hr = device->CreateVolumeTexture(image.width, image.height, image.depth, image.levels, 0, image.format,
                                             D3DPOOL_MANAGED, &made);
    if (FAILED(hr)) return hr;
    const auto* file = static_cast<const uint8_t*>(data);
    for (uint32_t level = 0; level < image.levels; ++level) {
        D3DLOCKED_BOX locked;
        hr = made->LockBox(level, &locked, nullptr, 0);
        if (FAILED(hr)) {
            made->Release();
            return hr;
        }
        const DdsSurface& s = image.Surface(0, level);
        uint32_t rows = RowCount(image.format, s.height);
        // Slices are copied separately because the file and the locked box each have their own
        // distance between slices. CopyRows uses just the offset and row pitch of the surface, so
        // a copy with its offset moved forward is enough to describe one slice.
        for (uint32_t slice = 0; slice < s.depth; ++slice) {
            DdsSurface sliceSurface = s;
            sliceSurface.offset = s.offset + size_t(slice) * s.slicePitch;
            CopyRows(file, sliceSurface, image.format, static_cast<uint8_t*>(locked.pBits) + size_t(slice) * size_t(locked.SlicePitch),
                     locked.RowPitch, rows);
        }
        made->UnlockBox(level);
    }
    *texture = made;
    return D3D_OK;
}

HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                              IDirect3DCubeTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    DdsImage image;
    std::string error;
    if (!ReadDds(data, size, &image, &error)) return Refuse(error);
    if (image.kind != DdsKind::Cube) return Refuse("DDS: not a cube texture");
    IDirect3DCubeTexture9* made = nullptr;
    // Cube faces are square, so the width alone gives the edge length.
    HRESULT hr = device->CreateCubeTexture(image.width, image.levels, 0, image.format, D3DPOOL_MANAGED, &made);
    if (FAILED(hr)) return hr;
    const auto* file = static_cast<const uint8_t*>(data);
    // The same number from 0 to 5 picks the face in the file and the face of the texture. Each
    // face carries its own full chain of levels.
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < image.levels; ++level) {
            D3DLOCKED_RECT locked;
            hr = made->LockRect(D3DCUBEMAP_FACES(face), level, &locked, nullptr, 0);
            if (FAILED(hr)) {
                made->Release();
                return hr;
            }
            const DdsSurface& s = image.Surface(face, level);
            CopyRows(file, s, image.format, static_cast<uint8_t*>(locked.pBits), locked.Pitch, RowCount(image.format, s.height));
            made->UnlockRect(D3DCUBEMAP_FACES(face), level);
        }
    }
    *texture = made;
    return D3D_OK;
}

// ---- volume fill ----

namespace {

// Clamps to 0..1 and rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
uint8_t ToByte(float v) {
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // becomes 0. Converting NaN to an integer would be undefined.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return uint8_t(v * 255.0f + 0.5f);
}

} // namespace

// Calls the function afresh for each texel of each level; smaller levels are not averaged from
// larger ones. If a later level fails, the earlier ones keep their new contents.
HRESULT D3DXFillVolumeTexture(IDirect3DVolumeTexture9* texture, LPD3DXFILL3D function, void* data) {
    if (!texture || !function) return D3DERR_INVALIDCALL;
    DWORD levels = texture->GetLevelCount();
    for (DWORD level = 0; level < levels; ++level) {
        D3DVOLUME_DESC desc;
        HRESULT hr = texture->GetLevelDesc(level, &desc);
        if (FAILED(hr)) return hr;
        // Tested before the lock, so this early return leaves nothing locked.
        if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) {
            NullValidationError("D3DXFillVolumeTexture: format %u is not A8R8G8B8 or X8R8G8B8", unsigned(desc.Format));
            return D3DERR_INVALIDCALL;
        }
        D3DLOCKED_BOX box;
        hr = texture->LockBox(level, &box, nullptr, 0);
        if (FAILED(hr)) return hr;
        D3DXVECTOR3 size{1.0f / float(desc.Width), 1.0f / float(desc.Height), 1.0f / float(desc.Depth)};
        for (UINT z = 0; z < desc.Depth; ++z)
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x) {
                    // The half-texel offset gives texel centres: a width of 4 yields 0.125, 0.375,
                    // 0.625 and 0.875, never 0 or 1.
                    D3DXVECTOR3 coord{(float(x) + 0.5f) * size.x, (float(y) + 0.5f) * size.y, (float(z) + 0.5f) * size.z};
                    D3DXVECTOR4 colour;
                    function(&colour, &coord, &size, data);
                    // Packs alpha in the top byte, then red, green and blue: opaque red (1,0,0,1)
                    // becomes 0xFFFF0000. An X8R8G8B8 texture gets the alpha byte as well.
                    uint32_t texel = (uint32_t(ToByte(colour.w)) << 24) | (uint32_t(ToByte(colour.x)) << 16) |
                                     (uint32_t(ToByte(colour.y)) << 8) | ToByte(colour.z);
                    std::memcpy(static_cast<uint8_t*>(box.pBits) + size_t(z) * box.SlicePitch + size_t(y) * box.RowPitch + x * 4,
                                &texel, 4);
                }
        texture->UnlockBox(level);
    }
    return D3D_OK;
}

// ---- surface save ----

namespace {

// Indexed directly by the file format's value, so both users check that it is below 8 first. A
// null slot means no encoder. All threads share the table without a lock, so encoders should be
// installed before saving starts.
D3DXImageEncoder gImageEncoders[8] = {};

// Owns the encoded bytes. The pointer from GetBufferPointer belongs to this object and is good
// until the last Release.
class MemoryBuffer final : public ID3DXBuffer {
public:
    explicit MemoryBuffer(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
    ULONG AddRef() override { return ++mReferences; }
    ULONG Release() override {
        // The count is kept in a local because the members are gone once the object has deleted
        // itself.
        const ULONG left = --mReferences;
        if (left == 0) delete this;
        return left;
    }
    void* GetBufferPointer() override { return mBytes.data(); }
    DWORD GetBufferSize() override { return DWORD(mBytes.size()); }

private:
    std::atomic<ULONG> mReferences{1};
    std::vector<uint8_t> mBytes;
};

// The surface's texels as R, G, B rows.
HRESULT ReadSurfaceRgb(IDirect3DSurface9* surface, const D3DSURFACE_DESC& desc, std::vector<uint8_t>* rgb) {
    IDirect3DSurface9* readable = surface;
    IDirect3DSurface9* copy = nullptr;
    // A render target generally can't be locked, so its pixels are first copied to a system-memory
    // surface. That surface has the same size and format because GetRenderTargetData requires it.
    if (desc.Usage & D3DUSAGE_RENDERTARGET) {
        IDirect3DDevice9* device = surface->GetDeviceNoRef();
        if (!device) return D3DERR_INVALIDCALL;
        HRESULT hr = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy);
        if (FAILED(hr) || !copy) return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
        hr = device->GetRenderTargetData(surface, copy);
        if (FAILED(hr)) {
            copy->Release();
            return hr;
        }
        readable = copy;
    }
    D3DLOCKED_RECT locked{};
    HRESULT hr = readable->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (SUCCEEDED(hr)) {
        // The output rows are packed with no padding, as the encoder expects: a width of 3 gives 9
        // bytes per row, whatever pitch the locked surface has.
        rgb->assign(size_t(desc.Width) * desc.Height * 3u, 0);
        const auto* base = static_cast<const uint8_t*>(locked.pBits);
        for (UINT y = 0; y < desc.Height; ++y) {
            const uint8_t* row = base + size_t(y) * size_t(locked.Pitch);
            uint8_t* out = rgb->data() + size_t(y) * desc.Width * 3u;
            for (UINT x = 0; x < desc.Width; ++x) {
                // B, G, R, A in memory.
                out[x * 3 + 0] = row[x * 4 + 2];
                out[x * 3 + 1] = row[x * 4 + 1];
                out[x * 3 + 2] = row[x * 4 + 0];
            }
        }
        readable->UnlockRect();
    }
    // Reached whether or not the lock succeeded, so the temporary copy is released in both cases.
    // The caller's surface is not released.
    if (copy) copy->Release();
    return hr;
}

} // namespace

// Installing again replaces the earlier encoder, and null removes it. A format value of 8 or more
// is ignored.
void D3DXSetImageEncoder(D3DXIMAGE_FILEFORMAT format, D3DXImageEncoder encoder) {
    if (uint32_t(format) < 8) gImageEncoders[format] = encoder;
}

HRESULT D3DXSaveSurfaceToFileInMemory(ID3DXBuffer** buffer, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                                      const void*, const RECT* rect) {
    if (buffer) *buffer = nullptr;
    if (!buffer || !surface) return D3DERR_INVALIDCALL;
    // The encoder is looked up before the surface is examined, so a missing one gives E_NOTIMPL
    // even when the rectangle or surface format would be refused too.
    const D3DXImageEncoder encoder = uint32_t(format) < 8 ? gImageEncoders[format] : nullptr;
    if (!encoder) {
        host::ReportOncef("D3DX: saving a surface (format %u) is not available in this build", unsigned(format));
        return E_NOTIMPL;
    }
    D3DSURFACE_DESC desc{};
    HRESULT hr = surface->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    if (rect || (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8) || desc.Width == 0 || desc.Height == 0)
        return D3DERR_INVALIDCALL;
    std::vector<uint8_t> rgb;
    hr = ReadSurfaceRgb(surface, desc, &rgb);
    if (FAILED(hr)) return hr;
    std::vector<uint8_t> file;
    // An encoder that reports success but produces no bytes counts as failed, so a returned buffer
    // is never empty.
    if (!encoder(rgb.data(), desc.Width, desc.Height, &file) || file.empty()) return E_FAIL;
    *buffer = new MemoryBuffer(std::move(file));
    return D3D_OK;
}

} // namespace host::d3d9
