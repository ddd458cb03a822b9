/*
 * Checks how a parameter description becomes a schema and how that schema is shared and mapped to
 * shaders. A description is filled through AddParam or AddParamGrow, Build groups its entries by
 * kind, and mapping a shader in a slot then writes one run of index and register pairs per kind
 * into a pool shared between schemas. The store tests go one step further and obtain schemas by
 * content or by name through counted handles. Pool, name table and store are static state shared
 * by the tests, so several checks compare against a value read beforehand or reset the table
 * first.
 */
#include "game/render/device/assets/cSchemaStore.h"
#include "game/render/device/assets/cScopeSchemaDesc.h"
#include "game/render/device/assets/cScopeSchemaLayout.h"
#include "game/render/device/materials/eScopeFactory.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A shader whose constant table is a map from parameter name hash to register (or stage).
struct SchemaFakeShader {
    // A hash absent from this map is reported as -1, which is how a fake shader says that it does
    // not use a parameter.
    std::map<uint32_t, int32_t> registers;
    int32_t slot;

    // The result points back at this object, so the fake shader must outlive each use of it. The
    // lambda captures nothing and reaches the map only through the self pointer it is handed.
    cScopeShader Bound() const
    {
        cScopeShader s;
        s.shader = this;
        s.slot = slot;
        s.findRegister = [](const void* self, uint32_t nameHash, uint8_t, uint16_t) -> int32_t {
            const auto& regs = static_cast<const SchemaFakeShader*>(self)->registers;
            auto it = regs.find(nameHash);
            return it == regs.end() ? -1 : it->second;
        };
        return s;
    }
};

uint32_t SchemaHash(const char* name) { return eScopeParamHash(name); }

// A description of two vectors, a float and a sampler given in mixed order.
void SchemaMixedDesc(cScopeSchemaDesc& d)
{
    // The last argument decides where the value lives: 1 reserves inline data in the scope, 0
    // leaves a pointer to be filled in. Only cmWorld is held by pointer here. The two vectors keep
    // their relative order when grouped, so cvColour becomes vector 0 and cmWorld vector 1.
    d.AddParam(kScopeParamSampler, "DIFFUSE_SAMPLER", 1, 1);
    d.AddParam(kScopeParamVector, "cvColour", 1, 1);
    d.AddParam(kScopeParamFloat, "cfPower", 1, 1);
    d.AddParam(kScopeParamVector, "cmWorld", 4, 0);
}

} // namespace

