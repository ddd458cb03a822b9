#pragma once
// The car part collections as the attribute database holds them: a car type's "car" collection
// (keyed by the lower-case key of the car type's name) refers, in its layout at +12, to the
// car's part table, whose attribute per slot name is an array of part collection references; each
// part collection (class "car_part") holds in its 20-byte layout the part set's kind at +8 and its
// first and last part index at +12 and +16 (the first is the kit number a kit number of -1 stands
// for), with the "group" text and the kit reference 0x91DA5086 as attributes.
//
// Kits: the car collection's layout refers, at +36, to the car's kit table. The table holds one
// array of part collection references per kit type ("kit_base", "kit_stock", "kit_radazevidi",
// "kit_widebody"), element n being the kit of level n; the collection a kit names lists the kit's
// part collections in its "part" attribute (a single reference counts as a list of one). Each
// listed part collection goes into the car slot its "group" names. The table's byte arrays
// 0xA9CA6C6F and 0x83CBDF32 give, per kit level, the upgrade level of the radazevidi and the
// widebody kits (255 past their end); the base and stock kits are of upgrade level 0.
#include "game/render/cars/CarPartCollections.h"

class CarPartAttributes final : public ICarPartCollections {
public:
    static constexpr uint32_t kPartTableReferenceAt = 12;
    static constexpr uint32_t kKindAt = 8;
    static constexpr uint32_t kFirstIndexAt = 12;
    static constexpr uint32_t kLastIndexAt = 16;
    static constexpr uint32_t kKitReferenceKey = 0x91DA5086u;
    static constexpr uint32_t kKitKindAt = 8; // the kit collection's kind byte (1: wide-body kit)
    static constexpr uint32_t kKitTableReferenceAt = 36;
    static constexpr uint32_t kRadazevidiLevelsKey = 0xA9CA6C6Fu;
    static constexpr uint32_t kWidebodyLevelsKey = 0x83CBDF32u;
    // The kit table's list of each kit type, by kit type 0..3.
    static constexpr const char* kKitListNames[4] = {"kit_base", "kit_stock", "kit_radazevidi", "kit_widebody"};
    // The attribute of a kit's collection that lists its parts.
    static constexpr const char* kKitPartsName = "part";

    bool ReadPartCollection(uint32_t collectionKey, CarPartCollectionRecord* out) override;
    bool GetSlotCollections(uint32_t carTypeKey, const char* slotAttributeName, std::vector<uint32_t>* out) override;
    bool HasCarKits(uint32_t carTypeKey) override;
    bool GetKitList(uint32_t carTypeKey, int kitType, int kitLevel, CarKitList* out) override;
    // Whether any level of the kit type lists the part collection.
    bool PartFitsKit(uint32_t carTypeKey, uint32_t partCollectionKey, int slot, int kitType) override;

    // The car part class key ("car_part").
    static uint32_t PartClassKey();
    // Fills Seam<ICarPartCollections> with the one instance.
    static void Install();
};
