/*
 * Serialises emitter and effect records into fixed-size layouts and files them in a vault as
 * collections of two classes. One word writer serves both layouts: the emitter's field order comes
 * from VisitEmitterLayout, the effect's is spelled out here. The pack function adds the database,
 * then the classes with their data, and calls Build last.
 */
#include "formats/ParticleCollectionWriter.h"

#include "game/core/attrib/AttribKey.h"

#include <cstring>
#include <type_traits>

namespace nrtools {
namespace {

// Appends four bytes per value whatever its type: a float keeps its bit pattern, and other types
// are converted, so a true bool becomes 01 00 00 00.
struct LayoutWriter {
    std::vector<uint8_t>* out;
    template <class T>
    void operator()(T& v)
    {
        uint32_t w;
        if constexpr (std::is_same_v<T, float>)
            std::memcpy(&w, &v, 4);
        else
            w = uint32_t(v);
        for (int i = 0; i < 4; ++i)
            out->push_back(uint8_t(w >> (8 * i)));
    }
};

} // namespace

std::vector<uint8_t> EmitterLayoutBytes(const EmitterData& data)
{
    std::vector<uint8_t> out;
    // LayoutWriter takes its values by mutable reference, so the const record is copied first.
    EmitterData copy = data;
    VisitEmitterLayout(copy, LayoutWriter{&out});
    out.resize(kEmitterLayoutBytes, 0);
    return out;
}

std::vector<uint8_t> EffectLayoutBytes(const AcidEffectData& data)
{
    std::vector<uint8_t> out;
    LayoutWriter w{&out};
    uint32_t count = uint32_t(data.emitters.size());
    uint32_t ranges = uint32_t(data.intensityRanges.size());
    w(count);
    w(ranges);
    // Unused slots are written as zero keys, which keeps the ranges at byte 72 (8 + 16 x 4)
    // however many emitters there are.
    for (int i = 0; i < kEffectLayoutEmitters; ++i) {
        uint32_t key = size_t(i) < data.emitters.size() ? data.emitters[size_t(i)] : 0u;
        w(key);
    }
    for (int i = 0; i < kEffectLayoutEmitters; ++i) {
        float lo = 0, hi = 0;
        if (size_t(i) < data.intensityRanges.size())
            lo = data.intensityRanges[size_t(i)].first, hi = data.intensityRanges[size_t(i)].second;
        w(lo);
        w(hi);
    }
    AcidEffectData d = data;
    // The comma operator runs these left to right, which fixes the stored order. They fill bytes
    // 200 to 227, and the resize adds the last 12 zeros.
    w(d.word), w(d.cullValue), w(d.radius), w(d.group), w(d.farDistance), w(d.nearDistance), w(d.coneCosine);
    out.resize(kEffectLayoutBytes, 0);
    return out;
}

void AddParticleClasses(VaultWriter& w, const std::vector<EmitterData>& emitters,
                        const std::vector<AcidEffectData>& effects)
{
    struct ClassSpec {
        uint32_t key;
        uint16_t layout;
        size_t count;
    } classes[] = {{Attrib::StringToKey("emitterdata"), uint16_t(kEmitterLayoutBytes), emitters.size()},
                   {kAcidEffectClassKey, uint16_t(kEffectLayoutBytes), effects.size()}};
    for (int k = 0; k < 2; ++k) {
        VaultClass c;
        c.key = classes[k].key;
        // Reserves spare slots: 3 collections ask for 14, and an empty class still asks for 8.
        c.collectionSlots = uint32_t(classes[k].count * 2 + 8);
        c.layoutSize = classes[k].layout;
        w.AddClass(c);
        for (size_t i = 0; i < classes[k].count; ++i) {
            // The index k ties the order of `classes` to this choice: 0 is emitters, 1 is effects.
            // Reordering the table means changing this line and the key below.
            const std::vector<uint8_t> layout = k == 0 ? EmitterLayoutBytes(emitters[i]) : EffectLayoutBytes(effects[i]);
            VaultCollection col;
            col.key = k == 0 ? emitters[i].key : effects[i].key;
            col.classKey = c.key;
            col.hasLayout = true;
            // The layout goes in before its collection, which needs the returned offset.
            col.layoutOffset = w.AddData(layout.data(), layout.size());
            w.AddCollection(col);
        }
    }
}

std::vector<std::pair<std::string, uint32_t>> ParticleCollectionTypes()
{
    return {{"float", 4}, {"int32_t", 4}, {"bool", 1}};
}

std::vector<uint8_t> WriteParticleVaultPack(const std::vector<EmitterData>& emitters,
                                            const std::vector<AcidEffectData>& effects)
{
    VaultWriter w("db");
    w.AddDatabase(8, 256, ParticleCollectionTypes());
    AddParticleClasses(w, emitters, effects);
    return WriteVaultPack({{"db", w.Build()}});
}

} // namespace nrtools