TEST(cScopeSchema, MixedKindsAreGroupedVectorFloatSamplerWithStartsAndSizes)
{
    cScopeSchemaDesc d(4);
    SchemaMixedDesc(d);
    cScopeSchemaLayout s;
    s.Build(d);
    ASSERT_TRUE(s.IsBuilt());
    ASSERT_EQ(s.ParamCount(), 4u);
    const cParamSchema* r = s.ParamRecords();
    EXPECT_EQ(r[0].nameHash, SchemaHash("cvColour"));
    EXPECT_EQ(r[1].nameHash, SchemaHash("cmWorld"));
    EXPECT_EQ(r[2].nameHash, SchemaHash("cfPower"));
    EXPECT_EQ(r[3].nameHash, SchemaHash("DIFFUSE_SAMPLER"));
    EXPECT_EQ(r[1].count, 4);
    EXPECT_EQ(r[0].elementSize, 16);
    EXPECT_EQ(r[2].elementSize, 4);
    EXPECT_EQ(r[3].elementSize, 124);
    // Starts are running totals of the kinds before: two vectors occupy records 0 and 1, the float
    // record 2, the sampler record 3.
    EXPECT_EQ(s.KindStart(kScopeVector), 0);
    EXPECT_EQ(s.KindStart(kScopeFloat), 2);
    EXPECT_EQ(s.KindStart(kScopeSampler), 3);
    EXPECT_EQ(s.KindCount(kScopeVector), 2);
    EXPECT_EQ(s.KindFirst(kScopeSampler), &r[3]);
    // Inline data: the vector (16), the float (4), the sampler (124); the matrix is held by pointer.
    EXPECT_EQ(s.DataBytes(), 16u + 4u + 124u);
    EXPECT_EQ(s.InstanceSize(), s.DataOffset() + s.DataBytes());
    // Four parameters need four 8-byte pointers after the header, cmWorld included, since a
    // parameter without inline data still has its pointer slot. The offset is then a multiple of
    // 16, which keeps the first inline vector aligned.
    EXPECT_GE(s.DataOffset(), kScopeHeaderBytes + 4u * 8u);
    EXPECT_EQ(s.DataOffset() % 16, 0u);
    EXPECT_STREQ(r[0].name, "cvColour");

    const ScopeHandle h = s.FindFloatByHash(SchemaHash("cfPower"));
    EXPECT_EQ(h.kind, kScopeFloat);
    EXPECT_EQ(h.index, 0);
    EXPECT_EQ(h.schema, &s);
    // Indices count within a kind, not over all records: cmWorld is record 1 and vector 1, while
    // cfPower is record 2 but float 0. Asking for a name under the wrong kind is a miss, even
    // though the schema has that name.
    EXPECT_EQ(s.IndexOf(kScopeVector, "cmWorld"), 1);
    EXPECT_EQ(s.IndexOf(kScopeFloat, "cmWorld"), -1);
    const ScopeHandle miss = s.FindSamplerByHash(SchemaHash("cvColour"));
    EXPECT_EQ(miss.kind, kScopeNotFound);
    EXPECT_EQ(miss.index, 0xffff);
    EXPECT_EQ(miss.schema, nullptr);
}

TEST(cScopeSchema, TwoSchemasWhoseParametersMapIdenticallyShareOneRun)
{
    cScopeSchemaDesc a(4), b(4);
    SchemaMixedDesc(a);
    SchemaMixedDesc(b);
    // The four mixed parameters have filled b, so a fifth needs the growing call; AddParam would
    // refuse it.
    b.AddParamGrow(kScopeParamVector, SchemaHash("cvUnused"), 1, "cvUnused", 1);  // not in the shader
    cScopeSchemaLayout sa, sb;
    sa.Build(a);
    sb.Build(b);
    // cvUnused is the third vector of b: the shader maps only the first two, as for a.
    SchemaFakeShader shader{{{SchemaHash("cvColour"), 4}, {SchemaHash("cmWorld"), 8}, {SchemaHash("cfPower"), 12},
                             {SchemaHash("DIFFUSE_SAMPLER"), 3}},
                            17};
    sa.MapVertexShader(shader.Bound());
    // Read after the first mapping, so that any rise caused by sb would mean it had stored runs of
    // its own.
    const uint32_t used = cScopeSchemaLayout::PoolUsed();
    sb.MapVertexShader(shader.Bound());
    EXPECT_EQ(cScopeSchemaLayout::PoolUsed(), used);
    for (uint8_t kind = 0; kind < 3; ++kind)
        EXPECT_EQ(sa.RunStart(kScopeShaderVertex, kind, 17), sb.RunStart(kScopeShaderVertex, kind, 17)) << int(kind);
    const uint32_t* run = sa.GetMappingRun(kScopeShaderVertex, kScopeVector, 17);
    ASSERT_NE(run, nullptr);
    // An entry holds the parameter's index within its kind in the low 16 bits and the register in
    // the high 16. For cmWorld, index 1 at register 8 gives 0x00080001. The run has no stored
    // length; a reader stops at kRunEnd.
    EXPECT_EQ(run[0], 0u | (4u << 16));
    EXPECT_EQ(run[1], 1u | (8u << 16));
    EXPECT_EQ(run[2], cScopeSchemaLayout::kRunEnd);
    EXPECT_EQ(sa.ShaderFlags(kScopeShaderVertex, 17), cScopeSchemaLayout::kFlagMapped);
    // Signature: XOR of (index XOR register) over the mappings made, in kind order.
    EXPECT_EQ(sa.Signature(kScopeShaderVertex), uint16_t((0 ^ 4) ^ (1 ^ 8) ^ (0 ^ 12) ^ (0 ^ 3)));
    // For the vertex side the four mappings give 4 ^ 9 ^ 12 ^ 3 = 2. No pixel shader has been
    // mapped, so the pixel signature is still 0.
    EXPECT_EQ(sa.Signature(kScopeShaderPixel), 0);

    // A different register assignment is a new run.
    SchemaFakeShader other{{{SchemaHash("cvColour"), 5}}, 18};
    sa.MapVertexShader(other.Bound());
    EXPECT_GT(cScopeSchemaLayout::PoolUsed(), used);
    EXPECT_NE(sa.RunStart(kScopeShaderVertex, kScopeVector, 18), sa.RunStart(kScopeShaderVertex, kScopeVector, 17));
}

