/*
 * Turns shader bytecode into a device shader with its constant table, and moves float constants
 * into registers. Create copies the code, makes the object for the stage and reads the table;
 * FindConstantRegisters then looks a name up there and returns a packed binding. UploadConstants
 * sends one binding at once, while cConstantBatcher joins adjoining runs to save device calls.
 */
#include "game/render/device/states/cShaderProgram.h"

#include "game/render/device/assets/cParamScope.h"

#include "game/core/attrib/AttribKey.h"
#include "game/render/device/eD3DDevice.h"
#include "host/Fatal.h"
#include "host/d3d9/D3DX9.h"

#include <atomic>
#include <cstring>
#include <string>

using namespace host::d3d9;

namespace {

// Goes up when a program that held an object or table lets go, so a changed value shows that
// results taken from a program may be stale.
std::atomic<uint32_t> gProgramGeneration{0};

} // namespace

cShaderProgram::~cShaderProgram() { Release(); }

uint32_t cShaderProgram::Generation()
{
    return gProgramGeneration.load(std::memory_order_relaxed);
}

void cShaderProgram::Release()
{
    if (mTable != nullptr || mVertex != nullptr || mPixel != nullptr)
        gProgramGeneration.fetch_add(1, std::memory_order_relaxed);
    SafeRelease(mTable);
    SafeRelease(mVertex);
    SafeRelease(mPixel);
    mCode.clear();
    mCode.shrink_to_fit();
}

bool cShaderProgram::CreateVertexShaderObject(uint32_t length, const void* code)
{
    mStage = eShaderStage::Vertex;
    return Create(length, code);
}

bool cShaderProgram::CreatePixelShaderObject(uint32_t length, const void* code)
{
    mStage = eShaderStage::Pixel;
    return Create(length, code);
}

bool cShaderProgram::Create(uint32_t length, const void* code)
{
    // The old objects go first, so a failed Create leaves the program empty. The code passed in
    // must not point into mCode, which is emptied here.
    Release();
    if (code == nullptr || gD3DDevice == nullptr)
        return false;
    const size_t size = ShaderBlobSize(code, length);
    ShaderBlob blob;
    std::string error;
    // The parsed blob serves only as a check; the device gets the raw words.
    if (size == 0 || !ReadShaderBlob(code, size, &blob, &error)) {
        host::Reportf("shader object: %u bytes are not a shader blob%s%s", length, error.empty() ? "" : ": ",
                      error.c_str());
        return false;
    }
    // The copy is kept word-aligned: the device and the constant table read it as words.
    mCode.assign(static_cast<const uint8_t*>(code), static_cast<const uint8_t*>(code) + size);
    const DWORD* words = reinterpret_cast<const DWORD*>(mCode.data());
    HRESULT hr = mStage == eShaderStage::Vertex ? gD3DDevice->CreateVertexShader(words, &mVertex)
                                                : gD3DDevice->CreatePixelShader(words, &mPixel);
    if (hr >= 0)
        hr = D3DXGetShaderConstantTable(words, &mTable);
    if (hr < 0) {
        host::Reportf("shader object: the device refused a %s shader of %zu bytes (0x%08X)",
                      mStage == eShaderStage::Vertex ? "vertex" : "pixel", size, uint32_t(hr));
        // The shader object may already exist when the table call fails, so both are undone
        // together.
        Release();
        return false;
    }
    return true;
}

int32_t cShaderProgram::FindConstantRegisters(uint32_t nameKey, uint8_t kind) const
{
    if (mTable == nullptr)
        return kNoConstantRegisters;
    D3DXCONSTANTTABLE_DESC table;
    if (mTable->GetDesc(&table) < 0)
        return kNoConstantRegisters;
    for (UINT i = 0; i < table.Constants; ++i) {
        D3DXHANDLE h = mTable->GetConstant(nullptr, i);
        if (h == nullptr)
            break;
        D3DXCONSTANT_DESC c;
        UINT count = 1;
        if (mTable->GetConstantDesc(h, &c, &count) < 0 || c.Name == nullptr)
            continue;
        // The first constant whose name matches decides the result; if its type or the requested
        // kind does not fit, the search ends with none.
        if (Attrib::StringToKey(c.Name) != nameKey)
            continue;
        // The count goes in the low byte and the first register above it. Four registers from
        // register 12 give 4 | (12 << 8) = 3076, which uploads split back into 3076 >> 8 = 12 and
        // 3076 & 0xFF = 4.
        if ((kind == 0 || kind == 1) && c.Type == D3DXPT_FLOAT)
            return int32_t((c.RegisterCount & 0xFF) | (c.RegisterIndex << 8));
        return kNoConstantRegisters;
    }
    return kNoConstantRegisters;
}

