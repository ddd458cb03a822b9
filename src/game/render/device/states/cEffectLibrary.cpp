/*
 * Turns a whole effect library image into registered effects in two stages. Load first parses
 * every record into plain text structures through ReadEffectRecord, and builds effects, techniques
 * and passes only after the last one was read, so bad data leaves the library as it was.
 * Techniques point at passes that the library owns in a separate list, and registration takes bare
 * pointers, which is why Clear unregisters before it frees. Shaders and vertex usages come from
 * the current effect manager, so its usages have to be loaded before Load runs; without a manager
 * the effects are still built and registered.
 */
#include "game/render/device/states/cEffectLibrary.h"

#include "game/render/device/draw/cEffect.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/states/cEffectManager.h"
#include "game/render/device/states/cEffectPass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct EffectLibraryPassText {
    std::string name, depthStencil, blend, rasterizer, vertexEntry, vertexProfile, pixelEntry, pixelProfile;
};

struct EffectLibraryTechniqueText {
    std::string name;
    std::vector<EffectLibraryPassText> passes;
};

// Parsed form of one record, held until the whole image has proved readable. The table keeps the
// file's byte order, row after row.
struct EffectLibraryRecord {
    std::string className, effectName;
    uint8_t table[cEffectLibrary::kFileTableSize] = {};
    std::vector<EffectLibraryTechniqueText> techniques;
};

// Returns false so that a caller can report and leave in one statement. Records count from 0, and
// error may be null.
bool EffectLibraryFail(std::string* error, size_t record, const char* what)
{
    if (error != nullptr) {
        char text[160];
        std::snprintf(text, sizeof text, "effect record %zu: %s", record, what);
        *error = text;
    }
    return false;
}

// On success the cursor stands at the next record. After a failure the cursor and *out are left
// part-way, and Load drops both.
bool ReadEffectRecord(eUsageCursor& c, size_t index, EffectLibraryRecord* out, std::string* error)
{
    constexpr uint32_t kName = cEffectLibrary::kMaxName;
    uint32_t ignored = 0;
    if (!c.ReadU32(&ignored))
        return EffectLibraryFail(error, index, "cut short before its first word");
    if (!c.ReadString(&out->className, kName) || !c.ReadString(&out->effectName, kName))
        return EffectLibraryFail(error, index, "a name is cut short or longer than 63 characters");
    // The table has no length in front of it, so the bytes left are checked here before the copy.
    if (size_t(c.end - c.at) < sizeof out->table)
        return EffectLibraryFail(error, index, "the technique table is cut short");
    std::memcpy(out->table, c.at, sizeof out->table);
    c.at += sizeof out->table;
    uint32_t techniques = 0;
    if (!c.ReadU32(&techniques))
        return EffectLibraryFail(error, index, "the technique count is cut short");
    // Checked before the resize, so a damaged count cannot ask for a huge allocation. The pass
    // count below is treated the same way.
    if (techniques > cEffectLibrary::kMaxTechniques)
        return EffectLibraryFail(error, index, "more than 40 techniques");
    out->techniques.resize(techniques);
    for (EffectLibraryTechniqueText& t : out->techniques) {
        uint32_t passes = 0;
        if (!c.ReadString(&t.name, kName) || !c.ReadU32(&passes))
            return EffectLibraryFail(error, index, "a technique is cut short or its name too long");
        if (passes > cEffectLibrary::kMaxPasses)
            return EffectLibraryFail(error, index, "a technique of more than 25 passes");
        t.passes.resize(passes);
        for (EffectLibraryPassText& p : t.passes) {
            // The order of this array is the order of the strings in the file.
            std::string* fields[8] = {&p.name,        &p.depthStencil,  &p.blend,      &p.rasterizer,
                                      &p.vertexEntry, &p.vertexProfile, &p.pixelEntry, &p.pixelProfile};
            for (std::string* f : fields)
                if (!c.ReadString(f, kName))
                    return EffectLibraryFail(error, index, "a pass is cut short or one of its names too long");
        }
    }
    return true;
}

// directory + "shaders/" + effect + "." + entry + suffix + digit, cut to 63 characters.
void EffectLibraryShaderPath(char* out, const char* directory, const std::string& effect, const std::string& entry,
                             char kind, int digit)
{
    // Directory "effects/sm3/", effect "car", entry "main", kind 'v' and digit 3 give
    // "effects/sm3/shaders/car.main.v3".
    std::snprintf(out, cEffectPass::kNameSize, "%sshaders/%s.%s.%c%d", directory, effect.c_str(), entry.c_str(),
                  kind, digit);
}

} // namespace