TEST(cScopeSchema, AShaderUsingNoneOfTheParametersGetsEmptyRunsAndBindsNothing)
{
    cScopeSchemaDesc d(4);
    SchemaMixedDesc(d);
    cScopeSchemaLayout s;
    s.Build(d);
    SchemaFakeShader none{{}, 3};
    s.EnsurePixelMapped(none.Bound());
    // The mapped flag is set even with nothing to bind, which tells this slot apart from one never
    // mapped, whose flags are 0.
    EXPECT_EQ(s.ShaderFlags(kScopeShaderPixel, 3), cScopeSchemaLayout::kFlagMapped | cScopeSchemaLayout::kFlagBindsNothing);
    for (uint8_t kind = 0; kind < 3; ++kind) {
        // An empty run is a valid pointer to a lone end mark, whereas a slot that cannot be mapped
        // yields null, as slot 405 does below.
        const uint32_t* run = s.GetMappingRun(kScopeShaderPixel, kind, 3);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run[0], cScopeSchemaLayout::kRunEnd);
    }
    // The vertex half is untouched; slots outside 0..404 are never mapped.
    EXPECT_EQ(s.ShaderFlags(kScopeShaderVertex, 3), 0);
    SchemaFakeShader outside{{}, 405};
    s.MapVertexShader(outside.Bound());
    EXPECT_EQ(s.GetMappingRun(kScopeShaderVertex, kScopeVector, 405), nullptr);
}

TEST(cScopeSchema, ThePoolGrowsPastItsFirstCapacityAndKeepsEveryRun)
{
    // 1000 vectors; shader k maps vector i to register i + 3k, so each slot makes a new run of 1001
    // entries and the 262144 first entries run out before the 405 slots do.
    struct GrowShader {
        int32_t offset;
    };
    cScopeSchemaDesc d(1000);
    // Hashes are simply 1000 + i, so the callback below can recover the vector's index by
    // subtracting 1000, with no names or lookup table.
    for (uint32_t i = 0; i < 1000; ++i)
        d.AddParamGrow(kScopeParamVector, 1000 + i, 1, nullptr, 1);
    const uint32_t builtBefore = cScopeSchemaLayout::BuiltSchemas();
    {
        // The inner block destroys this schema before the final checks, which look at what remains
        // once it is gone.
        cScopeSchemaLayout s;
        s.Build(d);
        EXPECT_EQ(cScopeSchemaLayout::BuiltSchemas(), builtBefore + 1);
        // Taken after Build, because the capacity can be 0 while no schema is built, as the last
        // check shows.
        const uint32_t first = cScopeSchemaLayout::PoolCapacity();
        // Sized up front so that the addresses given to the bound shaders stay valid; growing the
        // vector in the loop could move its elements.
        std::vector<GrowShader> shaders(cScopeSchemaLayout::kShaderSlots);
        int32_t slot = 0;
        // Stops at the first growth. With 262144 entries, 261 runs of 1001 take 261261 and a 262nd
        // would need 262262, so growth comes by slot 261, well short of 405.
        for (; slot < cScopeSchemaLayout::kShaderSlots && cScopeSchemaLayout::PoolCapacity() == first; ++slot) {
            shaders[slot].offset = 3 * slot;
            cScopeShader b;
            b.shader = &shaders[slot];
            b.slot = slot;
            b.findRegister = [](const void* self, uint32_t hash, uint8_t, uint16_t) -> int32_t {
                return int32_t(hash - 1000) + static_cast<const GrowShader*>(self)->offset;
            };
            s.MapVertexShader(b);
        }
        ASSERT_GT(cScopeSchemaLayout::PoolCapacity(), first);
        // The loop leaves slot one past the last shader mapped, so slot - 1 is the mapping that
        // made the pool grow. Slots 0 and slot / 2 were written before that and must have survived
        // the move to the larger pool.
        for (int32_t k : {0, slot / 2, slot - 1}) {
            const uint32_t* run = s.GetMappingRun(kScopeShaderVertex, kScopeVector, k);
            ASSERT_NE(run, nullptr);
            EXPECT_EQ(run[0], 0u | uint32_t(3 * k) << 16);
            EXPECT_EQ(run[999], 999u | uint32_t(999 + 3 * k) << 16);
            EXPECT_EQ(run[1000], cScopeSchemaLayout::kRunEnd);
        }
    }
    EXPECT_EQ(cScopeSchemaLayout::BuiltSchemas(), builtBefore);
    // The pool is released with the last built schema. If other schemas were alive when the test
    // began, they still need it, so the capacity is checked only when there were none.
    if (builtBefore == 0) {
        EXPECT_EQ(cScopeSchemaLayout::PoolCapacity(), 0u);
    }
}

