/*
 * Keeps emitter and effect data in two key-ordered caches and fills them from the attribute
 * database. The loader walks the collections of each class, reads each layout word by word into a
 * fresh record and registers it, so loaded and hand-registered data share one path and the last
 * registration of a key wins. Lookups return pointers into the caches, which last until the caches
 * are cleared.
 */
#include "game/render/device/particles/ParticleEffect.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <type_traits>

namespace {

std::map<uint32_t, EmitterData>& EmitterCache()
{
    // Built on first call, so registration works however early it runs. Map nodes do not move on
    // insertion, which keeps handed-out pointers valid as the cache grows.
    static std::map<uint32_t, EmitterData> cache;
    return cache;
}

std::map<uint32_t, AcidEffectData>& EffectCache()
{
    static std::map<uint32_t, AcidEffectData> cache;
    return cache;
}

} // namespace

// Entries are replaced in place so that pointers held by live emitters stay valid.
void eRegisterEmitterData(const EmitterData& data) { EmitterCache()[data.key] = data; }
// The record's address survives a replacement, but its vectors are reassigned, so don't hold
// pointers to their elements across this call.
void eRegisterAcidEffectData(const AcidEffectData& data) { EffectCache()[data.key] = data; }

const EmitterData* eGetEmitterData(uint32_t key)
{
    auto it = EmitterCache().find(key);
    return it == EmitterCache().end() ? nullptr : &it->second;
}

const AcidEffectData* eGetAcidEffectData(uint32_t key)
{
    auto it = EffectCache().find(key);
    return it == EffectCache().end() ? nullptr : &it->second;
}

// Destroys the entries: every pointer obtained from the two getters dangles afterwards.
void eClearParticleData()
{
    EmitterCache().clear();
    EffectCache().clear();
}

uint32_t eEmitterDataClassKey()
{
    static const uint32_t key = Attrib::StringToKey("emitterdata");
    return key;
}

namespace {

// Reads the layout words in visitor order; false when the layout is too short.
struct LayoutReader {
    const uint8_t* p;
    size_t size;
    size_t at = 0;
    bool ok = true;
    template <class T>
    void operator()(T& v)
    {
        // A read past the end leaves v untouched and clears ok for good, so one test after the
        // last read is enough.
        if (at + 4 > size) {
            ok = false;
            return;
        }
        uint32_t w;
        std::memcpy(&w, p + at, 4);
        at += 4;
        // Floats take the word's bits unchanged; integers are converted by value, so a uint8_t
        // field keeps just the low byte (0x0101 becomes 1).
        if constexpr (std::is_same_v<T, float>)
            std::memcpy(&v, &w, 4);
        else
            v = T(w);
    }
};

} // namespace

int eLoadParticleCollections()
{
    Attrib::Database* db = Attrib::Database::Get();
    if (!db)
        return 0;
    int taken = 0;
    if (Attrib::Class* c = db->GetClass(eEmitterDataClassKey())) {
        const uint32_t size = c->GetLayoutSize();
        for (uint32_t key = c->GetFirstCollection(); key != 0; key = c->GetNextCollection(key)) {
            const Attrib::Collection* col = c->GetCollection(key);
            if (!col || !col->GetLayout() || size < kEmitterLayoutBytes) {
                std::fprintf(stderr, "emitter collection 0x%08X refused: no layout of %u bytes\n", key,
                             kEmitterLayoutBytes);
                continue;
            }
            // The visitor does not fill lights, so replacing an entry leaves that list empty.
            EmitterData e;
            e.key = key;
            LayoutReader r{static_cast<const uint8_t*>(col->GetLayout()), size};
            VisitEmitterLayout(e, r);
            if (!r.ok)
                continue;
            eRegisterEmitterData(e);
            ++taken;
        }
    }
    if (Attrib::Class* c = db->GetClass(kAcidEffectClassKey)) {
        const uint32_t size = c->GetLayoutSize();
        for (uint32_t key = c->GetFirstCollection(); key != 0; key = c->GetNextCollection(key)) {
            const Attrib::Collection* col = c->GetCollection(key);
            if (!col || !col->GetLayout() || size < kEffectLayoutBytes) {
                std::fprintf(stderr, "particle effect collection 0x%08X refused: no layout of %u bytes\n", key,
                             kEffectLayoutBytes);
                continue;
            }
            LayoutReader r{static_cast<const uint8_t*>(col->GetLayout()), size};
            AcidEffectData d;
            d.key = key;
            uint32_t count = 0, ranges = 0;
            r(count);
            r(ranges);
            // All 16 key slots and range pairs are read whatever count says, because later fields
            // have fixed places: keys start at byte 8, ranges at 72, word at 200.
            uint32_t keys[kEffectLayoutEmitters];
            float range[kEffectLayoutEmitters][2];
            for (uint32_t& k : keys)
                r(k);
            for (auto& pair : range)
                r(pair[0]), r(pair[1]);
            r(d.word), r(d.cullValue), r(d.radius), r(d.group), r(d.farDistance), r(d.nearDistance), r(d.coneCosine);
            // Bounds count before it indexes the arrays. Ranges must be absent or match: 3
            // emitters with 2 ranges are refused.
            if (!r.ok || count > uint32_t(kEffectLayoutEmitters) || (ranges != 0 && ranges != count)) {
                std::fprintf(stderr, "particle effect collection 0x%08X refused: %u emitter(s)\n", key, count);
                continue;
            }
            d.emitters.assign(keys, keys + count);
            for (uint32_t i = 0; i < ranges; ++i)
                d.intensityRanges.emplace_back(range[i][0], range[i][1]);
            eRegisterAcidEffectData(d);
            ++taken;
        }
    }
    return taken;
}
