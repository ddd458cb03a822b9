#pragma once
// The car part collections as the attribute database holds them: a car type's "car" collection
// (keyed by the lower-case key of the car type's name) refers, in its layout at +12, to the
// car's part table, whose attribute per slot name is an array of part collection references; each
// part collection (class "car_part") holds in its 20-byte layout the part set's kind at +8 and its
// first and last part index at +12 and +16 (the first is the kit number a kit number of -1 stands
// for), with the "group" text and the kit reference 0x91DA5086 as attributes.
#include "game/render/cars/CarPartCollections.h"

class CarPartAttributes final : public ICarPartCollections {
public:
    static constexpr uint32_t kPartTableReferenceAt = 12;
    static constexpr uint32_t kKindAt = 8;
    static constexpr uint32_t kFirstIndexAt = 12;
    static constexpr uint32_t kLastIndexAt = 16;
    static constexpr uint32_t kKitReferenceKey = 0x91DA5086u;
    static constexpr uint32_t kKitKindAt = 8; // the kit collection's kind byte (1: wide-body kit)

    bool ReadPartCollection(uint32_t collectionKey, CarPartCollectionRecord* out) override;
    bool GetSlotCollections(uint32_t carTypeKey, const char* slotAttributeName, std::vector<uint32_t>* out) override;

    // The car part class key ("car_part").
    static uint32_t PartClassKey();
    // Fills Seam<ICarPartCollections> with the one instance.
    static void Install();
};
