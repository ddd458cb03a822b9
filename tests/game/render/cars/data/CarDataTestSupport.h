#pragma once
// Shared pieces of the car part lookup tests: a chunk stream loaded into the car part database and
// the presets, a recording stand-in for the car and car part attributes, and a ride that records
// what the kit rules do to it.
#include "formats/CarPartDatabaseWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarPresets.h"
#include "game/render/cars/CarSlotNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace cardatatest {

// A chunk stream in 16-byte aligned memory, loaded chunk by chunk (database and presets) and
// unloaded in reverse.
class CarDataStream {
public:
    explicit CarDataStream(const std::vector<uint8_t>& bytes) : mSize(bytes.size())
    {
        mMem.reset(static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16 + 16)));
        std::memcpy(mMem.get(), bytes.data(), bytes.size());
        for (size_t at = 0; at < mSize; at += bChunkStep(mMem.get(), mSize, at))
            if (bChunk::At(mMem.get() + at)->GetID() != BCHUNK_NULL)
                mChunks.push_back(bChunk::At(mMem.get() + at));
        for (bChunk* c : mChunks)
            EXPECT_EQ(CarPartDatabase::LoadChunk(c) + CarPresets::LoadChunk(c), 1);
    }
    ~CarDataStream()
    {
        for (auto it = mChunks.rbegin(); it != mChunks.rend(); ++it) {
            CarPartDatabase::UnloadChunk(*it);
            CarPresets::UnloadChunk(*it);
        }
    }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> mMem;
    size_t mSize;
    std::vector<bChunk*> mChunks;
};

// The car and car part attributes, as a test sets them.
struct RecordedCollections : ICarPartCollections {
    std::map<uint32_t, CarPartCollectionRecord> parts;
    std::map<std::pair<uint32_t, std::string>, std::vector<uint32_t>> slotLists;
    std::map<std::tuple<uint32_t, int, int>, CarKitList> kits;
    std::map<uint32_t, int32_t> paintStyles;
    std::vector<uint32_t> streamed;
    // (car, collection, kit type) triples that fit.
    std::vector<std::tuple<uint32_t, uint32_t, int>> fits;

    bool ReadPartCollection(uint32_t key, CarPartCollectionRecord* out) override
    {
        auto it = parts.find(key);
        if (it == parts.end())
            return false;
        *out = it->second;
        return true;
    }
    bool HasCarKits(uint32_t car) override
    {
        for (const auto& k : kits)
            if (std::get<0>(k.first) == car)
                return true;
        return false;
    }
    bool GetSlotCollections(uint32_t car, const char* name, std::vector<uint32_t>* out) override
    {
        auto it = slotLists.find({car, name});
        if (it == slotLists.end())
            return false;
        *out = it->second;
        return true;
    }
    bool GetKitList(uint32_t car, int type, int level, CarKitList* out) override
    {
        auto it = kits.find({car, type, level});
        if (it == kits.end())
            return false;
        *out = it->second;
        return true;
    }
    bool PartFitsKit(uint32_t car, uint32_t collection, int, int type) override
    {
        for (const auto& f : fits)
            if (f == std::make_tuple(car, collection, type))
                return true;
        return false;
    }
    bool GetPaintStyle(uint32_t car, int32_t* out) override
    {
        auto it = paintStyles.find(car);
        if (it == paintStyles.end())
            return false;
        *out = it->second;
        return true;
    }
    bool IsModelStreamed(uint32_t key) override
    {
        return std::find(streamed.begin(), streamed.end(), key) != streamed.end();
    }
};

// A ride that keeps its 115 slots and records the rest of what it is told.
struct RecordedRide : ICarKitRide {
    uint32_t car = 0;
    std::optional<CarPart> slots[kNumCarSlots];
    int kitType = -1, kitLevel = -1;
    int stockPaints = 0;
    int32_t paintStyle = 1;
    bool bodyPaintSet = false;
    uint32_t bodyPaintKey = 0, bodySwatch = 0;
    std::vector<CarPart> vinyls;
    std::vector<std::vector<uint8_t>> vinylColours;

    uint32_t GetCarTypeKey() const override { return car; }
    const CarPart* GetInstalledPart(int slot) const override
    {
        return slot >= 0 && slot < kNumCarSlots && slots[slot] ? &*slots[slot] : nullptr;
    }
    void SetPart(int slot, const CarPart* part, bool) override
    {
        if (part != nullptr && part->valid)
            slots[slot] = *part;
        else
            slots[slot].reset();
    }
    void SetKit(int type, int level) override { kitType = type, kitLevel = level; }
    void ApplyStockPaints() override { ++stockPaints; }
    void SetPaintStyle(int32_t style) override { paintStyle = style; }
    void SetBodyPaint(uint32_t key, uint32_t swatch, float, float) override
    {
        bodyPaintSet = true;
        bodyPaintKey = key;
        bodySwatch = swatch;
    }
    void ClearBodyPaint() override { bodyPaintSet = false; }
    void ClearVinylLayers() override
    {
        vinyls.clear();
        vinylColours.clear();
    }
    void AddVinylLayer(const CarPart& part, const uint8_t*, const uint8_t* colours) override
    {
        vinyls.push_back(part);
        vinylColours.push_back(colours != nullptr ? std::vector<uint8_t>(colours, colours + 12) : std::vector<uint8_t>{});
    }
};

// Installs a recording stand-in for the test's lifetime.
template <class Interface>
class ScopedSeam {
public:
    explicit ScopedSeam(Interface* object) : mPrevious(Seam<Interface>::Install(object)) {}
    ~ScopedSeam() { Seam<Interface>::Install(mPrevious); }

private:
    Interface* mPrevious;
};

// A part database for two cars: parts are added per car in car order, each with its group, level
// and name (the part key is the name's bStringHash).
struct LookupPack {
    nrtools::CarPartPackWriter pack;
    std::vector<std::string> cars;

    explicit LookupPack(std::vector<std::string> carNames) : cars(std::move(carNames))
    {
        std::vector<uint32_t> keys;
        for (const std::string& c : cars)
            keys.push_back(bStringHash(c.c_str()));
        pack.SetCarTypeKeys(keys);
    }
    void Part(int car, int group, int level, const std::string& name,
              std::vector<std::pair<uint32_t, uint32_t>> more = {})
    {
        more.push_back({CarPartKeys::PartIdUpgradeGroup(), uint32_t(group) << 8 | uint32_t(level)});
        const uint16_t list = pack.AddAttributeList(more);
        pack.AddPart({1, uint8_t(car), list, 0, uint16_t(partIndex++), 0, bStringHash(name.c_str())});
    }
    // Car types, slot templates (every slot searches the car itself unless overridden) and pack.
    std::vector<uint8_t> Bytes(const std::vector<nrtools::SlotOverrideSpec>& overrides = {},
                               const std::vector<nrtools::CarPresetSpec>& presets = {}, int typeClass = 0) const
    {
        nrtools::ChunkWriter w;
        std::vector<nrtools::CarTypeRecordSpec> types;
        for (size_t i = 0; i < cars.size(); ++i)
            types.push_back({cars[i], "", "", 0, int32_t(i + 1), typeClass, 0});
        nrtools::WriteCarTypeChunk(w, types);
        nrtools::WriteSlotTemplateChunk(w, {}, overrides);
        pack.Write(w);
        if (!presets.empty())
            nrtools::WriteCarPresetChunk(w, presets);
        return w.Take();
    }
    int partIndex = 0;
};

inline uint32_t H(const std::string& s) { return bStringHash(s.c_str()); }

} // namespace cardatatest
