/*
 * Builds a throwaway attribute database with a single class, so that car sound tests can fill
 * records by key. The constructor lays out the fields once and keeps two tables: the definitions
 * handed to the class, and key-to-offset pairs used for writing. Add creates a collection, and the
 * setters look a field up in the offset table and write straight into that collection's layout.
 * The allocator hooks are swapped in before the first allocation and put back after the last
 * release, so records are usable only while the object that made them lives.
 */
#pragma once
// A small attribute database for the car sound tests: one class whose collections serve as audio
// records and as engine and exhaust sample records (bank names, gains, load range).
#include "game/audio/car/CarAudioAttributes.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

class CarAudioTestRecords {
public:
    static constexpr uint32_t kClass = 0x5A11D0C5u;
    static constexpr uint16_t kMaxBanks = 2;
    static constexpr uint16_t kMaxBands = 8;
    // The impact classes' keyed arrays: float thresholds, integer band ends, volumes and entries.
    static constexpr uint32_t kThresholds = 0xc6f6f5aa, kBandEnds = 0x8e99041b, kBandVolumes = 0x662a6646,
                              kEntries = 0xa7042983, kMoments = 0xb0e68581;

    // `floatArrays`: keys of further float arrays (up to kMaxBands values) the records hold.
    explicit CarAudioTestRecords(uint32_t classKey = kClass, const std::vector<uint32_t>& floatArrays = {})
    {
        // Has to come first: what is created below is allocated through these hooks and must be
        // freed by the matching Free.
        mPrevious = Attrib::SetAllocator(Attrib::AllocatorHooks{&Allocate, &Free, nullptr});
        static const Attrib::TypeSetup types[] = {{"Qv::Reflection::Text", 8}, {"float", 4}, {"int32_t", 4}};
        mDatabase = Attrib::Database::Create(16, types, 3);
        EXPECT_NE(mDatabase, nullptr);
        // A gtest ASSERT cannot be used in a constructor, so the failure is recorded and mClass
        // stays null, which makes Add return null.
        if (mDatabase == nullptr)
            return;
        const uint32_t text = Attrib::StringToKey("Qv::Reflection::Text");
        const uint32_t real = Attrib::StringToKey("float");
        const uint32_t integer = Attrib::StringToKey("int32_t");
        uint16_t at = 0;
        mDefinitions.push_back({CarAudio::SampleBanksKey(), text, at, 8, kMaxBanks,
                                uint8_t(Attrib::Definition::kInLayout | Attrib::Definition::kArray), 0});
        mOffsets.push_back({CarAudio::SampleBanksKey(), at});
        // An array takes an 8-byte header plus its full capacity: 8 + 8 * 2 = 24, so the first
        // float sits at offset 24 and the six floats end at 48.
        at = uint16_t(at + 8 + 8 * kMaxBanks);
        for (uint32_t key : {CarAudio::EngineGainKey(), CarAudio::ExhaustGainKey(), CarAudio::DirectionWeightKey(),
                             0x47a488adu, 0x1620258du, 0x16659f86u}) {
            mDefinitions.push_back({key, real, at, 4, 0, Attrib::Definition::kInLayout, 0});
            mOffsets.push_back({key, at});
            at = uint16_t(at + 4);
        }
        std::vector<uint32_t> arrays = {kThresholds, kBandEnds, kBandVolumes, kEntries, kMoments};
        arrays.insert(arrays.end(), floatArrays.begin(), floatArrays.end());
        for (uint32_t key : arrays) {
            const bool floats = key == kThresholds || std::find(floatArrays.begin(), floatArrays.end(), key) != floatArrays.end();
            mDefinitions.push_back({key, floats ? real : integer, at, 4, kMaxBands,
                                    uint8_t(Attrib::Definition::kInLayout | Attrib::Definition::kArray), 0});
            mOffsets.push_back({key, at});
            // Each of these arrays takes 8 + 4 * 8 = 40 bytes: the five built-in ones fill 48 to
            // 248, and one extra key makes the layout 288 bytes.
            at = uint16_t(at + 8 + 4 * kMaxBands);
        }
        // Reordering is harmless to the setters, because they go by mOffsets and each definition
        // carries its own offset.
        std::sort(mDefinitions.begin(), mDefinitions.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        Attrib::ClassSetup s;
        s.key = classKey;
        s.collectionSlots = 8;
        // The class gets a pointer into mDefinitions, so the vector must not grow or shrink after
        // this.
        s.definitions = mDefinitions.data();
        s.numDefinitions = uint16_t(mDefinitions.size());
        s.layoutSize = at;
        s.defaultSlots = uint16_t(mDefinitions.size() + 1);
        mClass = Attrib::Class::Create(s);
        EXPECT_TRUE(mClass != nullptr && mDatabase->AddClass(mClass));
    }
    ~CarAudioTestRecords()
    {
        // Collections go before their class, and the class before the final collection pass; the
        // old allocator returns only once nothing more is to be freed here.
        for (Attrib::Collection* c : mCollections)
            c->Release();
        if (Attrib::Database* db = Attrib::Database::Get()) {
            db->CollectGarbage();
            if (mClass != nullptr)
                mClass->Release();
            db->MarkExportUnbound();
            db->CollectGarbage();
        }
        Attrib::SetAllocator(mPrevious);
    }
    CarAudioTestRecords(const CarAudioTestRecords&) = delete;
    CarAudioTestRecords& operator=(const CarAudioTestRecords&) = delete;

    // A new record; null when the class could not be made.
    Attrib::Collection* Add(uint32_t key)
    {
        if (mClass == nullptr)
            return nullptr;
        Attrib::Collection* c = Attrib::Collection::CreateDynamic(mClass, nullptr, key, 8);
        if (c != nullptr)
            mCollections.push_back(c);
        return c;
    }
    // The record's bank names (texts must outlive the record).
    bool SetBanks(Attrib::Collection* c, const std::vector<const char*>& names) const
    {
        auto* a = reinterpret_cast<Attrib::Array*>(At(c, CarAudio::SampleBanksKey()));
        if (a == nullptr || !a->SetCount(uint32_t(names.size())))
            return false;
        // Copies the pointers, not the characters.
        for (size_t i = 0; i < names.size(); ++i)
            std::memcpy(a->GetElement(uint32_t(i)), &names[i], sizeof(const char*));
        return true;
    }
    // A layout array of 4-byte values (floats or integers by their bits).
    template <class T>
    bool SetArray(Attrib::Collection* c, uint32_t key, const std::vector<T>& values) const
    {
        static_assert(sizeof(T) == 4);
        auto* a = reinterpret_cast<Attrib::Array*>(At(c, key));
        if (a == nullptr || !a->SetCount(uint32_t(values.size())))
            return false;
        for (size_t i = 0; i < values.size(); ++i)
            std::memcpy(a->GetElement(uint32_t(i)), &values[i], 4);
        return true;
    }
    void SetFloat(Attrib::Collection* c, uint32_t key, float v) const
    {
        if (uint8_t* p = At(c, key))
            std::memcpy(p, &v, 4);
    }

private:
    // Null for a null record or a key that was not laid out, which the setters turn into false or,
    // in SetFloat, into no write.
    uint8_t* At(Attrib::Collection* c, uint32_t key) const
    {
        for (const auto& [k, offset] : mOffsets)
            if (k == key && c != nullptr)
                return static_cast<uint8_t*>(c->GetLayout()) + offset;
        return nullptr;
    }
    static void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
    static void Free(void*, void* block, size_t) { std::free(block); }

    Attrib::AllocatorHooks mPrevious;
    Attrib::Database* mDatabase = nullptr;
    Attrib::Class* mClass = nullptr;
    std::vector<Attrib::Collection*> mCollections;
    std::vector<Attrib::Definition> mDefinitions;
    std::vector<std::pair<uint32_t, uint16_t>> mOffsets;
};
