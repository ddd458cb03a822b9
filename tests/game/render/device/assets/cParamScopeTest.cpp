#include "game/render/device/assets/cParamScope.h"
#include "game/render/device/assets/cScopeSchemaDesc.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/materials/eScopeFactory.h"
#include "game/render/device/states/cStateManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ScopeFakeShader {
    std::map<uint32_t, int32_t> registers;
    int32_t slot;

    cScopeShader Bound() const
    {
        cScopeShader s;
        s.shader = this;
        s.slot = slot;
        s.findRegister = [](const void* self, uint32_t nameHash, uint8_t, uint16_t) -> int32_t {
            const auto& regs = static_cast<const ScopeFakeShader*>(self)->registers;
            auto it = regs.find(nameHash);
            return it == regs.end() ? -1 : it->second;
        };
        return s;
    }
};

// Records everything binding sends, as "v3" (vector at register 3), "f12", "s2" (sampler stage 2)
// and "u5" (stage 5 unbound), per stage.
class ScopeRecordingSink final : public IScopeConstantSink {
public:
    ScopeRecordingSink() { eSetScopeConstantSink(this); }
    ~ScopeRecordingSink() override { eSetScopeConstantSink(nullptr); }
    void SetFloats(uint8_t stage, uint32_t reg, const float* v, uint32_t count, const void*) override
    {
        sent.push_back(Tag(stage, "f", reg));
        lastValue = v[0];
        (void)count;
    }
    void SetVectors(uint8_t stage, uint32_t reg, const float* v, uint32_t count, const void*) override
    {
        sent.push_back(Tag(stage, "v", reg));
        lastValue = v[0];
        vectorRegisters += count;
    }
    void Flush(uint8_t) override { ++flushes; }
    void BindSampler(uint32_t stage, const void* texture) override
    {
        sent.push_back("s" + std::to_string(stage));
        lastTexture = texture;
    }
    void UnbindSampler(uint32_t stage) override { unbound.push_back(stage); }
    void Clear()
    {
        sent.clear();
        unbound.clear();
        flushes = 0;
    }
    static std::string Tag(uint8_t stage, const char* kind, uint32_t reg)
    {
        return std::string(stage == kScopeShaderVertex ? "V" : "P") + kind + std::to_string(reg);
    }
    std::vector<std::string> sent;
    std::vector<uint32_t> unbound;
    int flushes = 0;
    uint32_t vectorRegisters = 0;
    float lastValue = 0.0f;
    const void* lastTexture = nullptr;
};

uint32_t ScopeHash(const char* n) { return eScopeParamHash(n); }

cBindingCache ScopeFreshCache()
{
    cBindingCache c{};
    for (cBindingCacheRecord* r : {&c.vertex, &c.pixel})
        r->flags = 257;
    return c;
}

// Vectors cvA (inline) and cmB (4 registers, held by pointer), float cfC, samplers S0 and S1.
cScopeSchemaLayout* ScopeBuildSchema(cScopeSchemaLayout& s)
{
    cScopeSchemaDesc d(5);
    d.AddParam(kScopeParamVector, "cvA", 1, 1);
    d.AddParam(kScopeParamVector, "cmB", 4, 0);
    d.AddParam(kScopeParamFloat, "cfC", 1, 1);
    d.AddParam(kScopeParamSampler, "S0_SAMPLER", 1, 0);
    d.AddParam(kScopeParamSampler, "S1_SAMPLER", 1, 0);
    s.Build(d);
    return &s;
}

} // namespace

TEST(cParamScope, InitGivesInlineParametersTheirDataAndLeavesPointerParametersEmpty)
{
    cScopeSchemaLayout schema;
    ScopeBuildSchema(schema);
    const uint32_t before = cScope::HeapScopes();
    cScope* s = cScope::Create(&schema);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(cScope::HeapScopes(), before + 1);
    EXPECT_EQ(s->identity, s);
    EXPECT_EQ(s->transient, 0);
    auto* base = reinterpret_cast<uint8_t*>(s);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(s->params), base + kScopeHeaderBytes);
    EXPECT_EQ(s->vectors, s->params);
    EXPECT_EQ(s->floats, s->params + 2);
    EXPECT_EQ(s->samplers, s->params + 3);
    // cvA then cfC in the inline data, 16-byte aligned after the pointer array.
    EXPECT_EQ(static_cast<uint8_t*>(*s->VectorSlot(0)), base + schema.DataOffset());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(*s->VectorSlot(0)) % 16, 0u);
    EXPECT_EQ(*s->VectorSlot(1), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(*s->FloatSlot(0)), base + schema.DataOffset() + 16);
    EXPECT_EQ(*s->SamplerSlot(0), nullptr);
    EXPECT_EQ(s->SamplerSlot(2), nullptr);
    EXPECT_EQ(s->VectorSlot(2), nullptr);
    EXPECT_EQ(s->Slot(schema.FindFloatByHash(ScopeHash("cfC"))), s->FloatSlot(0));
    EXPECT_EQ(s->Slot(ScopeHandle{}), nullptr);
    cScope::Destroy(s);
    EXPECT_EQ(cScope::HeapScopes(), before);
    EXPECT_EQ(cScope::Create(nullptr), nullptr);
}

