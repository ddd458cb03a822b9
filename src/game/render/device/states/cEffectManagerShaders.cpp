// The effect manager's texture types, its shader library and de-dup mapping, and the shader
// caches that create every device shader once.
#include "game/core/string/bString.h"
#include "game/render/device/states/cEffectManager.h"
#include "game/render/device/states/cShaderProgram.h"
#include "game/render/device/states/cStateManager.h"
#include "host/DebugOutput.h"
#include "host/d3d9/D3DX9.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kTextureTypeName = cEffectManager::TextureType::kNameSize - 1;
constexpr uint32_t kShaderName = 255;

// Returns false in every case so that a loader can return the call's result directly. The message
// names the file and the zero-based record; a null error pointer just drops it.
bool ShaderFail(std::string* error, const char* file, uint32_t record, const char* what)
{
    if (error != nullptr) {
        char text[200];
        std::snprintf(text, sizeof text, "%s record %u: %s", file, record, what);
        *error = text;
    }
    return false;
}

// The copy is cut at size - 1 characters, so the terminator fits; size must therefore be at least
// 1. A null text gives an empty string.
void CopyBounded(char* out, size_t size, const char* text)
{
    const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
    if (n != 0)
        std::memcpy(out, text, n);
    out[n] = 0;
}

// Only ASCII A to Z change, whatever the locale, so keys come out the same on each machine. A null
// text gives an empty string.
std::string Lower(const char* text)
{
    std::string out = text != nullptr ? text : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The cache key of a shader path: what follows its last '/', lower-cased.
std::string ShaderKey(const char* path)
{
    // "shaders/Foo.vso" gives "foo.vso". A path without a slash is used whole, and a null path
    // becomes an empty key through Lower.
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    return Lower(slash != nullptr ? slash + 1 : path);
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && Lower(a.c_str()) == Lower(b.c_str());
}

} // namespace

bool cEffectManager::LoadTextureTypes(const void* image, size_t size, std::string* error)
{
    // A null image gives an empty range whatever size says, so the load fails at the count instead
    // of reading through null.
    eUsageCursor c{static_cast<const uint8_t*>(image), static_cast<const uint8_t*>(image) + (image ? size : 0)};
    uint32_t n = 0;
    if (!c.ReadU32(&n))
        return ShaderFail(error, "TextureTypesLibrary.bin", 0, "shorter than its count");
    // Records collect here and move to the member only after the last one has parsed, so a failure
    // at record 5 also discards records 0 to 4.
    std::vector<std::unique_ptr<TextureType>> read;
    for (uint32_t i = 0; i < n; ++i) {
        auto type = std::make_unique<TextureType>();
        std::string name;
        uint32_t entries = 0;
        if (!c.ReadString(&name, kTextureTypeName) || !c.ReadU32(&entries))
            return ShaderFail(error, "TextureTypesLibrary.bin", i, "cut short or a name over 255 characters");
        // Each entry takes at least its two counts: a count beyond the bytes left is refused.
        if (entries > uint32_t(c.end - c.at) / 8)
            return ShaderFail(error, "TextureTypesLibrary.bin", i, "more entries than the file holds");
        CopyBounded(type->name, sizeof type->name, name.c_str());
        type->entries.resize(entries);
        for (TextureType::Entry& e : type->entries) {
            std::string constant, state;
            if (!c.ReadString(&constant, kTextureTypeName) || !c.ReadString(&state, kTextureTypeName))
                return ShaderFail(error, "TextureTypesLibrary.bin", i, "an entry is cut short or a name over 255 characters");
            CopyBounded(e.constant, sizeof e.constant, constant.c_str());
            CopyBounded(e.state, sizeof e.state, state.c_str());
        }
        read.push_back(std::move(type));
    }
    // Moving the unique_ptr leaves the record where it is, so pointers from FindTextureType
    // survive later loads. For a name loaded twice, the search finds the earlier record.
    for (auto& t : read)
        mTextureTypes.push_back(std::move(t));
    return true;
}

const cEffectManager::TextureType* cEffectManager::FindTextureType(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const auto& t : mTextureTypes)
        if (EffectNamesEqual(t->name, name))
            return t.get();
    return nullptr;
}

