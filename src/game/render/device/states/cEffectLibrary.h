#pragma once
// The effects of "EffectsLibrary.bin": per record a material class name, the effect name, the
// technique table, and the techniques with their passes. The library owns what it reads; each
// effect is registered for the lookup by name (FindEffect) while the library holds it.
//
// File (32-bit little-endian integers; a string is a u32 length and that many bytes), records
// until the end: u32 (ignored); class name; effect name; 66 bytes of technique table (22 rows of
// 3 columns, 255 = none); u32 technique count (at most 40); per technique {name; u32 pass count
// (at most 25); per pass eight strings: pass name, depth-stencil, blend and rasterizer state
// names, vertex shader entry and profile, pixel shader entry (empty: no pixel shader) and
// profile}. Names are at most 63 characters. A record cut short, a name too long or a count over
// its limit refuses the whole file with a message; nothing of it is kept.
//
// A pass keeps the shader paths it names (directory + "shaders/" + effect + "." + entry + ".v" or
// ".p" + the shader-model digit, at most 63 characters) and the shaders the effect manager makes of
// them from its shader library (a shader without a de-dup entry, or whose canonical shader no
// earlier pass made, is null).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cEffect;
struct cEffectPass;

class cEffectLibrary {
public:
    static constexpr uint32_t kMaxTechniques = 40;
    static constexpr uint32_t kMaxPasses = 25;
    static constexpr uint32_t kMaxName = 63;
    static constexpr uint32_t kFileTableSize = 66;

    cEffectLibrary() = default;
    ~cEffectLibrary();
    cEffectLibrary(const cEffectLibrary&) = delete;
    cEffectLibrary& operator=(const cEffectLibrary&) = delete;

    // Reads a whole file image; `directory` prefixes the shader paths ("effects/sm3/"), `shaderModel`
    // (2 or 3) gives their digit. The new effects take the effect manager's usage of their name
    // and are registered. False with *error (nothing kept) on bad data.
    bool Load(const void* image, size_t size, const char* directory, int shaderModel, std::string* error);
    // Every effect unregistered and freed.
    void Clear();

    size_t EffectCount() const { return mEffects.size(); }
    const cEffect* Effect(size_t i) const { return i < mEffects.size() ? mEffects[i].get() : nullptr; }
    // The material class name of effect i ("" outside the list).
    const std::string& ClassName(size_t i) const;

private:
    std::vector<std::unique_ptr<cEffect>> mEffects;
    std::vector<std::string> mClassNames;
    std::vector<std::unique_ptr<cEffectPass>> mPasses;
};

// The program's library (made on first use, lives for the program).
cEffectLibrary& eGetEffectLibrary();