TEST(cParamScope, TransientScopesTakeTheirSizeAlignedTo16AndPastTheHalfEndAreNullAndCounted)
{
    cScopeSchemaLayout schema;
    ScopeBuildSchema(schema);
    const uint32_t size = cScope::TransientBytes(&schema);
    EXPECT_EQ(size % 16, 0u);
    EXPECT_GE(size, schema.InstanceSize());
    const uint32_t misses0 = cScope::TransientMisses();
    EXPECT_EQ(cScope::CreateTransient(&schema), nullptr);  // no frame buffer
    EXPECT_EQ(cScope::TransientMisses(), misses0 + 1);

    eFrameMallocBuffer::Init(2 * (3 * size + 16), 0);  // room for three scopes in a half
    // The same address two frames later is another scope to the binding cache.
    cScope* early = cScope::CreateTransient(&schema);
    ASSERT_NE(early, nullptr);
    const void* earlyIdentity = early->identity;
    eFrameMallocBuffer::Swap();
    eFrameMallocBuffer::Swap();

    const uint64_t at = eFrameMallocBuffer::CurrentOffset();
    cScope* a = cScope::CreateTransient(&schema);
    ASSERT_EQ(a, early);
    EXPECT_NE(a->identity, earlyIdentity);
    EXPECT_EQ(eFrameMallocBuffer::CurrentOffset(), at + size);
    EXPECT_EQ(a->transient, 1);
    EXPECT_EQ(a->listNext, nullptr);
    cScope* b = cScope::CreateTransient(&schema);
    cScope* c = cScope::CreateTransient(&schema);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(b) - reinterpret_cast<uint8_t*>(a), ptrdiff_t(size));
    EXPECT_NE(a->identity, b->identity);
    // Past the end of the half: null, counted, and the frame buffer's overflow is set (freed
    // before any Swap so that the buffer's peaks stay as they were).
    EXPECT_EQ(cScope::CreateTransient(&schema), nullptr);
    EXPECT_EQ(cScope::TransientMisses(), misses0 + 2);
    EXPECT_TRUE(eFrameMallocBuffer::Overflowed());
    cScope::Destroy(a);  // transient: left alone
    EXPECT_EQ(a->transient, 1);
    eFrameMallocBuffer::Free();
}

TEST(cParamScope, TransientScopesFromManyThreadsNeverOverlap)
{
    cScopeSchemaLayout schema;
    ScopeBuildSchema(schema);
    const uint32_t size = cScope::TransientBytes(&schema);
    eFrameMallocBuffer::Init(2 * size * 4 * 200 + 64, 0);
    std::vector<std::vector<cScope*>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i)
                got[t].push_back(cScope::CreateTransient(&schema));
        });
    }
    for (std::thread& th : threads)
        th.join();
    std::vector<uintptr_t> all;
    for (auto& v : got)
        for (cScope* s : v) {
            ASSERT_NE(s, nullptr);
            all.push_back(reinterpret_cast<uintptr_t>(s));
        }
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_GE(all[i] - all[i - 1], size);
    eFrameMallocBuffer::Free();
}