bool cEffectManager::LoadShaderLibrary(const void* image, size_t size, std::string* error)
{
    eUsageCursor c{static_cast<const uint8_t*>(image), static_cast<const uint8_t*>(image) + (image ? size : 0)};
    uint32_t n = 0;
    if (!c.ReadU32(&n))
        return ShaderFail(error, "ShadersLibrary.bin", 0, "shorter than its count");
    // Keyed by lower-cased name, so when two records differ only in case the later one's code
    // replaces the earlier one's.
    std::map<std::string, std::vector<uint8_t>> read;
    for (uint32_t i = 0; i < n; ++i) {
        std::string name;
        uint32_t codeSize = 0;
        if (!c.ReadString(&name, kShaderName) || !c.ReadU32(&codeSize))
            return ShaderFail(error, "ShadersLibrary.bin", i, "cut short or a name over 255 characters");
        // Compares with the bytes left rather than advancing the cursor first, so a huge size
        // cannot carry the pointer past the end.
        if (codeSize > uint32_t(c.end - c.at))
            return ShaderFail(error, "ShadersLibrary.bin", i, "the code runs past the end of the file");
        // The code is copied, so the library does not depend on the file image after the load.
        read[Lower(name.c_str())].assign(c.at, c.at + codeSize);
        c.at += codeSize;
    }
    // Code from this file replaces code already held under the same name.
    for (auto& [name, code] : read)
        mShaderLibrary[name] = std::move(code);
    return true;
}

bool cEffectManager::LoadDeDupMapping(const void* image, size_t size, std::string* error)
{
    eUsageCursor c{static_cast<const uint8_t*>(image), static_cast<const uint8_t*>(image) + (image ? size : 0)};
    uint32_t n = 0;
    if (!c.ReadU32(&n))
        return ShaderFail(error, "ShaderDeDupMapping.bin", 0, "shorter than its count");
    std::map<std::string, std::string> read;
    for (uint32_t i = 0; i < n; ++i) {
        std::string name, canonical;
        if (!c.ReadString(&name, kShaderName) || !c.ReadString(&canonical, kShaderName))
            return ShaderFail(error, "ShaderDeDupMapping.bin", i, "cut short or a name over 255 characters");
        // Names keep their case here, unlike the shader library's keys; CanonicalOf and the create
        // methods allow for that.
        read[name] = canonical;
    }
    for (auto& [name, canonical] : read)
        mDeDup[name] = std::move(canonical);
    return true;
}

// Shaders already created are untouched, as they live in other maps. The create methods need the
// mapping even to find a cached shader: once it is gone the canonical name is empty, so creation
// belongs before this call.
void cEffectManager::ClearShaderLibrary()
{
    mShaderLibrary.clear();
    mDeDup.clear();
}

namespace {

// The canonical name of a key (the mapping's names are kept as read, so the lookup ignores case).
std::string CanonicalOf(const std::map<std::string, std::string>& mapping, const std::string& key)
{
    // Keys arrive lower-cased, so the direct lookup hits only names the file spelled in lower
    // case; others need the scan below.
    if (auto it = mapping.find(key); it != mapping.end())
        return it->second;
    for (const auto& [name, canonical] : mapping)
        if (SameIgnoringCase(name, key))
            return canonical;
    // An empty result never equals a non-empty key, so a shader absent from the mapping is not
    // created.
    return std::string();
}

// The library's code of a key (none: no code, size 0).
void LibraryCode(const std::map<std::string, std::vector<uint8_t>>& library, const std::string& key, const void** code,
                 uint32_t* size)
{
    // The pointer refers to the library's own buffer and holds only until that entry is replaced
    // or the library cleared.
    const auto it = library.find(key);
    *code = it != library.end() ? it->second.data() : nullptr;
    *size = it != library.end() ? uint32_t(it->second.size()) : 0u;
}

} // namespace

cVertexShader* cEffectManager::CreateVertexShader(const char* path, const char* usageName, const void* code,
                                                  uint32_t size)
{
    (void)usageName;
    const std::string key = ShaderKey(path);
    const std::string canonical = CanonicalOf(mDeDup, key);
    // The code is looked up under the shader's own key, not its canonical name; only a shader that
    // is its own canonical goes on to use it.
    if (size == 0)
        LibraryCode(mShaderLibrary, key, &code, &size);
    // If the mapping sends both "a.vso" and "b.vso" to "a.vso", only a request for "a.vso" creates
    // a shader. A request for "b.vso" falls through to the lookup below and gets that same record,
    // or null if "a.vso" has not been made yet.
    if (mVertexShaders.find(key) == mVertexShaders.end() && SameIgnoringCase(canonical, key)) {
        auto shader = std::make_unique<cVertexShader>();
        CopyBounded(shader->path, sizeof shader->path, path);
        // The id is -1 when all 405 are taken; the shader is still made.
        shader->id = TakeShaderId(0);
        // Missing code counts as refused too. The record is cached either way, so a later request
        // returns it without trying again.
        if (size == 0 || !shader->program.CreateVertexShaderObject(size, code))
            ++mRefusedCode;
        // Taken before the move empties the unique_ptr. The manager keeps ownership; callers only
        // borrow the pointer.
        cVertexShader* made = shader.get();
        mVertexShaders[key] = std::move(shader);
        return made;
    }
    // Also serves repeated requests for a canonical shader, whose code argument is then ignored.
    // The mapping may spell the name in mixed case, hence Lower.
    auto it = mVertexShaders.find(Lower(canonical.c_str()));
    return it != mVertexShaders.end() ? it->second.get() : nullptr;
}