TEST(cScopeSchemaDesc, AddParamRefusesWhenFullAndAddParamGrowGrowsByHalfOrFour)
{
    cScopeSchemaDesc d(2);
    EXPECT_TRUE(d.AddParam(kScopeParamVector, "cvA", 1, 1));
    EXPECT_TRUE(d.AddParam(kScopeParamFloat, "cfB", 1, 1));
    EXPECT_FALSE(d.AddParam(kScopeParamFloat, "cfC", 1, 1));
    EXPECT_FALSE(d.AddParam(3, "cfKind", 1, 1));
    EXPECT_EQ(d.Count(), 2u);
    EXPECT_TRUE(d.AddParamGrow(kScopeParamFloat, SchemaHash("cfC"), 1, "cfC", 1));
    EXPECT_EQ(d.Capacity(), 6u);  // 2 + max(1, 4)
    // Count goes from 3 to 7. The first three fill the capacity of 6 and the fourth triggers the
    // second growth.
    for (int i = 0; i < 4; ++i)
        d.AddParamGrow(kScopeParamFloat, uint32_t(100 + i), 1, nullptr, 0);
    EXPECT_EQ(d.Capacity(), 10u);  // 6 + max(3, 4)
    EXPECT_EQ(d.Count(), 7u);
    // Growing does not relax the kind check: an unknown kind is still refused.
    EXPECT_FALSE(d.AddParamGrow(7, 1, 1, nullptr, 0));

    // Copies are equal descriptions (one content hash); another parameter changes the hash.
    cScopeSchemaDesc copy(d);
    EXPECT_EQ(copy.Count(), d.Count());
    EXPECT_EQ(copy.ContentHash(), d.ContentHash());
    copy.AddParamGrow(kScopeParamVector, 5, 1, nullptr, 1);
    EXPECT_NE(copy.ContentHash(), d.ContentHash());
    // Capacity plays no part in the hash; a description with no parameters gives 0 whatever room
    // it has.
    EXPECT_EQ(cScopeSchemaDesc(3).ContentHash(), 0u);
}