TEST(cParamScopeBind, BindingTheSameSetTwiceWithTheSameShadersSetsNothingTheSecondTime)
{
    ScopeRecordingSink sink;
    cScopeSchemaLayout schema;
    ScopeBuildSchema(schema);
    cScope* s = cScope::Create(&schema);
    const float matrix[16] = {7.0f};
    static_cast<float*>(*s->VectorSlot(0))[0] = 1.5f;
    *s->VectorSlot(1) = const_cast<float*>(matrix);
    *static_cast<float*>(*s->FloatSlot(0)) = 2.0f;
    int texture0 = 0;
    *s->SamplerSlot(0) = &texture0;
    ScopeFakeShader vs{{{ScopeHash("cvA"), 3}, {ScopeHash("cmB"), 8}, {ScopeHash("cfC"), 20}}, 10};
    ScopeFakeShader ps{{{ScopeHash("cvA"), 1}, {ScopeHash("S0_SAMPLER"), 2}}, 11};
    cScopeSet set;
    set.scopes[1] = s;
    cBindingCache cache = ScopeFreshCache();

    cScopeSet::Bind(&set, vs.Bound(), ps.Bound(), &cache);
    // Floats first, then vectors, each run flushed; then the pixel side and its sampler.
    EXPECT_EQ(sink.sent, (std::vector<std::string>{"Vf20", "Vv3", "Vv8", "Pv1", "s2"}));
    EXPECT_EQ(sink.flushes, 3);
    EXPECT_EQ(sink.lastTexture, &texture0);
    EXPECT_EQ(s->samplerMask, 1u << 2);
    EXPECT_EQ(cache.vertexScopes[1], s->identity);
    EXPECT_EQ(cache.pixelScopes[1], s->identity);

    sink.Clear();
    cScopeSet::Bind(&set, vs.Bound(), ps.Bound(), &cache);
    EXPECT_TRUE(sink.sent.empty());
    EXPECT_EQ(sink.flushes, 0);

    // With caching off in the render globals, every bind sends it all again.
    eSetScopeBindingCache(false);
    cScopeSet::Bind(&set, vs.Bound(), ps.Bound(), &cache);
    eSetScopeBindingCache(true);
    EXPECT_EQ(sink.sent.size(), 5u);

    // Release forgets the scope in the cache: the next bind is a full one.
    cScopeSet::Release(&set, &cache);
    EXPECT_EQ(set.scopes[1], nullptr);
    EXPECT_EQ(cache.vertexScopes[1], nullptr);
    set.scopes[1] = s;
    sink.Clear();
    cScopeSet::Bind(&set, vs.Bound(), ps.Bound(), &cache);
    EXPECT_EQ(sink.sent.size(), 5u);

    // Another scope in the slot is bound in full although the shaders stayed.
    cScope* other = cScope::Create(&schema);
    set.scopes[1] = other;
    sink.Clear();
    cScopeSet::Bind(&set, vs.Bound(), ps.Bound(), &cache);
    // Its matrix pointer is still empty, so cmB is skipped; its sampler slot is bound as it is.
    EXPECT_EQ(sink.sent, (std::vector<std::string>{"Vf20", "Vv3", "Pv1", "s2"}));
    EXPECT_EQ(sink.lastTexture, nullptr);
    EXPECT_EQ(cache.vertexScopes[1], other->identity);
    cScope::Destroy(other);
    cScope::Destroy(s);
}

TEST(cParamScopeBind, SwitchingToAShaderThatMapsAParameterToTheSameRegisterSetsOnlyTheOthers)
{
    ScopeRecordingSink sink;
    cScopeSchemaLayout schema;
    ScopeBuildSchema(schema);
    cScope* s = cScope::Create(&schema);
    const float matrix[16] = {};
    *s->VectorSlot(1) = const_cast<float*>(matrix);
    ScopeFakeShader first{{{ScopeHash("cvA"), 3}, {ScopeHash("cmB"), 8}, {ScopeHash("cfC"), 20}}, 30};
    // cvA stays at 3, cmB moves to 12, cfC is the same: only cmB is sent.
    ScopeFakeShader second{{{ScopeHash("cvA"), 3}, {ScopeHash("cmB"), 12}, {ScopeHash("cfC"), 20}}, 31};
    // Same float and vector runs as `first` (shared): nothing at all.
    ScopeFakeShader third{{{ScopeHash("cvA"), 3}, {ScopeHash("cmB"), 12}, {ScopeHash("cfC"), 20}}, 32};
    ScopeFakeShader ps{{}, 40};
    cScopeSet set;
    set.scopes[0] = s;
    cBindingCache cache = ScopeFreshCache();
    cScopeSet::Bind(&set, first.Bound(), ps.Bound(), &cache);
    EXPECT_EQ(sink.sent, (std::vector<std::string>{"Vf20", "Vv3", "Vv8"}));
    sink.Clear();
    cScopeSet::Bind(&set, second.Bound(), ps.Bound(), &cache);
    EXPECT_EQ(sink.sent, (std::vector<std::string>{"Vv12"}));
    sink.Clear();
    cScopeSet::Bind(&set, third.Bound(), ps.Bound(), &cache);
    EXPECT_TRUE(sink.sent.empty());
    EXPECT_EQ(schema.RunStart(kScopeShaderVertex, kScopeVector, 31), schema.RunStart(kScopeShaderVertex, kScopeVector, 32));
    cScope::Destroy(s);
}