cPixelShader* cEffectManager::CreatePixelShader(const char* path, const char* materialName, const void* code,
                                                uint32_t size)
{
    const std::string key = ShaderKey(path);
    const std::string canonical = CanonicalOf(mDeDup, key);
    if (size == 0)
        LibraryCode(mShaderLibrary, key, &code, &size);
    if (mPixelShaders.find(key) == mPixelShaders.end() && SameIgnoringCase(canonical, key)) {
        auto shader = std::make_unique<cPixelShader>();
        CopyBounded(shader->path, sizeof shader->path, path);
        char material[cPixelShader::kPathSize];
        // "skin" gives "skin.hvfx", the name ResolveSamplerRefs looks up among the texture types,
        // so those must be loaded first.
        std::snprintf(material, sizeof material, "%s.hvfx", materialName != nullptr ? materialName : "");
        CopyBounded(shader->materialName, sizeof shader->materialName, material);
        shader->id = TakeShaderId(1);
        if (size == 0 || !shader->program.CreatePixelShaderObject(size, code))
            ++mRefusedCode;
        // Must follow both the material name and the program's creation, since it reads the name
        // and the program's constant table.
        ResolveSamplerRefs(shader.get());
        cPixelShader* made = shader.get();
        mPixelShaders[key] = std::move(shader);
        return made;
    }
    auto it = mPixelShaders.find(Lower(canonical.c_str()));
    return it != mPixelShaders.end() ? it->second.get() : nullptr;
}

void cEffectManager::ResolveSamplerRefs(cPixelShader* shader) const
{
    if (shader == nullptr)
        return;
    const TextureType* type = FindTextureType(shader->materialName);
    if (type == nullptr)
        return;
    // Empty handles are assigned while samplerCount still tells which slots are in use; resetting
    // the count first would leave the old states held.
    for (uint32_t i = 0; i < shader->samplerCount; ++i)
        shader->samplers[i].state = cSamplerStateHandle();
    shader->samplerCount = 0;
    host::d3d9::ID3DXConstantTable* table = shader->program.ConstantTable();
    if (table == nullptr)
        return;
    cStateManager* states = eGetStateManager();
    for (const TextureType::Entry& e : type->entries) {
        // A texture type serves all pixel shaders of its material, so constants this shader does
        // not use are skipped.
        const host::d3d9::D3DXHANDLE constant = table->GetConstantByName(nullptr, e.constant);
        if (constant == nullptr)
            continue;
        host::d3d9::D3DXCONSTANT_DESC desc;
        host::d3d9::UINT count = 1;
        // A negative result is a failed call, and an index of -1 means the constant has no
        // register to bind.
        if (table->GetConstantDesc(constant, &desc, &count) < 0 || desc.RegisterIndex == host::d3d9::UINT(-1))
            continue;
        if (!shader->AddSampler(e.constant, desc.RegisterIndex)) {
            host::DebugOutput("cEffectManager: a pixel shader takes at most 16 sampler references; the rest are "
                              "dropped\n");
            break;
        }
        // Without a sampler store the reference keeps its register but gets no state.
        if (states != nullptr && states->SamplerStore() != nullptr) {
            char name[64];
            CopyBounded(name, sizeof name, Lower(e.state).c_str());
            cSamplerStateHandle temporary;
            // samplerCount - 1 is the slot AddSampler has just filled.
            shader->samplers[shader->samplerCount - 1].state = states->SamplerStore()->AcquireByName(temporary, name);
        }
    }
}

// Records, ids and map entries stay, so pointers held elsewhere remain valid. A later create call
// returns the existing record without rebuilding its program.
void cEffectManager::ReleaseShaderObjects()
{
    for (auto& [name, shader] : mVertexShaders)
        shader->program.Release();
    for (auto& [name, shader] : mPixelShaders)
        shader->program.Release();
}
