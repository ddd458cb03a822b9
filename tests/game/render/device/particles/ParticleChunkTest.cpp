/*
 * Checks particle chunks from raw bytes to live effects. The tools' writers build payloads, which
 * the tests either hand straight to the decoders or wrap in a chunk stream and pass through the
 * registered loaders. Loading fills the placement list of the shared AcidEffectManager; its
 * updates and vehicle triggers then create effects, and unloading must destroy them again. An
 * image has to outlive its load and unload, as both calls read the same bytes.
 */
#include "game/render/device/particles/ParticleChunk.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/memory/SlotPool.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

#include "formats/ChunkWriter.h"
#include "formats/ParticleChunkWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class ParticleChunkTest : public AcidParticleFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the loaders must then be registered before bLoadChunks
        // can hand particle chunks to them.
        AcidParticleFixture::SetUp();
        eRegisterParticleChunkLoaders();
    }
};

// A chunk stream held at a 16-byte aligned address (as the loaders get it).
struct ParticleChunkImage {
    explicit ParticleChunkImage(const std::vector<uint8_t>& bytes) : size(bytes.size())
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up: 100 bytes become 112. The size member keeps the unrounded length, which is what the
        // stream functions are given.
        data.reset(static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16)));
        std::memcpy(data.get(), bytes.data(), bytes.size());
    }
    bChunk* Chunk() { return bChunk::At(data.get()); }
    // Memory from aligned_alloc must go back through free; the default deleter of unique_ptr would
    // call delete.
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> data;
    size_t size;
};

// Element 12 of the matrix holds the x translation. Instances are spaced one unit apart along x
// from the same start, each with radius 2, so x = 5 with two instances puts them at 5 and 6.
nrtools::ParticlePlacementDesc ChunkPlacement(uint32_t key, int16_t kind, float x, int instances = 0)
{
    nrtools::ParticlePlacementDesc p;
    p.effectKey = key;
    p.kind = kind;
    p.matrix[12] = x;
    for (int i = 0; i < instances; ++i) {
        nrtools::ParticlePlacementInstanceDesc in;
        in.position[0] = x + float(i);
        in.radius = 2.0f;
        p.instances.push_back(in);
    }
    return p;
}

TEST_F(ParticleChunkTest, PlacementRecordsRoundTrip)
{
    const std::vector<nrtools::ParticlePlacementDesc> in = {ChunkPlacement(0x30, 1, 5.0f, 2),
                                                            ChunkPlacement(0x10, 2600, 7.0f)};
    const std::vector<uint8_t> payload = nrtools::ParticlePlacementPayload(in);
    // A 16-byte head, then 80 bytes per placement with its 48-byte instances directly behind it:
    // 16 + 176 + 80 = 272.
    EXPECT_EQ(payload.size(), 16u + (80u + 2 * 48u) + 80u);
    std::vector<AcidPlacement> out;
    std::string error;
    ASSERT_TRUE(DecodePlacementChunk(payload.data(), payload.size(), &out, &error)) << error;
    ASSERT_EQ(out.size(), 2u);
    // Decoding keeps the order of the file, 0x30 before 0x10; the sorting by key is seen only
    // after a load.
    EXPECT_EQ(out[0].effectKey, 0x30u);
    EXPECT_EQ(out[0].kind, 1);
    EXPECT_EQ(out[0].childCount, 2);
    EXPECT_EQ(out[0].instances, 2);
    EXPECT_EQ(out[0].matrix[12], 5.0f);
    float second[4];
    // The second instance starts 48 bytes in. Its first float is x, 5 + 1 = 6, and its fourth is
    // the radius.
    std::memcpy(second, out[0].children.data() + 48, sizeof(second));
    EXPECT_EQ(second[0], 6.0f);
    EXPECT_EQ(second[3], 2.0f);
    EXPECT_EQ(out[1].kind, 2600);
    EXPECT_EQ(out[1].live, nullptr);

    // A live-effect word left in the bytes is never taken as a pointer.
    std::vector<uint8_t> dirty = payload;
    const uint32_t junk = 0xDEADBEEF;
    // Byte 12 of the first placement, counted from behind the 16-byte head.
    std::memcpy(dirty.data() + 16 + 12, &junk, 4);
    ASSERT_TRUE(DecodePlacementChunk(dirty.data(), dirty.size(), &out, &error));
    EXPECT_EQ(out[0].live, nullptr);

    // Stored effects: 160-byte records after the head, count at byte 12.
    nrtools::ParticleEffectRecordDesc e;
    e.effectKey = 0x77;
    e.flags = 3;
    e.matrix[13] = 9.0f;
    const std::vector<uint8_t> effects = nrtools::ParticleEffectPayload({e, e});
    EXPECT_EQ(effects.size(), 16u + 2 * 160u);
    std::vector<StoredEffect> stored;
    ASSERT_TRUE(DecodeParticleEffectChunk(effects.data(), effects.size(), &stored, &error)) << error;
    // The second record is the one checked, because a wrong record size would still read the first
    // correctly.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].effectKey, 0x77u);
    EXPECT_EQ(stored[1].flags, 3u);
    EXPECT_EQ(stored[1].matrix[13], 9.0f);
}

