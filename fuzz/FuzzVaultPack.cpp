// The vault-pack loader on damaged packs: a small valid pack is built once with the vault writer,
// each input edits it (pairs of position and byte, or a cut), and the load either binds or fails
// with an error; whatever bound is unloaded again as the game unloads a vault.
// fuzz least_cov: 2550
#include <cstring>
#include <vector>

#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"

using namespace Attrib;

namespace {

uint32_t Key(const char* name) { return StringToKey(name); }

std::vector<uint8_t> BuildPack()
{
    nrtools::VaultWriter w("db");
    w.SetVersion(2, 7);
    w.AddDatabase(8, 64, {{"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}, {"Curve", 48}, {"AxlePairCurve", 96}});
    nrtools::VaultClass car;
    car.key = Key("car");
    car.collectionSlots = 4;
    car.layoutSize = 16;
    car.definitions = {{Key("mass"), Key("float"), 0, 4, 0, 0x02},
                       {Key("speed"), Key("int32_t"), 0, 4, 0, 0x00},
                       {Key("tags"), Key("int32_t"), 0, 4, 0, 0x01},
                       {Key("rival"), Key("Attrib::RefSpec"), 0, 12, 0, 0x20},
                       {Key("torque"), Key("Curve"), 0, 48, 0, 0x20},
                       {Key("grip"), Key("AxlePairCurve"), 0, 96, 0, 0x20},
                       {Key("steps"), Key("Curve"), 0, 48, 0, 0x21}};
    w.AddClass(car);
    const float mass[4] = {1000.0f, 0, 0, 0};
    nrtools::VaultCollection def{Key("default"), Key("car"), 0, 0, 0, true, w.AddData(mass, sizeof mass),
                                 {{Key("speed"), 100, Key("int32_t"), 0x40}}};
    w.AddCollection(def);
    // An array block: 16-bit allocated count, count, element size, 0, then the elements.
    const uint16_t tagsHeader[4] = {2, 2, 4, 0};
    const int32_t tagValues[2] = {7, 8};
    uint8_t tags[16];
    std::memcpy(tags, tagsHeader, 8);
    std::memcpy(tags + 8, tagValues, 8);
    const uint32_t tagsAt = w.AddData(tags, sizeof tags);
    const uint32_t ref[3] = {Key("car"), Key("default"), 0};
    const uint32_t refAt = w.AddData(ref, sizeof ref);
    nrtools::VaultCollection sport{Key("sport"), Key("car"), Key("default"), 0, 0, true, w.AddData(mass, sizeof mass),
                                   {{Key("tags"), tagsAt, Key("int32_t"), 0x02},
                                    {Key("rival"), refAt, Key("Attrib::RefSpec"), 0}}};
    // Curves in their stored layout: pointer slots into the data block with fix-ups.
    nrtools::VaultWriter::CurveData curve;
    curve.xMax = 100.0f, curve.yMax = 2.0f;
    curve.x = {0.0f, 0.5f, 1.0f}, curve.y = {0.0f, 0.25f, 1.0f}, curve.y2 = {0.0f, 0.1f, 0.0f};
    sport.nodes.push_back({Key("torque"), w.AddCurves({curve}), Key("Curve"), 0});
    sport.nodes.push_back({Key("grip"), w.AddCurves({curve, curve}), Key("AxlePairCurve"), 0});
    sport.nodes.push_back({Key("steps"), w.AddCurves({curve, nrtools::VaultWriter::CurveData{}}, true), Key("Curve"), 0x02});
    w.AddCollection(sport);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> good = BuildPack();
    std::vector<uint8_t> pack = good;
    size_t i = 0;
    if (size % 3 == 1) // a cut, then edits
        pack.resize(data[i++] * pack.size() / 256);
    for (; i + 3 <= size && !pack.empty(); i += 3)
        pack[(size_t(data[i]) << 8 | data[i + 1]) % pack.size()] = data[i + 2];
    void* bin = nullptr;
    Vault* v = LoadVaultPack(pack.data(), pack.size(), "db", &bin, 0, 0, true);
    if (!v && size == 0)
        __builtin_trap(); // the pack as written must load
    if (v) {
        v->Unbind(0);
        CollectGarbage();
        v->Release();
        UnregisterMemoryFile("db.bin");
        UnregisterVault("db.vlt");
        CollectGarbage();
    }
    return 0;
}