TEST(cParamScopeBind, SamplerStagesNotUsedByAnyOfTheFourScopesAreUnboundAfterEveryPixelBind)
{
    ScopeRecordingSink sink;
    cScopeSchemaLayout schema;
    ScopeBuildSchema(schema);
    cScope* a = cScope::Create(&schema);
    cScope* b = cScope::Create(&schema);
    int t0 = 0, t1 = 0;
    *a->SamplerSlot(0) = &t0;
    *b->SamplerSlot(1) = &t1;
    ScopeFakeShader vs{{}, 50};
    ScopeFakeShader ps{{{ScopeHash("S0_SAMPLER"), 2}, {ScopeHash("S1_SAMPLER"), 5}}, 51};
    cScopeSet set;
    set.scopes[0] = a;
    set.scopes[3] = b;
    cBindingCache cache = ScopeFreshCache();
    auto unboundExcept = [](std::initializer_list<uint32_t> used) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < 16; ++i)
            if (std::find(used.begin(), used.end(), i) == used.end())
                v.push_back(i);
        return v;
    };
    cScopeSet::Bind(&set, vs.Bound(), ps.Bound(), &cache);
    EXPECT_EQ(sink.unbound, unboundExcept({2, 5}));
    sink.Clear();
    cScopeSet::Bind(&set, vs.Bound(), ps.Bound(), &cache);
    EXPECT_TRUE(sink.sent.empty());
    EXPECT_EQ(sink.unbound, unboundExcept({2, 5}));
    // Another shader that keeps S0 at stage 2 and moves S1 to stage 6: only stage 6 is bound anew,
    // by each scope in slot order (both have the schema; b's texture is the one left there).
    ScopeFakeShader moved{{{ScopeHash("S0_SAMPLER"), 2}, {ScopeHash("S1_SAMPLER"), 6}}, 53};
    sink.Clear();
    cScopeSet::Bind(&set, vs.Bound(), moved.Bound(), &cache);
    EXPECT_EQ(sink.sent, (std::vector<std::string>{"s6", "s6"}));
    EXPECT_EQ(sink.lastTexture, &t1);
    EXPECT_EQ(a->samplerMask | b->samplerMask, (1u << 2) | (1u << 6));
    EXPECT_EQ(sink.unbound, unboundExcept({2, 6}));
    // A pixel shader using only the first sampler: stage 5 is unbound now.
    ScopeFakeShader ps2{{{ScopeHash("S0_SAMPLER"), 2}}, 52};
    sink.Clear();
    cScopeSet::Bind(&set, vs.Bound(), ps2.Bound(), &cache);
    EXPECT_EQ(sink.unbound, unboundExcept({2}));
    // Dropping the scopes leaves every stage unbound.
    set.scopes[0] = set.scopes[3] = nullptr;
    sink.Clear();
    cScopeSet::Bind(&set, vs.Bound(), ps2.Bound(), &cache);
    EXPECT_EQ(sink.unbound.size(), 16u);
    cScope::Destroy(a);
    cScope::Destroy(b);
}

TEST(cParamScopeBind, AMissingShaderOrSlotMinusOneBindsNothing)
{
    ScopeRecordingSink sink;
    cScopeSchemaLayout schema;
    ScopeBuildSchema(schema);
    cScope* s = cScope::Create(&schema);
    cScopeSet set;
    set.scopes[2] = s;
    cBindingCache cache = ScopeFreshCache();
    ScopeFakeShader vs{{{ScopeHash("cfC"), 1}}, -1};
    cScopeSet::Bind(&set, vs.Bound(), cScopeShader{}, &cache);
    EXPECT_TRUE(sink.sent.empty());
    EXPECT_TRUE(sink.unbound.empty());
    EXPECT_EQ(cache.vertexScopes[2], nullptr);
    cScopeSet::Bind(nullptr, vs.Bound(), cScopeShader{}, &cache);
    cScope::Destroy(s);
}
