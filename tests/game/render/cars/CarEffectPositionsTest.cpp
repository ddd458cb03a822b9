// Where a car's effects sit: the kinds computed around its wheels and the kinds its models'
// markers give, and a connection that finds them once when its render info arrives.
#include "game/render/cars/CarEffectPositions.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/assets/eSolid.h"
#include "formats/SolidListWriter.h"

#include "LoadedSolidBundle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Builds small solids in memory with markers of chosen keys and positions, then checks the lists
// that CarEffectPositionTable::Build makes from them and from four wheel points. Markers pass from
// EffposMarker through EffposSolid into a LoadedSolidBundle, which the tests load before they make
// the eModel objects that name the solids by hash. Kinds 0 to 8 come from the wheel points, the
// marker kinds from the models. A CarEffectPositions is filled once, so a test that needs other
// input starts with a new one.
std::vector<uint8_t> EffposMarker(uint32_t key, float x, float y, float z)
{
    // The record is 80 bytes: the key in the first 4, zeros up to byte 16, then a 64-byte matrix
    // that ends exactly at byte 80.
    std::vector<uint8_t> m(80, 0);
    std::memcpy(m.data(), &key, 4);
    // The position is the fourth row of an otherwise identity matrix, so x, y and z land in bytes
    // 64 to 75 of the record.
    float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::memcpy(m.data() + 16, frame, sizeof frame);
    return m;
}

nrtools::SolidDesc EffposSolid(const char* name, std::vector<std::vector<uint8_t>> markers)
{
    nrtools::SolidDesc d;
    d.name = name;
    d.markers = std::move(markers);
    return d;
}

TEST(CarEffectPositions, TheComputedKindsLieAroundTheFourWheels)
{
    const bVector3 wheels[4] = {{1.5f, 0.8f, 0.3f}, {1.5f, -0.8f, 0.3f}, {-1.3f, -0.8f, 0.3f}, {-1.3f, 0.8f, 0.3f}};
    CarEffectPositions p;
    CarEffectPositionTable::Build(nullptr, 0, wheels, &p);
    ASSERT_TRUE(p.built);
    // Kind 0 is the car's origin, kinds 1 and 2 the middles of the front and rear pairs, 3 and 4
    // the middles of the left and right sides, where x is (1.5 - 1.3) / 2 = 0.1. Kinds 5 to 8
    // repeat the wheels in the order given.
    const bVector3 expected[9] = {{0, 0, 0},          {1.5f, 0.0f, 0.3f}, {-1.3f, 0.0f, 0.3f},
                                  {0.1f, 0.8f, 0.3f}, {0.1f, -0.8f, 0.3f}, wheels[0],
                                  wheels[1],          wheels[2],           wheels[3]};
    for (int k = 0; k < 9; ++k) {
        ASSERT_EQ(p.Of(k).size(), 1u) << k;
        EXPECT_NEAR(p.Of(k)[0].x, expected[k].x, 1e-6f) << k;
        EXPECT_NEAR(p.Of(k)[0].y, expected[k].y, 1e-6f) << k;
        EXPECT_NEAR(p.Of(k)[0].z, expected[k].z, 1e-6f) << k;
    }
    // Without the points the computed kinds stay empty.
    CarEffectPositions none;
    CarEffectPositionTable::Build(nullptr, 0, nullptr, &none);
    for (int k = 0; k < CarEffectPositions::kKinds; ++k)
        EXPECT_TRUE(none.Of(k).empty()) << k;
    // A kind outside the range, below or above, gives an empty list.
    EXPECT_TRUE(none.Of(-1).empty());
    EXPECT_TRUE(none.Of(28).empty());
}

TEST(CarEffectPositions, EachKindListsItsMarkerKeys)
{
    // Room for 18 keys, the longest list asked for here (kind 10).
    uint32_t keys[18];
    EXPECT_EQ(CarEffectPositionTable::MarkerKeysOf(9, keys), 1);
    EXPECT_EQ(keys[0], 0x66E91B12u);
    EXPECT_EQ(CarEffectPositionTable::MarkerKeysOf(27, keys), 1);
    EXPECT_EQ(keys[0], 0x494ED280u);
    ASSERT_EQ(CarEffectPositionTable::MarkerKeysOf(10, keys), 18);
    EXPECT_EQ(keys[0], 0x1FA0E95Au);
    EXPECT_EQ(keys[5], 0x1FA0E95Fu);
    EXPECT_EQ(keys[6], 0x21F601A7u);
    EXPECT_EQ(keys[17], 0xC52BEA82u);
    EXPECT_EQ(CarEffectPositionTable::MarkerKeysOf(22, keys), 1);
    EXPECT_EQ(keys[0], bStringHash("BRAKELIGHT_LEFT"));
    EXPECT_EQ(CarEffectPositionTable::MarkerKeysOf(23, keys), 1);
    EXPECT_EQ(keys[0], bStringHash("BRAKELIGHT_RIGHT"));
    for (int k : {0, 1, 5, 8, 11, 12, 18, 21, 24, 25, 26})
        EXPECT_EQ(CarEffectPositionTable::MarkerKeysOf(k, keys), 0) << k;
}

