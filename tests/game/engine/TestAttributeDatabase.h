#pragma once
// A small attribute database built in code, for the tests whose code reads attributes: classes with
// layout fields (scalars and float arrays) and dynamic collections whose layout values the test
// writes. It is the one database while it lives and goes away with everything in it.
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

class TestAttributeDatabase {
public:
    // A layout field: a 32-bit scalar, or an array of up to `maxCount` 32-bit values; a field
    // marked `reference` holds attribute references ("Attrib::RefSpec", 12 bytes each) instead,
    // one marked `text` a text pointer (a plain 8-byte "const char*" the test writes).
    struct Field {
        uint32_t key;
        uint16_t offset;
        uint16_t maxCount = 0; // 0 for a scalar
        bool reference = false;
        bool text = false;
    };

    TestAttributeDatabase()
    {
        mPrevious = Attrib::SetAllocator(Attrib::AllocatorHooks{&Allocate, &Free, nullptr});
        static const Attrib::TypeSetup types[] = {
            {"float", 4}, {"int32_t", 4}, {"Attrib::RefSpec", 12}, {"const char*", sizeof(const char*)}};
        mDatabase = Attrib::Database::Create(16, types, 4);
        EXPECT_NE(mDatabase, nullptr) << "another attribute database is alive";
    }
    ~TestAttributeDatabase()
    {
        for (Attrib::Collection* c : mCollections)
            c->Release();
        if (Attrib::Database* db = Attrib::Database::Get()) {
            db->CollectGarbage();
            for (Attrib::Class* c : mClasses)
                c->Release();
            db->MarkExportUnbound();
            db->CollectGarbage();
        }
        Attrib::SetAllocator(mPrevious);
    }
    TestAttributeDatabase(const TestAttributeDatabase&) = delete;
    TestAttributeDatabase& operator=(const TestAttributeDatabase&) = delete;

    // A class of float fields (its layout is as long as the last field needs).
    void AddClass(uint32_t classKey, const std::vector<Field>& fields)
    {
        const uint32_t floatType = Attrib::StringToKey("float");
        const uint32_t referenceType = Attrib::StringToKey("Attrib::RefSpec");
        const uint32_t textType = Attrib::StringToKey("const char*");
        std::vector<Attrib::Definition>& defs = mDefinitions.emplace_back();
        uint16_t layoutSize = 4;
        for (const Field& f : fields) {
            const bool array = f.maxCount > 0;
            const uint8_t flags = Attrib::Definition::kInLayout | (array ? Attrib::Definition::kArray : 0);
            const uint16_t size = f.reference ? 12 : f.text ? uint16_t(sizeof(const char*)) : 4;
            const uint32_t type = f.reference ? referenceType : f.text ? textType : floatType;
            defs.push_back(Attrib::Definition{f.key, type, f.offset, size, f.maxCount, flags, 0});
            const uint16_t end = uint16_t(f.offset + (array ? 8 + size * f.maxCount : size));
            layoutSize = end > layoutSize ? end : layoutSize;
        }
        std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        Attrib::ClassSetup s;
        s.key = classKey;
        s.collectionSlots = 8;
        s.definitions = defs.data();
        s.numDefinitions = uint16_t(defs.size());
        s.layoutSize = layoutSize;
        s.defaultSlots = uint16_t(defs.size() + 1);
        Attrib::Class* cls = Attrib::Class::Create(s);
        ASSERT_NE(cls, nullptr);
        ASSERT_TRUE(mDatabase->AddClass(cls));
        mClasses.push_back(cls);
    }
    // A dynamic collection of the class; its layout starts zeroed.
    Attrib::Collection* AddCollection(uint32_t classKey, uint32_t key)
    {
        Attrib::Class* cls = mDatabase->GetClass(classKey);
        EXPECT_NE(cls, nullptr);
        Attrib::Collection* c = cls != nullptr ? Attrib::Collection::CreateDynamic(cls, nullptr, key, 8) : nullptr;
        EXPECT_NE(c, nullptr);
        if (c != nullptr)
            mCollections.push_back(c);
        return c;
    }
    // Writes a 32-bit value (float or word) into the collection's layout.
    template <class T>
    static void SetValue(Attrib::Collection* c, uint16_t offset, T value)
    {
        static_assert(sizeof(T) == 4);
        std::memcpy(static_cast<uint8_t*>(c->GetLayout()) + offset, &value, 4);
    }
    // Fills the layout array at `offset`.
    static void SetArray(Attrib::Collection* c, uint16_t offset, const std::vector<float>& values)
    {
        auto* a = reinterpret_cast<Attrib::Array*>(static_cast<uint8_t*>(c->GetLayout()) + offset);
        ASSERT_TRUE(a->SetCount(uint32_t(values.size())));
        if (!values.empty())
            std::memcpy(a->Data(), values.data(), values.size() * 4);
    }

private:
    static void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
    static void Free(void*, void* block, size_t) { std::free(block); }

    Attrib::AllocatorHooks mPrevious;
    Attrib::Database* mDatabase = nullptr;
    std::list<std::vector<Attrib::Definition>> mDefinitions;
    std::vector<Attrib::Class*> mClasses;
    std::vector<Attrib::Collection*> mCollections;
};
