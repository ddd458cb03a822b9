// Skin keys over random rides: a ride built twice (anywhere in memory, over any leftover bytes)
// gives the same keys, any hashed field changes them, fields outside the composition do not, and
// the keys are the same on every run.
#include "game/render/cars/data/RideTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

using namespace ridetest;

namespace {

// The random source of one ride: raw 32-bit draws of a seeded Mersenne twister (the same numbers
// on every standard library).
class SkinKeyDraws {
public:
    explicit SkinKeyDraws(uint32_t seed) : mEngine(seed) {}
    // The cast matters because the engine's result type may be wider than 32 bits.
    uint32_t Next() { return uint32_t(mEngine()); }
    // `n` must not be zero. A plain remainder gives the same value with every library, which the
    // standard distributions do not promise.
    uint32_t Below(uint32_t n) { return Next() % n; }
    // Keeps the low eight bits but still uses up a whole draw.
    uint8_t Byte() { return uint8_t(Next()); }

private:
    std::mt19937 mEngine;
};

// Fields are drawn in a fixed order. Adding, dropping or swapping a draw shifts every later value
// of the ride and so the keys recorded in TheKeysAreTheSameOnEveryRun.
CarPart SkinKeyPart(SkinKeyDraws& d)
{
    CarPart p;
    p.valid = 1;
    p.carType = 0; // no car type table loaded: a part of no particular car type
    p.attributeList = uint16_t(d.Next());
    // Setting the low bit keeps the key from being zero: a draw of 0 becomes 1, and 0x10 becomes
    // 0x11.
    p.collectionKey = d.Next() | 1u;
    p.partIndex = uint16_t(d.Next());
    p.upgradeLevel = uint16_t(d.Below(32));
    p.materialOptions = uint16_t(d.Next());
    p.partKey = d.Next();
    return p;
}

// Builds a ride through its operations: parts, paints, both layer lists, mirrors and an edit.
void SkinKeyBuild(RideInfo& ride, uint32_t seed)
{
    // Everything below follows from the seed alone, which is what lets a test build the same ride
    // twice.
    SkinKeyDraws d(seed);
    // One draw per statement: the order of a call's arguments is the compiler's.
    const uint32_t carType = d.Next();
    const uint32_t usage = d.Below(4);
    const bool lowDetail = d.Below(2) != 0;
    ride.Init(carType, usage, 0, 0, lowDetail, nullptr);
    // The count is drawn once, in the initialiser, giving 0 to 11 parts. A slot may come up more
    // than once.
    for (int i = 0, n = int(d.Below(12)); i < n; ++i) {
        int slot = int(d.Below(kNumCarSlots));
        // The two layer slots are swapped for slot 8 after the draw, so this loop does not set
        // them and the draw sequence is unaffected. Layers are filled further down through the
        // layer lists.
        if (slot == CarSlot::kLivery || slot == CarSlot::kVectorVinyl)
            slot = 8;
        const CarPart part = SkinKeyPart(d);
        ride.SetPart(slot, &part, true);
    }
    for (int i = 0, n = int(d.Below(4)); i < n; ++i) {
        CarPaint paint;
        // Gives 0.00 to 0.99 in hundredths; a draw of 37 becomes 0.37.
        paint.amount = float(d.Below(100)) / 100.0f;
        paint.swatchIndex = d.Byte();
        ride.StorePaint(int(d.Below(kNumPaintSlots)), &paint);
    }
    // The added 1 makes the full list reachable as well as the empty one.
    const int vinyls = int(d.Below(kMaxVinylLayers + 1));
    for (int i = 0; i < vinyls; ++i) {
        // The insert position is random but the writes below go to index i, the end of the list.
        // With i = 2 the insert lands at 0, 1 or 2, and layer 2 is then filled.
        ride.InsertVinylLayer(int(d.Below(uint32_t(i) + 1)));
        const CarPart part = SkinKeyPart(d);
        ride.SetVinylLayerPart(i, &part);
        for (int c = 0; c < 4; ++c)
            for (int ch = 0; ch < 3; ++ch)
                ride.SetVinylLayerColour(i, c, ch, d.Byte());
        PackedTransform t;
        for (uint8_t& b : t)
            b = d.Byte();
        ride.SetVinylLayerTransform(i, t);
        // About one layer in three is mirrored. The call is made for both outcomes, so the flag is
        // set explicitly either way.
        ride.SetVinylMirrored(i, d.Below(3) == 0);
    }
    const int liveries = int(d.Below(kMaxVinylLayers + 1));
    for (int i = 0; i < liveries; ++i) {
        ride.InsertLiveryLayer(i);
        // Livery layers are inserted in order and written directly through this reference, which
        // is taken after the insert and not kept past this pass.
        RideLiveryLayer& layer = ride.SecondaryVinyls[size_t(i)];
        layer.Part = SkinKeyPart(d);
        for (uint8_t& b : layer.Placement)
            b = d.Byte();
        for (uint8_t& b : layer.Colour)
            b = d.Byte();
        // The 1 is widened before the shift so that bit positions of 32 and above would still be
        // valid.
        if (d.Below(3) == 0)
            ride.SecondaryMirrorMask |= uint64_t(1) << i;
    }
    // Draw 0 selects nothing, 1 selects a vinyl layer and 2 a livery layer. The count checks also
    // keep Below from dividing by zero when the list is empty.
    switch (d.Below(3)) {
    case 1:
        if (vinyls > 0)
            ride.SelectVinylLayer(int(d.Below(uint32_t(vinyls))));
        break;
    case 2:
        if (liveries > 0)
            ride.SelectLiveryLayer(int(d.Below(uint32_t(liveries))));
        break;
    default: break;
    }
    ride.EditFlags = uint16_t(d.Below(3));
}

struct SkinKeys {
    uint32_t skin, base, vinyl, livery;
    bool operator==(const SkinKeys&) const = default;
};

SkinKeys SkinKeysOf(const RideInfo& ride)
{
    // Both layer keys are asked for with the ride's full layer count, not the selected layer, so a
    // difference in a layer beyond the selection is meant to show as well.
    return {ride.GetSkinKey(), ride.GetBaseSkinKey(), ride.GetVinylKey(ride.VinylLayerCount),
            ride.GetLiveryKey(ride.SecondaryVinylCount)};
}

// The digests in the last test run over this many rides, so changing the number changes their
// expected values.
constexpr uint32_t kSkinKeyRides = 200;

class RideSkinKeyTest : public ::testing::Test {
protected:
    // Parts are built with carType 0 on the understanding that no car type table is loaded. The
    // reset makes that true whatever ran earlier in the same process.
    void SetUp() override { CarPartDatabase::Reset(); }
};

TEST_F(RideSkinKeyTest, ARideBuiltTwiceOverAnyLeftoverBytesHasTheSameKeys)
{
    // Raw storage that is reused for each seed. It needs the alignment of RideInfo because an
    // object is constructed in it.
    alignas(RideInfo) static unsigned char dirty[sizeof(RideInfo)];
    for (uint32_t seed = 1; seed <= kSkinKeyRides; ++seed) {
        RideInfo first;
        // The fill differs from seed to seed: seed 1 writes 0xA6, and at seed 91 the sum is 0x100,
        // of which memset keeps the low byte, 0x00.
        SkinKeyBuild(first, seed);
        // Leftover bytes in the padding of the records must not reach the keys.
        std::memset(dirty, int(0xA5 + seed), sizeof dirty);
        RideInfo* second = new (dirty) RideInfo();
        SkinKeyBuild(*second, seed);
        EXPECT_EQ(SkinKeysOf(first), SkinKeysOf(*second)) << "seed " << seed;
        // A copy elsewhere in memory keeps the keys too.
        const auto copy = std::make_unique<RideInfo>(first, true);
        EXPECT_EQ(SkinKeysOf(*copy), SkinKeysOf(first)) << "seed " << seed;
        // Placement new has no matching delete here, so the destructor is called by hand, before
        // the next pass overwrites the bytes.
        second->~RideInfo();
    }
}

// One change to a ride and whether the skin key must follow it.
struct SkinKeyChange {
    std::string what;
    std::function<void(RideInfo&)> apply;
    bool changesKey;
};

// The list depends on the ride, as a layer case makes sense only where that layer exists. The
// lambdas capture by value because they run after this function's locals are gone.
std::vector<SkinKeyChange> SkinKeyChanges(const RideInfo& ride)
{
    std::vector<SkinKeyChange> out;
    out.push_back({"car type", [](RideInfo& r) { r.CarType += 1; }, true});
    out.push_back({"edit mode", [](RideInfo& r) { r.EditFlags = uint16_t(r.EditFlags + 1); }, true});
    // The bit is flipped however many layers the ride has, so the key is expected to follow the
    // mask itself, not just the bits of layers in use.
    out.push_back({"vinyl mirror", [](RideInfo& r) { r.VinylMirrorMask ^= 1u << 25; }, true});
    out.push_back({"livery mirror", [](RideInfo& r) { r.SecondaryMirrorMask ^= uint64_t(1) << 30; }, true});
    // Only the low 32 bits of the livery mask are expected to reach the key: bit 30 above changes
    // it, bit 40 here does not.
    out.push_back({"livery mirror high word", [](RideInfo& r) { r.SecondaryMirrorMask ^= uint64_t(1) << 40; }, false});
    out.push_back({"a paint", [](RideInfo& r) { r.PaintSet[2] ^= 1; }, false});
    out.push_back({"a body part", [](RideInfo& r) { r.Parts[8].partKey ^= 0x100; }, false});
    out.push_back({"the detail range", [](RideInfo& r) { r.Lod[0] += 1; }, false});
    using PartField = std::function<void(CarPart&)>;
    // Each entry flips one bit, so the field is sure to differ from its old value. `partIndex` is
    // left out because the key must ignore it; it has its own case below.
    const std::vector<std::pair<const char*, PartField>> partFields = {
        {"valid", [](CarPart& p) { p.valid ^= 1; }},
        {"car type byte", [](CarPart& p) { p.carType ^= 1; }},
        {"attribute list", [](CarPart& p) { p.attributeList ^= 4; }},
        {"collection key", [](CarPart& p) { p.collectionKey ^= 0x10000; }},
        {"upgrade level", [](CarPart& p) { p.upgradeLevel ^= 1; }},
        {"material options", [](CarPart& p) { p.materialOptions ^= 0x40; }},
        {"part key", [](CarPart& p) { p.partKey ^= 0x8000; }},
    };
    const int vinyls = ride.VinylLayerCount;
    const int liveries = ride.SecondaryVinylCount;
    // While a layer is edited only the layers up to it make up the composition's vinyl key, but
    // the full key still hashes every layer.
    for (int i : {0, vinyls - 1}) {
        // Covers the short lists: with no layers the indices are 0 and -1 and both are skipped.
        // With one layer both are 0, and the same cases are simply added twice.
        if (i < 0 || i >= vinyls)
            continue;
        for (const auto& named : partFields) {
            // A copy, since `partFields` is destroyed on return while the lambda lives on in the
            // list.
            const PartField field = named.second;
            out.push_back({std::string("vinyl part ") + named.first,
                           [i, field](RideInfo& r) { field(r.VinylLayers[size_t(i)].Part); }, true});
        }
        out.push_back({"vinyl colour", [i](RideInfo& r) { r.VinylLayers[size_t(i)].Colours[7] ^= 1; }, true});
        out.push_back({"vinyl placement", [i](RideInfo& r) { r.VinylLayers[size_t(i)].Placement[3] ^= 1; }, true});
    }
    for (int i : {0, liveries - 1}) {
        if (i < 0 || i >= liveries)
            continue;
        for (const auto& named : partFields) {
            const PartField field = named.second;
            out.push_back({std::string("livery part ") + named.first,
                           [i, field](RideInfo& r) { field(r.SecondaryVinyls[size_t(i)].Part); }, true});
        }
        out.push_back({"livery colour", [i](RideInfo& r) { r.SecondaryVinyls[size_t(i)].Colour[2] ^= 1; }, true});
        out.push_back({"livery placement", [i](RideInfo& r) { r.SecondaryVinyls[size_t(i)].Placement[7] ^= 1; }, true});
    }
    // Index `vinyls` is the first layer not in use. The check keeps it below kMaxVinylLayers when
    // the list is full.
    if (vinyls < kMaxVinylLayers)
        out.push_back({"a vinyl layer past the count",
                       [vinyls](RideInfo& r) { r.VinylLayers[size_t(vinyls)].Colours[0] ^= 1; }, false});
    if (liveries < kMaxVinylLayers)
        out.push_back({"a livery layer past the count",
                       [liveries](RideInfo& r) { r.SecondaryVinyls[size_t(liveries)].Part.partKey ^= 1; }, false});
    // Layer 0 has to be in use, or the unchanged key would prove no more than the past-the-count
    // case does.
    if (vinyls > 0)
        out.push_back({"vinyl part index (not part of the image)",
                       [](RideInfo& r) { r.VinylLayers[0].Part.partIndex ^= 1; }, false});
    // Two layers are needed for the selection to move: with three, 2 wraps to 0, but with one, 0
    // would stay 0. The selection is expected to count only while a layer is being edited.
    if (ride.EditingLayer != 0 && vinyls > 1)
        out.push_back({"selected vinyl layer", [vinyls](RideInfo& r) {
                           r.SelectedLayer = uint16_t((r.SelectedLayer + 1) % vinyls);
                       }, true});
    if (ride.EditingSecondary != 0 && liveries > 1)
        out.push_back({"selected livery layer", [liveries](RideInfo& r) {
                           r.SelectedSecondary = uint16_t((r.SelectedSecondary + 1) % liveries);
                       }, true});
    return out;
}

TEST_F(RideSkinKeyTest, EveryHashedFieldChangesTheKeyAndNothingElseDoes)
{
    for (uint32_t seed = 1; seed <= kSkinKeyRides; ++seed) {
        RideInfo base;
        SkinKeyBuild(base, seed);
        const uint32_t key = base.GetSkinKey();
        for (const SkinKeyChange& change : SkinKeyChanges(base)) {
            // Each change gets a fresh copy, so changes do not pile up and `key` stays the right
            // reference for all of them.
            RideInfo changed(base, true);
            change.apply(changed);
            // Different rides can in principle share a 32-bit key. The seeds are fixed, so such a
            // clash would show up on every run and not now and then.
            if (change.changesKey)
                EXPECT_NE(changed.GetSkinKey(), key) << "seed " << seed << ": " << change.what;
            else
                EXPECT_EQ(changed.GetSkinKey(), key) << "seed " << seed << ": " << change.what;
        }
    }
}

TEST_F(RideSkinKeyTest, TheKeysAreTheSameOnEveryRun)
{
    uint32_t skinDigest = 0, baseDigest = 0;
    for (uint32_t seed = 1; seed <= kSkinKeyRides; ++seed) {
        RideInfo ride;
        SkinKeyBuild(ride, seed);
        // Folds the keys in seed order with unsigned wraparound: keys a then b give a * 31 + b, so
        // swapping two rides normally shows too.
        skinDigest = skinDigest * 31u + ride.GetSkinKey();
        baseDigest = baseDigest * 31u + ride.GetBaseSkinKey();
    }
    RideInfo first;
    SkinKeyBuild(first, 1);
    // One ride is checked by itself so that a failure gives a small case to look at. All three
    // constants depend on the draw order in SkinKeyBuild as well as on the hashing, and a mismatch
    // prints the actual value in hex.
    EXPECT_EQ(first.GetSkinKey(), 0x41F72C04u) << std::hex << first.GetSkinKey();
    EXPECT_EQ(skinDigest, 0xC00B98C9u) << std::hex << skinDigest;
    EXPECT_EQ(baseDigest, 0xE3A35F71u) << std::hex << baseDigest;
}

} // namespace