TEST(CarEffectPositions, MarkerKindsCollectTheModelsMarkersInSlotOrderOnce)
{
    LoadedSolidBundle solids("EFFPOS");
    solids.Load({EffposSolid("EFFPOS_BODY", {EffposMarker(bStringHash("BRAKELIGHT_LEFT"), -2.0f, 0.6f, 0.7f),
                                             EffposMarker(0x1FA0E95Cu, 1.0f, 0.0f, 0.5f),
                                             EffposMarker(0x12345678u, 9.0f, 9.0f, 9.0f)}),
                 EffposSolid("EFFPOS_TRUNK", {EffposMarker(0xC52BEA80u, -1.0f, 0.0f, 0.5f),
                                              EffposMarker(bStringHash("BRAKELIGHT_LEFT"), -2.1f, 0.5f, 0.8f)})});
    ASSERT_TRUE(solids.loaded);
    eModel body(bStringHash("EFFPOS_BODY")), trunk(bStringHash("EFFPOS_TRUNK"));
    // The null in the middle slot must be skipped without ending the walk, or the trunk's markers
    // would be lost.
    const eModel* models[3] = {&body, nullptr, &trunk};
    CarEffectPositions p;
    CarEffectPositionTable::Build(models, 3, nullptr, &p);
    ASSERT_EQ(p.Of(22).size(), 2u);
    EXPECT_FLOAT_EQ(p.Of(22)[0].x, -2.0f) << "the first slot's marker first";
    EXPECT_FLOAT_EQ(p.Of(22)[1].z, 0.8f);
    ASSERT_EQ(p.Of(10).size(), 2u);
    EXPECT_FLOAT_EQ(p.Of(10)[0].x, 1.0f);
    EXPECT_FLOAT_EQ(p.Of(10)[1].x, -1.0f);
    EXPECT_TRUE(p.Of(23).empty());
    EXPECT_EQ(p.MarkerPositionCount(), 4) << "a marker of no kind is not kept";
    // Built once: a second build keeps the lists.
    const bVector3 wheels[4] = {};
    // This call does pass wheel points, so kind 0 would gain an entry and the marker count would
    // grow from 4 to 8 if the lists were built again.
    CarEffectPositionTable::Build(models, 3, wheels, &p);
    EXPECT_TRUE(p.Of(0).empty());
    EXPECT_EQ(p.MarkerPositionCount(), 4);
}

TEST(CarEffectPositions, ModelsWithMoreMarkersThanThePoolKeepThePoolsWorth)
{
    // A solid holds at most 255 markers: two of 200 each.
    std::vector<std::vector<uint8_t>> markers;
    // Each marker's x is its index, which lets the last one kept be identified below.
    for (int i = 0; i < 200; ++i)
        markers.push_back(EffposMarker(0x66E91B12u, float(i), 0.0f, 0.0f));
    LoadedSolidBundle solids("EFFPOS");
    solids.Load({EffposSolid("EFFPOS_MANY_A", markers), EffposSolid("EFFPOS_MANY_B", markers)});
    ASSERT_TRUE(solids.loaded);
    eModel a(bStringHash("EFFPOS_MANY_A")), b(bStringHash("EFFPOS_MANY_B"));
    const eModel* models[2] = {&a, &b};
    CarEffectPositions p;
    CarEffectPositionTable::Build(models, 2, nullptr, &p);
    ASSERT_EQ(int(p.Of(9).size()), CarEffectPositions::kMaxMarkerPositions);
    // The first solid fills 200 places, so the last kept marker has index pool size - 200 - 1 in
    // the second; a pool of 300 would end at x = 99.
    EXPECT_FLOAT_EQ(p.Of(9).back().x, float(CarEffectPositions::kMaxMarkerPositions - 200 - 1));
}

} // namespace