cEffectLibrary::~cEffectLibrary()
{
    Clear();
}

void cEffectLibrary::Clear()
{
    // The effects must still be alive while they are unregistered. The passes go after the
    // effects, whose techniques point at them.
    for (const std::unique_ptr<cEffect>& e : mEffects)
        eUnregisterEffect(e.get());
    mEffects.clear();
    mClassNames.clear();
    mPasses.clear();
}

const std::string& cEffectLibrary::ClassName(size_t i) const
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::string kNone;
    return i < mClassNames.size() ? mClassNames[i] : kNone;
}

// Adds to what the library already holds, as Clear is not called here. A null image of size 0
// succeeds and adds nothing.
bool cEffectLibrary::Load(const void* image, size_t size, const char* directory, int shaderModel, std::string* error)
{
    if (image == nullptr && size != 0)
        return EffectLibraryFail(error, 0, "no image");
    eUsageCursor cursor;
    cursor.at = static_cast<const uint8_t*>(image);
    cursor.end = cursor.at + size;
    std::vector<EffectLibraryRecord> records;
    while (cursor.at < cursor.end) {
        EffectLibraryRecord r;
        if (!ReadEffectRecord(cursor, records.size(), &r, error))
            return false;
        records.push_back(std::move(r));
    }
    const char* dir = directory != nullptr ? directory : "";
    // Every model from 3 up gives digit 3, everything below gives 2.
    const int digit = shaderModel >= 3 ? 3 : 2;
    cEffectManager* manager = eGetEffectManager();
    for (const EffectLibraryRecord& r : records) {
        auto effect = std::make_unique<cEffect>();
        effect->name = r.effectName;
        effect->className = r.className;
        // The file's table has a row more than the draw path picks from; the extra row is unused.
        for (int kind = 0; kind < cEffect::kPassKinds; ++kind)
            for (int column = 0; column < 3; ++column)
                effect->SetTableEntry(kind, column, r.table[kind * 3 + column]);
        for (const EffectLibraryTechniqueText& t : r.techniques) {
            cEffectTechnique technique;
            technique.name = t.name;
            // Taken before the technique is appended, so it equals the technique's position in the
            // effect, starting at 0.
            technique.sortIndex = uint32_t(effect->techniques.size());
            for (const EffectLibraryPassText& p : t.passes) {
                auto pass = std::make_unique<cEffectPass>();
                pass->SetName(p.name.c_str());
                pass->SetDepthStencilName(p.depthStencil.c_str());
                pass->SetBlendName(p.blend.c_str());
                pass->SetRasterizerName(p.rasterizer.c_str());
                EffectLibraryShaderPath(pass->vertexShaderPath, dir, r.effectName, p.vertexEntry, 'v', digit);
                if (manager != nullptr)
                    pass->vertexShader = manager->CreateVertexShader(pass->vertexShaderPath, r.effectName.c_str(), nullptr, 0);
                if (!p.pixelEntry.empty()) {
                    EffectLibraryShaderPath(pass->pixelShaderPath, dir, r.effectName, p.pixelEntry, 'p', digit);
                    if (manager != nullptr)
                        pass->pixelShader = manager->CreatePixelShader(pass->pixelShaderPath, r.effectName.c_str(), nullptr, 0);
                }
                technique.passes.push_back(pass.get());
                // Moving the unique_ptr leaves the pass at its address, so the pointer just stored
                // in the technique stays valid while mPasses grows.
                mPasses.push_back(std::move(pass));
            }
            effect->techniques.push_back(std::move(technique));
        }
        // Points into the manager's own list, so it is good only as long as the manager lives.
        // Null when no usage has this name.
        effect->usage = manager != nullptr ? manager->FindUsage(r.effectName.c_str()) : nullptr;
        // Registered last, with techniques and usage in place, so that a lookup by name does not
        // find a half-built effect.
        eRegisterEffect(effect.get());
        mEffects.push_back(std::move(effect));
        // Pushed together with the effect, so that index i means the same record in both lists.
        mClassNames.push_back(r.className);
    }
    return true;
}

cEffectLibrary& eGetEffectLibrary()
{
    // Never destroyed: the effects stay registered for the program's whole life.
    static cEffectLibrary* library = new cEffectLibrary;
    return *library;
}