TEST(cScopeSchemaDesc, NamesAreStoredOnceEmptyNamesHashToZeroAndTheTableIsBounded)
{
    // The table is static, so names left by earlier tests would spoil the exact counts and byte
    // totals below.
    eScopeParamNames::ResetForTests();
    cScopeSchemaDesc d(4);
    d.AddParam(kScopeParamVector, "cvShared", 1, 1);
    d.AddParam(kScopeParamFloat, "cvShared", 1, 1);
    d.AddParam(kScopeParamFloat, "", 1, 1);
    // Compares pointers, not text: both parameters refer to the one stored copy.
    EXPECT_EQ(d.NameAt(0), d.NameAt(1));
    EXPECT_EQ(d.Entries()[2].nameHash, 0u);
    EXPECT_EQ(d.NameAt(2), nullptr);
    EXPECT_EQ(eScopeParamNames::Count(), 1u);
    // Eight characters and the terminator; the empty name takes no space.
    EXPECT_EQ(eScopeParamNames::BytesUsed(), 9u);

    // Fill the 3072 bytes: every later name is refused and counted, the stored ones stay findable.
    char name[40];
    int added = 0;
    for (int i = 0; i < 1000 && eScopeParamNames::Refused() == 0; ++i) {
        std::snprintf(name, sizeof name, "cvFillerName%04d", i);  // 17 bytes each
        if (eScopeParamNames::Add(name))
            ++added;
    }
    // The loop ends at the first refusal. From 3072 bytes, 9 are taken, and 3063 / 17 leaves room
    // for 180 names, numbered 0 to 179; number 180 is refused with 3 bytes left.
    EXPECT_EQ(eScopeParamNames::Refused(), 1u);
    EXPECT_LE(eScopeParamNames::BytesUsed(), eScopeParamNames::kTableBytes);
    EXPECT_EQ(added, int((eScopeParamNames::kTableBytes - 9) / 17));
    EXPECT_STREQ(eScopeParamNames::Find("cvFillerName0003"), "cvFillerName0003");
    // A parameter whose name does not fit keeps its hash and has no text.
    EXPECT_TRUE(d.AddParam(kScopeParamVector, "cvTooLate", 1, 1));
    EXPECT_EQ(d.NameAt(3), nullptr);
    EXPECT_EQ(d.Entries()[3].nameHash, SchemaHash("cvTooLate"));
    EXPECT_EQ(eScopeParamNames::Refused(), 2u);
    // Longer than the whole table, so it could not fit even in an empty one.
    const std::string huge(5000, 'x');
    EXPECT_EQ(eScopeParamNames::Add(huge.c_str()), nullptr);
    // Leaves the table empty, so that later tests can store their names again.
    eScopeParamNames::ResetForTests();
}

TEST(cScopeSchemaStore, EqualPrototypesShareOneSchemaUntilTheLastHandleGoes)
{
    cScopeSchemaDesc a(4), b(4), c(4);
    SchemaMixedDesc(a);
    SchemaMixedDesc(b);
    c.AddParam(kScopeParamVector, "cvOther", 1, 1);
    eScopeFactory::cSchemaHandle ha, hb, hc;
    eScopeFactory::cScopeSchema* sa = eAcquireSchemaByPrototype(ha, a);
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(eAcquireSchemaByPrototype(hb, b), sa);
    // One reference for each of ha and hb. The descriptions themselves hold none, so a can be used
    // again after the schema has gone.
    EXPECT_EQ(sa->refCount, 2);
    eScopeFactory::cScopeSchema* sc = eAcquireSchemaByPrototype(hc, c);
    EXPECT_NE(sc, sa);
    EXPECT_TRUE(sa->IsBuilt());
    EXPECT_TRUE(sa->Built());
    // Name lookups of a prototype-built schema answer from its grouped layout.
    const ScopeHandle h = sa->FindVector("cmWorld");
    EXPECT_EQ(h.kind, kScopeVector);
    EXPECT_EQ(h.index, 1);
    EXPECT_EQ(eScopeFactory::SchemaStore().FindByContentKey(a.ContentHash()), sa);
    ha.Reset();
    hb.Reset();
    EXPECT_EQ(eScopeFactory::SchemaStore().FindByContentKey(a.ContentHash()), nullptr);
    // The counter's value before a creation becomes the index of the schema created next, so
    // equality here proves that a new schema was built instead of an old one found.
    const int32_t before = eScopeFactory::SchemaStore().CreationCounter();
    eScopeFactory::cSchemaHandle again;
    EXPECT_NE(eAcquireSchemaByPrototype(again, a), nullptr);
    EXPECT_EQ(again->index, before);
    cScopeSchemaDesc empty(1);
    eScopeFactory::cSchemaHandle none;
    EXPECT_EQ(eAcquireSchemaByPrototype(none, empty), nullptr);
    EXPECT_FALSE(none);
}

