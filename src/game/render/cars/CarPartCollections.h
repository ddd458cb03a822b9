#pragma once
// What the car part lookups, kits and stock parts read of the game data: the records of the car
// part class collections, and a car type's `car` attributes (its per-slot part lists, its kit
// lists, its paint style). Reached through Seam<ICarPartCollections>; the methods below are the
// do-nothing default used while the attribute side that answers them is absent: no collection
// has a record and no car type has attributes.
#include "game/engine/Seam.h"

#include <cstdint>
#include <vector>

// A car part class collection read as the kit and lookup rules need it.
struct CarPartCollectionRecord {
    const char* baseName = nullptr;   // the shared part set's name, or none
    const char* suffixName = "";      // the slot text of the part's name
    int32_t kind = 0;                 // 1: body part of a shared set, 2: keepable, 3: searched by database
    int32_t defaultKit = 0;           // the kit number a kit number of -1 stands for
    const char* group = nullptr;      // the collection's "group" string attribute, or none
    bool hasKit = false;              // the collection carries a kit reference (key 0x91DA5086)
    uint8_t kitKind = 0;              // that kit collection's kind byte (1: wide-body kit)
    const char* slotName = nullptr;   // the car slot the part is for, or none
    bool hasModelReference = false;   // the collection names a model of its own
    uint32_t modelKey = 0;            // that model's level-0 name key
};

// One kit list of a car type: the part collections it installs and the upgrade level byte of the
// car's kit list at the kit level (255 when out of range).
struct CarKitList {
    std::vector<uint32_t> partCollections;
    uint8_t upgradeLevel = 0;
};

class ICarPartCollections {
public:
    static constexpr const char* kSubsystem = "car part collections";
    virtual ~ICarPartCollections() = default;

    // The record of a car part class collection; false when it does not exist.
    virtual bool ReadPartCollection(uint32_t collectionKey, CarPartCollectionRecord* out)
    {
        (void)collectionKey, (void)out;
        return false;
    }
    // Whether the car type has `car` attributes with a kit reference.
    virtual bool HasCarKits(uint32_t carTypeKey) { (void)carTypeKey; return false; }
    // The part collections listed for a slot attribute name (null keys included as 0); false when
    // the car type, the name or the list is missing.
    virtual bool GetSlotCollections(uint32_t carTypeKey, const char* slotAttributeName, std::vector<uint32_t>* out)
    {
        (void)carTypeKey, (void)slotAttributeName, (void)out;
        return false;
    }
    // Kit list `kitType` (0..3) of the car type at `kitLevel`; false when there is none.
    virtual bool GetKitList(uint32_t carTypeKey, int kitType, int kitLevel, CarKitList* out)
    {
        (void)carTypeKey, (void)kitType, (void)kitLevel, (void)out;
        return false;
    }
    // Whether a part installed in a slot belongs to the kit `kitType` of the car type.
    virtual bool PartFitsKit(uint32_t carTypeKey, uint32_t partCollectionKey, int slot, int kitType)
    {
        (void)carTypeKey, (void)partCollectionKey, (void)slot, (void)kitType;
        return false;
    }
    // The car's paint style attribute (0x37cf5e49); false when absent.
    virtual bool GetPaintStyle(uint32_t carTypeKey, int32_t* out)
    {
        (void)carTypeKey, (void)out;
        return false;
    }
    // Whether a model is present in the streaming pack index.
    virtual bool IsModelStreamed(uint32_t modelKey) { (void)modelKey; return false; }
};
