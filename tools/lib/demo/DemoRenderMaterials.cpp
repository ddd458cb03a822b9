/*
 * Registers one vault class and gives it one collection per material, each keyed by its own name
 * and holding a single text node that names the effect.
 */
#include "demo/DemoRenderMaterials.h"

#include "game/core/attrib/AttribKey.h"

namespace nrtools {

namespace {

constexpr uint8_t kPointerNode = 0x00;
constexpr uint8_t kDefNode = 0x00;

uint32_t Key(const char* name)
{
    return Attrib::StringToKey(name);
}

} // namespace

uint32_t DemoRenderMaterialKey(const char* name)
{
    return Key(name);
}

void AddDemoRenderMaterials(VaultWriter& w)
{
    VaultClass materials;
    materials.key = Key("render_materials");
    // One slot for each of the four entries of kMaterials below, so a new entry needs this count
    // raised with it.
    materials.collectionSlots = 4;
    materials.definitions = {{Key("fx_filename"), Key("Qv::Reflection::Text"), 0, 4, 0, kDefNode}};
    w.AddClass(materials);
    const struct {
        const char* name;
        const char* effect;
    } kMaterials[] = {{kDemoWorldMaterial, "world"}, {kDemoCarBodyMaterial, "car"}, {kDemoSkyMaterial, "sky"},
                   {kDemoSkinMaterialName, "skin"}};
    for (const auto& m : kMaterials) {
        VaultCollection c;
        c.key = Key(m.name);
        c.classKey = materials.key;
        // Key and text type repeat those of the class's definition above, so the two change
        // together.
        c.nodes.push_back({Key("fx_filename"), w.AddText(m.effect), Key("Qv::Reflection::Text"), kPointerNode});
        w.AddCollection(c);
    }
}

} // namespace nrtools