TEST_F(ParticleChunkTest, CountsAndSizesAreCheckedAgainstTheChunk)
{
    // One placement with three instances: 16 + 80 + 3 x 48 = 240 bytes. Each case below damages a
    // copy of it in one way.
    const std::vector<uint8_t> good = nrtools::ParticlePlacementPayload({ChunkPlacement(1, 1, 0, 3)});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"short head", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
    {
        std::vector<uint8_t> b = good;
        // The placement count is at byte 8 of the head. This value times 80 is 0x500000000, whose
        // low 32 bits are zero, so a size check done in 32 bits would wrap and let it through.
        const uint32_t huge = 0x10000000;
        std::memcpy(b.data() + 8, &huge, 4);
        cases.push_back({"count past the end", b});
    }
    {
        std::vector<uint8_t> b = good;
        // The instance count is a 16-bit field at byte 10 of the placement. 60000 instances would
        // need 2,880,000 bytes, and only 144 follow.
        const uint16_t many = 60000;
        std::memcpy(b.data() + 16 + 10, &many, 2);
        cases.push_back({"children past the end", b});
    }
    // Only the last byte is missing, so the check must cover the whole of the last instance and
    // not just its start.
    cases.push_back({"truncated child", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    for (const Case& c : cases) {
        std::vector<AcidPlacement> out;
        std::string error;
        EXPECT_FALSE(DecodePlacementChunk(c.bytes.data(), c.bytes.size(), &out, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    std::vector<uint8_t> effects = nrtools::ParticleEffectPayload({nrtools::ParticleEffectRecordDesc{}});
    std::vector<StoredEffect> stored;
    std::string error;
    // One record makes 176 bytes. The first call is a byte short of that, and the second does not
    // even hold the 16-byte head.
    EXPECT_FALSE(DecodeParticleEffectChunk(effects.data(), effects.size() - 1, &stored, &error));
    EXPECT_FALSE(DecodeParticleEffectChunk(effects.data(), 8, &stored, &error));

    // The loader refuses a bad chunk with a message and creates nothing.
    nrtools::ChunkWriter w;
    // Index 1 is the case with the oversized count, so the order of the cases above matters.
    w.AlignedChunk(kParticlePlacementChunk, cases[1].bytes);
    ParticleChunkImage image(w.Bytes());
    // A result of 1 means the chunk id was recognised, even though the content was refused; a
    // foreign id gives 0.
    EXPECT_EQ(LoadParticleChunk(image.Chunk()), 1);
    EXPECT_EQ(eGetParticleChunkStats().refused, 1u);
    EXPECT_TRUE(AcidEffectManager::Get().Placements().empty());
}

TEST_F(ParticleChunkTest, LoadCreatesAtLoadEffectsAndUnloadDestroysThem)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    RegisterEffect(0x10, 2, 10.0f);
    RegisterEffect(0x20, 1, 10.0f);
    RegisterEffect(0x30, 1, 10.0f);
    nrtools::ChunkWriter w;
    nrtools::WriteParticleEffectChunk(w, {nrtools::ParticleEffectRecordDesc{}});
    // The keys are written out of order, and 0x20 appears twice, to exercise the sorting.
    nrtools::WriteParticlePlacementChunk(w, {ChunkPlacement(0x30, 1, 1.0f), ChunkPlacement(0x10, 2600, 2.0f),
                                             ChunkPlacement(0x20, 0, 3.0f), ChunkPlacement(0x20, 5, 4.0f, 1)});
    ParticleChunkImage image(w.Bytes());
    ASSERT_TRUE(bChunkStreamIsValid(image.data.get(), image.size));
    bLoadChunks(image.data.get(), image.size, "particles");
    // Two chunks were loaded, the stored effects and the placements; the number does not count
    // records.
    EXPECT_EQ(eGetParticleChunkStats().loaded, 2u);
    ASSERT_EQ(m.Placements().size(), 4u);
    // Sorted by effect key.
    EXPECT_EQ(m.Placements()[0]->effectKey, 0x10u);
    EXPECT_EQ(m.Placements()[3]->effectKey, 0x30u);
    // Kind 2600 without instances: created at once, active.
    AcidPlacement* atLoad = m.FindPlacement(0x10);
    ASSERT_NE(atLoad, nullptr);
    ASSERT_NE(atLoad->live, nullptr);
    EXPECT_EQ(atLoad->live->matrix[12], 2.0f);
    // Comparing the masked value with the mask requires both bits to be set; a plain non-zero test
    // would accept either one.
    EXPECT_EQ(atLoad->live->flags & 0x8020000u, 0x8020000u);
    EXPECT_EQ(m.effectCount, 1);
    // The next update switches on the visible placement of kind 1; kind 0 and the one with
    // instances are left alone.
    m.Update(0.1f);
    EXPECT_EQ(m.effectCount, 2);
    EXPECT_NE(m.FindPlacement(0x30)->live, nullptr);
    // A vehicle near the instance fires the trigger placement.
    m.TriggerNearVehicles({{0, 0, 4.0f}}, {{0, 0, 0}}); // simulation (0, 0, 4) is render (4, 0, 0)
    // The instance sits at x = 4 with radius 2, so the vehicle is right at its centre.
    EXPECT_EQ(m.effectCount, 3);
    // Unloading destroys every live effect of the placements and forgets them.
    bUnloadChunks(image.data.get(), image.size, "particles", false);
    EXPECT_EQ(m.effectCount, 0);
    // The emitters and the pool slots are checked as well, since an effect could leave the
    // manager's count and still hold on to its slots.
    EXPECT_EQ(m.totalEmitters, 0);
    EXPECT_TRUE(m.Placements().empty());
    EXPECT_EQ(eAcidEffectSlotPool()->inUse, 0);
    EXPECT_EQ(eEmitterSlotPool()->inUse, 0);
    EXPECT_EQ(eGetParticleChunkStats().unloaded, 2u);
}

TEST_F(ParticleChunkTest, InvisiblePlacementsLoseTheirEffect)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    RegisterEffect(0x40, 1, 10.0f);
    nrtools::ChunkWriter w;
    nrtools::WriteParticlePlacementChunk(w, {ChunkPlacement(0x40, 1, 1.0f)});
    ParticleChunkImage image(w.Bytes());
    bLoadChunks(image.data.get(), image.size, "particles");
    // Static, so that the lambda below can read it without a capture.
    static bool visible;
    visible = true;
    // The radius test also pins down what the manager passes in: with any value other than 20 the
    // placement would count as hidden, and the first check would fail.
    m.SetPlacementVisibility([](const AcidPlacement&, float radius, float) { return visible && radius == 20.0f; });
    m.Update(0.1f);
    ASSERT_NE(m.FindPlacement(0x40)->live, nullptr);
    visible = false;
    m.Update(0.1f);
    EXPECT_EQ(m.FindPlacement(0x40)->live, nullptr);
    EXPECT_EQ(m.effectCount, 0);
    // Other ids are declined.
    nrtools::ChunkWriter other;
    // A well-formed chunk with a different id, which both handlers must leave to others by
    // returning 0.
    other.Chunk(0x3BD00, std::vector<uint8_t>(16, 0));
    ParticleChunkImage otherImage(other.Bytes());
    EXPECT_EQ(LoadParticleChunk(otherImage.Chunk()), 0);
    EXPECT_EQ(UnloadParticleChunk(otherImage.Chunk()), 0);
    // Unload while the image still owns its bytes; its destructor frees them when the test ends.
    bUnloadChunks(image.data.get(), image.size, "particles", false);
}

} // namespace