void cShaderProgram::UploadConstants(int32_t binding, const float* data, uint32_t flag) const
{
    // A binding of 0 has a count of zero, so there is nothing to write. Otherwise data must hold
    // four floats per register.
    if (binding == 0 || binding == kNoConstantRegisters || data == nullptr || flag == 0 || gD3DDevice == nullptr)
        return;
    const uint32_t b = uint32_t(binding);
    // Registers written here are not in the layout binder's cache.
    eInvalidateScopeBindings();
    if (mStage == eShaderStage::Vertex)
        gD3DDevice->SetVertexShaderConstantF(b >> 8, data, b & 0xFF);
    else
        gD3DDevice->SetPixelShaderConstantF(b >> 8, data, b & 0xFF);
}

bool cPixelShader::AddSampler(const char* name, uint32_t samplerIndex)
{
    if (samplerCount >= uint32_t(kMaxSamplers))
        return false;
    cPixelShaderSampler& s = samplers[samplerCount++];
    const size_t n = name ? strnlen(name, cPixelShaderSampler::kNameSize - 1) : 0;
    if (n)
        std::memcpy(s.name, name, n);
    s.name[n] = 0;
    s.samplerIndex = samplerIndex;
    return true;
}

int32_t FindConstantRegisters(const cVertexShader* shader, uint32_t nameKey, uint8_t kind)
{
    return shader ? shader->program.FindConstantRegisters(nameKey, kind) : kNoConstantRegisters;
}

int32_t FindConstantRegisters(const cPixelShader* shader, uint32_t nameKey, uint8_t kind)
{
    if (shader == nullptr)
        return kNoConstantRegisters;
    // Kind 2 asks for a sampler: the result is the plain sampler index, not a packed binding, and
    // 0 is a valid answer.
    if (kind == 2) {
        const uint32_t n = shader->samplerCount < uint32_t(cPixelShader::kMaxSamplers) ? shader->samplerCount
                                                                                         : uint32_t(cPixelShader::kMaxSamplers);
        for (uint32_t i = 0; i < n; ++i) {
            char upper[cPixelShaderSampler::kNameSize];
            const char* name = shader->samplers[i].name;
            size_t k = 0;
            // The stored name is upper-cased before hashing, so nameKey must come from upper-case
            // text; only a to z are changed.
            for (; k + 1 < sizeof upper && name[k] != 0; ++k)
                upper[k] = (name[k] >= 'a' && name[k] <= 'z') ? char(name[k] - 'a' + 'A') : name[k];
            upper[k] = 0;
            if (Attrib::StringToKey(upper) == nameKey)
                return int32_t(shader->samplers[i].samplerIndex);
        }
        return kNoConstantRegisters;
    }
    return shader->program.FindConstantRegisters(nameKey, kind);
}

void cConstantBatcher::Upload(uint32_t firstRegister, const float* data, uint32_t count)
{
    if (data == nullptr || count == 0)
        return;
    // A run grows only if the new data adjoins it in both memory and registers. With two registers
    // pending from register 10 at p, data at p + 8 for register 12 joins them; otherwise the
    // pending run is flushed first.
    if (mCount != 0 && data == mData + size_t(mCount) * 4 && firstRegister == mFirst + mCount) {
        mCount += count;
        return;
    }
    Flush();
    // Only the pointer is kept, so the floats must stay alive and unchanged until Flush sends
    // them.
    mData = data;
    mFirst = firstRegister;
    mCount = count;
}

void cConstantBatcher::UploadBinding(int32_t binding, const float* data)
{
    if (binding == kNoConstantRegisters || binding == 0)
        return;
    const uint32_t b = uint32_t(binding);
    Upload(b >> 8, data, b & 0xFF);
}

void cConstantBatcher::Flush()
{
    if (mCount == 0)
        return;
    // Without a device the pending run is dropped and not counted in mCalls.
    if (gD3DDevice != nullptr) {
        if (mStage == eShaderStage::Vertex)
            gD3DDevice->SetVertexShaderConstantF(mFirst, mData, mCount);
        else
            gD3DDevice->SetPixelShaderConstantF(mFirst, mData, mCount);
        ++mCalls;
    }
    mData = nullptr;
    mCount = 0;
}
