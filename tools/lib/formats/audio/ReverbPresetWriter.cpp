/*
 * Writes world and wall reverb presets as two attribute classes. Each preset's fixed floats go to
 * the vault's data as one block reached through the layout offset, while optional values become
 * inline nodes that are left out when unset. A world names its wall preset by key only, and
 * nothing here checks that such a wall is in the list. WriteReverbVaultPack registers the types,
 * adds both classes and builds the pack; the Demo functions give ready presets to pass in.
 */
#include "formats/audio/ReverbPresetWriter.h"

#include "game/core/attrib/AttribKey.h"

#include <cstdio>
#include <cstring>

namespace nrtools {

namespace {

constexpr uint32_t kWorldClass = 0x41147393u;
constexpr uint32_t kWallClass = 0x91a9a3c3u;
constexpr uint32_t kTransitionTime = 0xf1510550u;
constexpr uint32_t kWorldWallPreset = 0x0a2e28c8u;
constexpr uint32_t kRollOff = 0xe32f5ed5u;
// Index i here belongs to oscillator[i] of the wall spec, so both have to keep the same order.
constexpr uint32_t kOscillator[6] = {0x43279a6cu, 0xf5bf6acfu, 0x42ca8422u, 0xd7778814u, 0x111a60a0u, 0x02f66ad1u};
constexpr uint8_t kReverbDefLayout = 0x02;
constexpr uint8_t kReverbInlineNode = 0x40;

uint32_t ReverbTypeKey(const char* name) { return Attrib::StringToKey(name); }

// Copies the bits without converting, so 2.0f is stored as 0x40000000.
uint32_t FloatBits(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

// The layout fields are named by class and position ("WorldReverb07").
void AddLayoutDefinitions(VaultClass& cls, const char* stem, int count)
{
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%02d", stem, i);
        // Field i lies 4 * i bytes into the layout, so WorldReverb07 is at offset 28. The key is
        // made from the zero-padded name, so changing the format changes the stored keys.
        cls.definitions.push_back({Attrib::StringToKey(name), ReverbTypeKey("float"), uint16_t(4 * i), 4, 0, kReverbDefLayout});
    }
}

} // namespace

std::vector<std::pair<std::string, uint32_t>> ReverbAttributeTypes() { return {{"float", 4}, {"uint32_t", 4}}; }

WorldReverbPresetSpec DemoWorldReverbPreset(uint32_t key)
{
    WorldReverbPresetSpec p;
    p.key = key;
    // Low-pass right/left 6000 Hz, high-pass 200 Hz, filter gains 0.5, delays 0.08 / 0.11 s with
    // feedback 0.3, LFO rates 0.5 Hz and depths 0.1, pan LFO rate 0.2 Hz, depth 0.2; reverb time
    // 1.5 s in a 40 m space, brightness 0.6; delay sends 0.4 and gains 0.8.
    const float layout[23] = {6000.0f, 200.0f, 0.5f, 0.11f, 0.5f, 0.1f, 0.3f, 0.2f, 0.2f, 1.5f, 40.0f, 0.8f,
                              0.4f,    0.8f,   0.4f, 0.6f,  6000.0f, 200.0f, 0.5f, 0.08f, 0.5f, 0.1f, 0.3f};
    // Copies 23 floats, 92 bytes; both arrays need the same length. The wall preset keeps its 0,
    // so no node is written for it.
    std::memcpy(p.layout, layout, sizeof layout);
    p.transitionTime = 2.0f;
    return p;
}

WallReverbPresetSpec DemoWallReverbPreset(uint32_t key)
{
    WallReverbPresetSpec p;
    p.key = key;
    const float layout[20] = {0.0f, 0.5f, 1.0f, 0.25f, 0.2f, 1.0f, 1200.0f, 0.9f, 20.0f, 0.7f,
                              0.5f, 0.0f, 0.3f, 1.0f, 1.5f, 0.0f, 8000.0f, 150.0f, 0.6f, 0.01f};
    std::memcpy(p.layout, layout, sizeof layout);
    p.rollOff = 10.0f;
    const float oscillator[6] = {1.0f, 3.0f, 0.0f, 1.0f, 0.05f, 1.5f};
    // The targets are optionals, so they are assigned one by one rather than copied as bytes; each
    // one becomes set, the 0.0 included.
    for (int i = 0; i < 6; ++i)
        p.oscillator[i] = oscillator[i];
    return p;
}

void AddReverbPresetClasses(VaultWriter& w, const std::vector<WorldReverbPresetSpec>& worlds,
                            const std::vector<WallReverbPresetSpec>& walls)
{
    VaultClass world;
    world.key = kWorldClass;
    world.collectionSlots = VaultTableSlots(uint32_t(worlds.size() + 1));
    // The 23 has to agree with the definition count below and with the layout array in the spec,
    // whose bytes are stored whole.
    world.layoutSize = 23 * 4;
    AddLayoutDefinitions(world, "WorldReverb", 23);
    world.definitions.push_back({kTransitionTime, ReverbTypeKey("float"), 0, 4, 0, 0});
    world.definitions.push_back({kWorldWallPreset, ReverbTypeKey("uint32_t"), 0, 4, 0, 0});
    w.AddClass(world);
    for (const WorldReverbPresetSpec& p : worlds) {
        VaultCollection c;
        c.key = p.key;
        c.classKey = kWorldClass;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(p.layout, sizeof p.layout);
        // Presence decides, not value: a transition time of 0 is still written.
        if (p.transitionTime)
            c.nodes.push_back({kTransitionTime, FloatBits(*p.transitionTime), ReverbTypeKey("float"), kReverbInlineNode});
        // Here 0 itself means no wall preset, so a wall with key 0 cannot be referred to.
        if (p.wallPreset != 0)
            c.nodes.push_back({kWorldWallPreset, p.wallPreset, ReverbTypeKey("uint32_t"), kReverbInlineNode});
        w.AddCollection(c);
    }

    VaultClass wall;
    wall.key = kWallClass;
    wall.collectionSlots = VaultTableSlots(uint32_t(walls.size() + 1));
    wall.layoutSize = 20 * 4;
    AddLayoutDefinitions(wall, "WallReverb", 20);
    wall.definitions.push_back({kRollOff, ReverbTypeKey("float"), 0, 4, 0, 0});
    for (uint32_t k : kOscillator)
        wall.definitions.push_back({k, ReverbTypeKey("float"), 0, 4, 0, 0});
    w.AddClass(wall);
    for (const WallReverbPresetSpec& p : walls) {
        VaultCollection c;
        c.key = p.key;
        c.classKey = kWallClass;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(p.layout, sizeof p.layout);
        if (p.rollOff)
            c.nodes.push_back({kRollOff, FloatBits(*p.rollOff), ReverbTypeKey("float"), kReverbInlineNode});
        // Each value is tested alone, so a wall may carry just some of the six; the unset ones
        // leave no node.
        for (int i = 0; i < 6; ++i)
            if (p.oscillator[i])
                c.nodes.push_back({kOscillator[i], FloatBits(*p.oscillator[i]), ReverbTypeKey("float"), kReverbInlineNode});
        w.AddCollection(c);
    }
}

std::vector<uint8_t> WriteReverbVaultPack(const std::vector<WorldReverbPresetSpec>& worlds,
                                          const std::vector<WallReverbPresetSpec>& walls)
{
    VaultWriter w("db");
    w.AddDatabase(4, 64, ReverbAttributeTypes());
    AddReverbPresetClasses(w, worlds, walls);
    return WriteVaultPack({{"db", w.Build()}});
}

} // namespace nrtools