TEST(cScopeSchemaStore, AHolderHashesTheBuiltRecords)
{
    cScopeSchemaDesc a(4);
    SchemaMixedDesc(a);
    eScopeSchemaHolder h1, h2;
    eScopeSchemaHolder::Create(h1, a);
    eScopeSchemaHolder::Create(h2, a);
    ASSERT_NE(h1.schema, nullptr);
    EXPECT_EQ(h1.built, 1);
    EXPECT_EQ(h1.reserved, 0u);
    // Holders do not share: each Create builds its own schema, hence the different serials. The
    // hash depends on the records alone, so it still agrees.
    EXPECT_EQ(h1.hash, h2.hash);
    EXPECT_NE(h1.hash, 0u);
    EXPECT_NE(h1.schema->Serial(), h2.schema->Serial());
    eScopeSchemaHolder::Destroy(h1);
    eScopeSchemaHolder::Destroy(h2);
    EXPECT_EQ(h1.schema, nullptr);
}

// The render thread names the simple draw's schemas while the main thread names the particles':
// two threads building named schemas at once each get their own schema, built, entered under its
// name and found again by it.
TEST(cScopeSchemaStore, SchemasNamedOnTwoThreadsAtOnceAreEachBuiltAndFoundAgainByName)
{
    constexpr int kThreads = 2;
    constexpr int kPerThread = 600;
    // The thread number is part of the name, so the threads never ask for the same schema and
    // contend only for the store itself.
    auto nameOf = [](int t, int i) { return "two threads " + std::to_string(t) + " schema " + std::to_string(i); };
    auto describe = [] {
        eScopeFactory::cParameterDescription d(2);
        d.AddVector("cmWorldViewProj", 4);
        d.AddSampler("DIFFUSE_SAMPLER");
        return d;
    };
    std::vector<std::vector<eScopeFactory::cSchemaHandle>> handles(kThreads);
    // All handles exist before the threads start. Each thread then writes only its own row, and no
    // vector is resized while they run.
    for (auto& h : handles)
        h.resize(kPerThread);
    // Holds both threads until each has its description ready, so that the 600 builds on either
    // side overlap.
    std::barrier start(kThreads);
    auto build = [&](int t) {
        const eScopeFactory::cParameterDescription d = describe();
        start.arrive_and_wait();
        for (int i = 0; i < kPerThread; ++i)
            eScopeFactory::BuildNamedSchema(nameOf(t, i).c_str(), d, &handles[t][i]);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(build, t);
    for (std::thread& thread : threads)
        thread.join();

    const eScopeFactory::cParameterDescription d = describe();
    std::set<const void*> distinct;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            const std::string name = nameOf(t, i);
            const eScopeFactory::cScopeSchema* schema = handles[t][i].Get();
            ASSERT_NE(schema, nullptr) << name;
            EXPECT_STREQ(schema->name, name.c_str());
            EXPECT_TRUE(schema->Built()) << name;
            // The single reference is the one in handles; the second handle is taken only after
            // this check and ends with each pass.
            EXPECT_EQ(schema->refCount, 1) << name;
            eScopeFactory::cSchemaHandle again;
            EXPECT_EQ(eScopeFactory::BuildNamedSchema(name.c_str(), d, &again), schema) << name;
            distinct.insert(schema);
        }
    }
    // The handles keep all 1200 schemas alive, so no address can be reused and each pointer in the
    // set stands for a separate schema.
    EXPECT_EQ(distinct.size(), size_t(kThreads * kPerThread));
}
