#pragma once
// Shared fixture pieces of the attribute tests: an allocator that checks every free against its
// allocation, a small database built in code, and a teardown that drops every reference and
// checks that the database gave all its memory back.
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace attribtest {

inline uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

// Blocks from malloc, each remembered with its size; a free of an unknown block or with another
// size is counted as a fault.
struct CheckingAllocator {
    std::map<void*, size_t> live;
    int faults = 0;

    static void* Allocate(void* context, size_t size, const char*)
    {
        auto* self = static_cast<CheckingAllocator*>(context);
        void* p = std::malloc(size);
        self->live[p] = size;
        return p;
    }
    static void Free(void* context, void* block, size_t size)
    {
        auto* self = static_cast<CheckingAllocator*>(context);
        auto it = self->live.find(block);
        if (it == self->live.end() || it->second != size) {
            ++self->faults;
            return;
        }
        self->live.erase(it);
        std::free(block);
    }
    Attrib::AllocatorHooks Hooks() { return Attrib::AllocatorHooks{&Allocate, &Free, this}; }
};

// The types of the test database: name and value size.
inline const std::vector<Attrib::TypeSetup>& TestTypes()
{
    static const std::vector<Attrib::TypeSetup> types = {
        {"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}, {"Attrib::Types::Vector4", 16}, {"Big", 24},
    };
    return types;
}

// Fixture: installs the checking allocator; TearDown removes every class and collection still
// alive, deletes the database and expects no leaked or mismatched block.
class AttribFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPrevious = Attrib::SetAllocator(mAllocator.Hooks());
        mBaseline = Attrib::GetTrackedMemory();
    }
    void TearDown() override
    {
        DropEverything();
        EXPECT_EQ(Attrib::Database::Get(), nullptr);
        EXPECT_EQ(mAllocator.faults, 0);
        EXPECT_TRUE(mAllocator.live.empty()) << mAllocator.live.size() << " blocks leaked";
        EXPECT_EQ(Attrib::GetTrackedMemory(), mBaseline);
        Attrib::SetAllocator(mPrevious);
    }

    Attrib::Database* MakeDatabase(uint32_t classSlots = 4)
    {
        const auto& t = TestTypes();
        return Attrib::Database::Create(classSlots, t.data(), uint32_t(t.size()));
    }

    // A class built in code; the definitions must outlive it.
    Attrib::Class* MakeClass(const char* name, const std::vector<Attrib::Definition>& defs, uint16_t layoutSize)
    {
        mDefinitions.push_back(defs);
        Attrib::ClassSetup s;
        s.key = Key(name);
        s.collectionSlots = 4;
        s.definitions = mDefinitions.back().data();
        s.numDefinitions = uint16_t(defs.size());
        s.layoutSize = layoutSize;
        s.defaultSlots = uint16_t(defs.size() + 1);
        Attrib::Class* c = Attrib::Class::Create(s);
        EXPECT_TRUE(Attrib::Database::Get()->AddClass(c));
        return c;
    }

    // Drops the creation reference of every class and deletes the database; the collections
    // must have been released by the test. Anything left is reported and then forced away,
    // children before parents, so the next test starts clean.
    static void DropEverything()
    {
        Attrib::Database* db = Attrib::Database::Get();
        if (!db)
            return;
        db->CollectGarbage();
        std::vector<Attrib::Class*> classes;
        for (uint32_t k = db->GetFirstClass(); k; k = db->GetNextClass(k))
            classes.push_back(db->GetClass(k));
        for (Attrib::Class* cls : classes)
            cls->Release();
        db->MarkExportUnbound();
        db->CollectGarbage();
        db = Attrib::Database::Get();
        if (!db)
            return;
        ADD_FAILURE() << "classes or collections were still referenced at the end of the test";
        for (uint32_t k = db->GetFirstClass(); k; k = db->GetFirstClass()) {
            Attrib::Class* cls = db->GetClass(k);
            while (cls->GetNumCollections()) {
                std::vector<Attrib::Collection*> all;
                for (uint32_t c = cls->GetFirstCollection(); c; c = cls->GetNextCollection(c))
                    all.push_back(cls->GetCollection(c));
                for (Attrib::Collection* col : all) {
                    bool isParent = false;
                    for (Attrib::Collection* other : all)
                        isParent = isParent || other->GetParent() == col;
                    if (!isParent) {
                        while (col->GetRefCount())
                            col->Release();
                    }
                }
                db->CollectGarbage();
            }
            while (cls->GetRefCount())
                cls->Release();
            db->CollectGarbage();
        }
        db->CollectGarbage();
    }

    CheckingAllocator mAllocator;
    Attrib::AllocatorHooks mPrevious;
    int64_t mBaseline = 0;
    std::vector<std::vector<Attrib::Definition>> mDefinitions;
};

inline Attrib::Definition Def(const char* name, const char* type, uint16_t offset, uint16_t size, uint8_t flags,
                              uint16_t maxCount = 0)
{
    return Attrib::Definition{Key(name), Key(type), offset, size, maxCount, flags, 0};
}

// Definitions sorted by key (classes search them by binary search).
inline std::vector<Attrib::Definition> Sorted(std::vector<Attrib::Definition> defs)
{
    std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
    return defs;
}

} // namespace attribtest
