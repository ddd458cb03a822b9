/*
 * Supplies scope objects and small builders for material tests. The frame ring and the attribute
 * database are process-wide, so their scopes create them on construction and take them down on
 * destruction, and neither can be copied. A test adds classes to the database first, then
 * collections of those classes, and writes values straight into a collection's layout at the
 * offsets it gave for the fields. Bound then reads back what a draw has put into a parameter
 * scope.
 */
#pragma once
// Material fixtures: a frame ring, a draw view, a one-pass effect, and a small attribute database
// whose classes have typed layout fields (floats, four-float colours, texts, bytes) and dynamic
// collections the test fills.
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/eDrawMesh.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/states/cEffectPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <type_traits>
#include <vector>

namespace materialtest {

// The frame ring for the test's life.
class RingScope {
public:
    explicit RingScope(uint32_t bytes = 1u << 16) { eFrameMallocBuffer::Init(bytes, 0); }
    ~RingScope() { eFrameMallocBuffer::Free(); }
    RingScope(const RingScope&) = delete;
    RingScope& operator=(const RingScope&) = delete;
    // Takes what is left of the current half so that the next request fails (in small steps, which
    // keep the process's peak overflow small for the ring's own tests).
    static void Exhaust()
    {
        // The blocks are not given back here, so a test that needs memory again has to move the
        // ring on or create a new one.
        while (eFrameMalloc(16) != nullptr) {
        }
    }
};

inline bMatrix4 Identity()
{
    bMatrix4 m;
    bIdentityMatrix(&m);
    return m;
}

inline bMatrix4 Translation(float x, float y, float z)
{
    bMatrix4 m = Identity();
    m.v3 = bVector4{x, y, z, 1.0f};
    return m;
}

inline eDrawView ViewAt(int id, bVector3 eye)
{
    eDrawView v;
    v.id = id;
    v.eye = eye;
    // The view has no rotation: moving the world by minus the eye puts the eye at the origin.
    v.view = Translation(-eye.x, -eye.y, -eye.z);
    v.viewProjection = v.view;
    // One changed element makes this matrix differ from the view matrix, so a parameter bound to
    // the wrong one of the two shows up in a comparison.
    v.viewProjection.At(0, 0) = 2.0f;
    return v;
}

// An effect of one technique with one pass (its states left to the caller).
struct OnePassEffect {
    cEffect effect;
    cEffectManager::EffectUsage usage;
    cEffectPass pass;
    explicit OnePassEffect(bool transparent = false)
    {
        usage.transparent = transparent;
        // The effect and its technique hold pointers to members of this same object. A copy would
        // still point into the original, so keep the object in place and alive while the effect is
        // used.
        effect.usage = &usage;
        cEffectTechnique t;
        t.name = "T0";
        t.passes.push_back(&pass);
        effect.techniques.push_back(t);
    }
};

// The value a scope slot of a named parameter points at (null when unbound or not in the schema).
template <class T>
const T* Bound(const cParameterScope* scope, const char* name, uint8_t kind = 0)
{
    // Null covers a missing scope, a scope without a schema and an unbound slot alike. The cast is
    // unchecked, so T must be the type that was really bound.
    if (scope == nullptr || scope->schema == nullptr)
        return nullptr;
    return static_cast<const T*>(scope->Slot(scope->schema->Find(name, kind)));
}

// A database of typed classes.
class TypedAttributeDatabase {
public:
    enum Type : uint8_t { kFloat, kColour, kText, kByte, kInt };
    struct Field {
        uint32_t key;
        uint16_t offset;
        Type type;
    };

    TypedAttributeDatabase()
    {
        // The hooks must be in place before the database is created, so that its memory comes from
        // the same allocator that later frees it.
        mPrevious = Attrib::SetAllocator(Attrib::AllocatorHooks{&Allocate, &Free, nullptr});
        static const Attrib::TypeSetup types[] = {
            {"float", 4}, {"UMath::Vector4", 16}, {"Qv::Reflection::Text", sizeof(const char*)}, {"bool", 1},
            {"int32_t", 4}};
        mDatabase = Attrib::Database::Create(16, types, 5);
        EXPECT_NE(mDatabase, nullptr) << "another attribute database is alive";
    }
    ~TypedAttributeDatabase()
    {
        // Teardown runs from the users to the used: collections are released and collected before
        // their classes, and the database is let go after both. The previous allocator returns
        // last, because the earlier steps still free blocks through this one.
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
    TypedAttributeDatabase(const TypedAttributeDatabase&) = delete;
    TypedAttributeDatabase& operator=(const TypedAttributeDatabase&) = delete;

    static uint32_t TypeKey(Type t)
    {
        // Indexed by the enum value, so the order here, in SizeOf and in Type must stay the same.
        static const char* const names[] = {"float", "UMath::Vector4", "Qv::Reflection::Text", "bool", "int32_t"};
        return Attrib::StringToKey(names[t]);
    }
    static uint16_t SizeOf(Type t)
    {
        static const uint16_t sizes[] = {4, 16, sizeof(const char*), 1, 4};
        return sizes[t];
    }

    void AddClass(uint32_t classKey, const std::vector<Field>& fields, uint16_t minimumLayout = 4)
    {
        // The class setup receives a pointer into this vector. Keeping the vectors in a list means
        // that adding another class does not move the earlier ones.
        std::vector<Attrib::Definition>& defs = mDefinitions.emplace_back();
        uint16_t layoutSize = minimumLayout;
        for (const Field& f : fields) {
            defs.push_back(Attrib::Definition{f.key, TypeKey(f.type), f.offset, SizeOf(f.type), 0,
                                              Attrib::Definition::kInLayout, 0});
            // The layout ends at the furthest field end, whatever order the fields come in. It is
            // then rounded up to 8: a colour at offset 4 ends at 20, which becomes 24.
            layoutSize = std::max<uint16_t>(layoutSize, uint16_t(f.offset + SizeOf(f.type)));
        }
        layoutSize = uint16_t((layoutSize + 7) & ~7);
        // Definitions are handed over in ascending key order, so callers may list their fields in
        // any order.
        std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        Attrib::ClassSetup s;
        s.key = classKey;
        s.collectionSlots = 16;
        s.definitions = defs.data();
        s.numDefinitions = uint16_t(defs.size());
        s.layoutSize = layoutSize;
        s.defaultSlots = uint16_t(defs.size() + 1);
        Attrib::Class* cls = Attrib::Class::Create(s);
        ASSERT_NE(cls, nullptr);
        ASSERT_TRUE(mDatabase->AddClass(cls));
        mClasses.push_back(cls);
    }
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
    template <class T>
    static void Set(Attrib::Collection* c, uint16_t offset, const T& value)
    {
        // A string literal would deduce an array type and copy its characters into the layout,
        // where a pointer is expected. The offset is not checked, so it has to be one given to
        // AddClass for a field of the same size.
        static_assert(!std::is_array_v<T>, "pass texts as const char*");
        std::memcpy(static_cast<uint8_t*>(c->GetLayout()) + offset, &value, sizeof value);
    }

private:
    // Blocks come zeroed, so memory that nobody has written yet reads as zero.
    static void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
    static void Free(void*, void* block, size_t) { std::free(block); }

    Attrib::AllocatorHooks mPrevious;
    Attrib::Database* mDatabase = nullptr;
    std::list<std::vector<Attrib::Definition>> mDefinitions;
    std::vector<Attrib::Class*> mClasses;
    std::vector<Attrib::Collection*> mCollections;
};

} // namespace materialtest
