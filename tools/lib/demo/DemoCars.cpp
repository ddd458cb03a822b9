#include "demo/DemoCars.h"

#include "formats/CarPartDatabaseWriter.h"
#include "game/core/string/bStringHash.h"

namespace nrtools {

const std::vector<DemoCarType>& DemoCarTypes()
{
    static const std::vector<DemoCarType> types = {
        {"ptn_901_tur_06", "ptn_901", 1, 0, 120},
        {"default", "default", 2, 0, 100},
    };
    return types;
}

void WriteDemoCarPartDatabase(ChunkWriter& bundle)
{
    std::vector<CarTypeRecordSpec> records;
    std::vector<uint32_t> keys;
    for (const DemoCarType& t : DemoCarTypes()) {
        records.push_back({t.name, t.baseName, std::string("CARS\\") + t.name + "\\GEOMETRY.BIN", 0, t.id, t.typeClass, 0});
        keys.push_back(bStringHash(t.name));
    }
    WriteCarTypeChunk(bundle, records);
    // Every slot's default model keys are the car type's own key.
    WriteSlotTemplateChunk(bundle, {}, {});

    // A body part per car type: named "<car type>_BODY", with models "<car type>_KIT00_<letter>" for
    // LODs 0..2.
    CarPartPackWriter pack;
    const uint32_t body = pack.AddString("BODY");
    const uint32_t kit = pack.AddString("KIT00");
    const uint32_t letters = pack.AddString("ABCDE");
    pack.SetCarTypeKeys(keys);
    const uint16_t list = pack.AddAttributeList({{bStringHash("PART_NAME_SELECTOR"), 0},
                                                 {bStringHash("PART_NAME_OFFSETS"), CarPartPackWriter::Pair(body)},
                                                 {bStringHash("LOD_NAME_PREFIX_SELECTOR"), 0},
                                                 {bStringHash("LOD_BASE_NAME"), CarPartPackWriter::Pair(kit)},
                                                 {bStringHash("LOD_CHARACTERS_OFFSET"), letters},
                                                 {bStringHash("MAX_LOD"), 2}});
    for (size_t i = 0; i < keys.size(); ++i)
        pack.AddPart({1, uint8_t(i), list, 0, uint16_t(i), 0, 0});
    pack.Write(bundle);
}

} // namespace nrtools
