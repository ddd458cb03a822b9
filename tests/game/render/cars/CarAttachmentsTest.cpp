// Attached parts: the markers that place the exhaust tips, plates, roof scoop and spoiler, the
// matrix a slot's part is drawn at (following the damage model's marker while it has one), and the
// exhaust left to its tips.
#include "game/render/cars/CarAttachments.h"

#include "formats/SolidListWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/assets/eSolid.h"

#include "LoadedSolidBundle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> AttachmentMarker(const char* name, float x, float y, float z)
{
    std::vector<uint8_t> m(80, 0);
    const uint32_t key = bStringHash(name);
    std::memcpy(m.data(), &key, 4);
    const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::memcpy(m.data() + 16, frame, sizeof frame);
    return m;
}

nrtools::SolidDesc AttachmentSolid(const char* name, std::vector<std::vector<uint8_t>> markers)
{
    nrtools::SolidDesc d;
    d.name = name;
    d.markers = std::move(markers);
    return d;
}

bMatrix4 AttachmentTranslation(float x, float y, float z)
{
    bMatrix4 m;
    bIdentityMatrix(&m);
    m.v3 = bVector4{x, y, z, 1.0f};
    return m;
}

TEST(CarAttachments, TheFirstMarkerOfEachKeyPlacesItsPartAndUseMarker2PicksTheSecondSpoiler)
{
    LoadedSolidBundle solids("ATTACH");
    solids.Load({AttachmentSolid("ATTACH_BODY", {AttachmentMarker("EXHAUST_TIPS_LEFT", -2.0f, 0.5f, 0.3f),
                                                 AttachmentMarker("LICENSE_PLATE_REAR", -2.2f, 0.0f, 0.5f),
                                                 AttachmentMarker("SPOILER", -1.8f, 0.0f, 1.0f),
                                                 AttachmentMarker("SPOILER2", -1.9f, 0.0f, 1.1f)}),
                 AttachmentSolid("ATTACH_BUMPER", {AttachmentMarker("EXHAUST_TIPS_LEFT", 9.0f, 9.0f, 9.0f),
                                                   AttachmentMarker("EXHAUST_TIPS_RIGHT", -2.0f, -0.5f, 0.3f)})});
    ASSERT_TRUE(solids.loaded);
    eModel body(bStringHash("ATTACH_BODY")), bumper(bStringHash("ATTACH_BUMPER"));
    ASSERT_NE(body.GetSolid(), nullptr);
    const eModel* models[3] = {&body, nullptr, &bumper};

    CarAttachmentSet set;
    set.Find(models, 3, false);
    EXPECT_FALSE(set.exhaust[0].present);
    ASSERT_TRUE(set.exhaust[1].present);
    EXPECT_FLOAT_EQ(set.exhaust[1].matrix.v3.x, -2.0f) << "the first model's marker wins";
    EXPECT_EQ(set.exhaust[1].index, 1);
    EXPECT_EQ(set.exhaust[1].key, bStringHash("EXHAUST_TIPS_LEFT"));
    ASSERT_TRUE(set.exhaust[2].present);
    EXPECT_EQ(set.BoundExhaustTips(), 2);
    EXPECT_EQ(set.BoundPlates(), 1);
    EXPECT_EQ(set.ForSlot(CarAttachmentSet::kExhaustSlot), &set.exhaust[1]) << "the first present tip";
    EXPECT_EQ(set.ForSlot(CarAttachmentSet::kPlateSlot), &set.plate[1]);
    EXPECT_EQ(set.ForSlot(CarAttachmentSet::kRoofScoopSlot), nullptr);
    EXPECT_EQ(set.ForSlot(7), nullptr);
    ASSERT_NE(set.SpoilerMount(), nullptr);
    EXPECT_FLOAT_EQ(set.SpoilerMount()->matrix.v3.z, 1.0f);

    set.Find(models, 3, true);
    ASSERT_NE(set.SpoilerMount(), nullptr);
    EXPECT_FLOAT_EQ(set.SpoilerMount()->matrix.v3.z, 1.1f);
    // Without the second marker the spoiler has no mount and sits at the car.
    const eModel* bumperOnly[1] = {&bumper};
    set.Find(bumperOnly, 1, true);
    EXPECT_EQ(set.SpoilerMount(), nullptr);
    EXPECT_FLOAT_EQ(set.exhaust[1].matrix.v3.x, 9.0f);
}

struct AttachmentDamageMarkers final : CarDamageMarkers {
    bool Find(uint32_t letter, int index, bMatrix4* out) const override
    {
        asked.push_back(letter);
        lastIndex = index;
        if (!has)
            return false;
        *out = AttachmentTranslation(0.0f, 0.0f, 2.0f);
        return true;
    }
    bool has = true;
    mutable std::vector<uint32_t> asked;
    mutable int lastIndex = -1;
};

TEST(CarAttachments, APartIsDrawnAtItsMarkerTimesTheCarAndFollowsTheDamageModelsMarker)
{
    CarAttachmentSet set;
    set.roofScoop.present = true;
    set.roofScoop.matrix = AttachmentTranslation(1.0f, 0.0f, 0.0f);
    set.exhaust[2].present = true;
    set.exhaust[2].index = 2;
    set.exhaust[2].matrix = AttachmentTranslation(-2.0f, 0.0f, 0.0f);
    // The car turned a quarter about the vertical and moved to (10, 0, 0).
    bMatrix4 car;
    bIdentityMatrix(&car);
    car.v0 = bVector4{0, 1, 0, 0};
    car.v1 = bVector4{-1, 0, 0, 0};
    car.v3 = bVector4{10, 0, 0, 1};
    const bMatrix4 offset = AttachmentTranslation(0.0f, 0.5f, 0.0f);

    bMatrix4 out;
    set.AttachedPartMatrix(nullptr, offset, CarAttachmentSet::kRoofScoopSlot, car, &out);
    // (0, 0.5, 0) + (1, 0, 0) in car space, turned: (-0.5, 1, 0), then moved.
    EXPECT_FLOAT_EQ(out.v3.x, 9.5f);
    EXPECT_FLOAT_EQ(out.v3.y, 1.0f);
    EXPECT_FLOAT_EQ(out.v0.y, 1.0f);

    // A slot without an attachment: part offset x car.
    set.AttachedPartMatrix(nullptr, offset, 7, car, &out);
    EXPECT_FLOAT_EQ(out.v3.x, 9.5f);
    EXPECT_FLOAT_EQ(out.v3.y, 0.0f);
    set.AttachedPartMatrix(nullptr, offset, CarAttachmentSet::kSpoilerSlot, car, &out);
    EXPECT_FLOAT_EQ(out.v3.x, 9.5f) << "no spoiler mount: at the car";

    // With a damage model its marker (keyed by the slot's letter) replaces the stored one.
    AttachmentDamageMarkers damage;
    set.AttachedPartMatrix(&damage, offset, CarAttachmentSet::kExhaustSlot, car, &out);
    ASSERT_EQ(damage.asked.size(), 1u);
    EXPECT_EQ(damage.asked[0], uint32_t('D'));
    EXPECT_EQ(damage.lastIndex, 2);
    EXPECT_FLOAT_EQ(out.v3.x, 9.5f);
    EXPECT_FLOAT_EQ(out.v3.z, 2.0f);
    // A damage model without the marker leaves the stored one.
    damage.has = false;
    set.AttachedPartMatrix(&damage, offset, CarAttachmentSet::kExhaustSlot, car, &out);
    EXPECT_FLOAT_EQ(out.v3.y, -2.0f);
    EXPECT_FLOAT_EQ(out.v3.z, 0.0f);
    // Slots without an attachment never ask the damage model.
    set.AttachedPartMatrix(&damage, offset, 7, car, &out);
    EXPECT_EQ(damage.asked.size(), 2u);

    const struct {
        int slot;
        uint32_t letter;
    } letters[] = {{68, 'D'}, {79, 'O'}, {84, 'T'}, {91, '['}, {7, 0}, {85, 0}};
    for (const auto& l : letters)
        EXPECT_EQ(CarAttachmentSet::DamageLetter(l.slot), l.letter) << l.slot;
}

// A plate model lies face up; at each plate marker it stands up (the stand's quarter turn about y),
// so the front plate, at a marker of no turn, faces forward and the rear plate, at a marker turned
// half about z, faces backwards, each at its own marker (the damage model's, by its index, while it
// has one). A plate without a marker is not placed.
TEST(CarAttachments, EachPlateStandsUpAtItsOwnMarkerFacingAwayFromTheCar)
{
    CarAttachmentSet set;
    set.plate[0].present = true;
    set.plate[0].matrix = AttachmentTranslation(2.2f, 0.0f, 0.3f);
    set.plate[1].present = true;
    set.plate[1].index = 1;
    set.plate[1].matrix = AttachmentTranslation(-2.2f, 0.0f, 0.45f);
    set.plate[1].matrix.v0 = bVector4{-1, 0, 0, 0};
    set.plate[1].matrix.v1 = bVector4{0, -1, 0, 0};
    bMatrix4 car = AttachmentTranslation(10.0f, 20.0f, 0.0f);
    // The plate's face normal (+z), its text's up (-x) and its reading direction (+y).
    auto dir = [](const bMatrix4& m, float x, float y, float z) {
        const bVector3 v{x, y, z};
        bVector3 out;
        bRotateVector(&v, &m, &out);
        return out;
    };
    bMatrix4 out;
    ASSERT_TRUE(set.PlateMatrix(nullptr, 0, car, &out));
    EXPECT_FLOAT_EQ(out.v3.x, 12.2f);
    EXPECT_FLOAT_EQ(out.v3.z, 0.3f);
    bVector3 face = dir(out, 0, 0, 1), up = dir(out, -1, 0, 0);
    EXPECT_FLOAT_EQ(face.x, 1.0f) << "the front plate faces forward";
    EXPECT_FLOAT_EQ(up.z, 1.0f) << "upright";
    ASSERT_TRUE(set.PlateMatrix(nullptr, 1, car, &out));
    EXPECT_FLOAT_EQ(out.v3.x, 7.8f);
    face = dir(out, 0, 0, 1), up = dir(out, -1, 0, 0);
    EXPECT_FLOAT_EQ(face.x, -1.0f) << "the rear plate faces backwards";
    EXPECT_FLOAT_EQ(up.z, 1.0f);
    // Both read left to right for the one who looks at them: the front one towards +y, seen from
    // ahead; the rear one towards -y, seen from behind.
    EXPECT_FLOAT_EQ(dir(out, 0, 1, 0).y, -1.0f);
    ASSERT_TRUE(set.PlateMatrix(nullptr, 0, car, &out));
    EXPECT_FLOAT_EQ(dir(out, 0, 1, 0).y, 1.0f);

    // With a damage model the rear plate follows its marker 'O' of index 1.
    AttachmentDamageMarkers damage;
    ASSERT_TRUE(set.PlateMatrix(&damage, 1, car, &out));
    ASSERT_EQ(damage.asked.size(), 1u);
    EXPECT_EQ(damage.asked[0], uint32_t('O'));
    EXPECT_EQ(damage.lastIndex, 1);
    EXPECT_FLOAT_EQ(out.v3.z, 2.0f);
    EXPECT_FLOAT_EQ(dir(out, 0, 0, 1).x, 1.0f) << "the damage model's marker turns it as it is";

    set.plate[0].present = false;
    EXPECT_FALSE(set.PlateMatrix(nullptr, 0, car, &out));
    EXPECT_FALSE(set.PlateMatrix(nullptr, 2, car, &out));
    EXPECT_EQ(damage.asked.size(), 1u);
}

TEST(CarAttachments, TheExhaustIsLeftToItsTipsOnlyWithATipModelAndAnExhaustDrawnAtTheTips)
{
    EXPECT_TRUE(ExhaustReplacedByTips(true, true));
    EXPECT_FALSE(ExhaustReplacedByTips(false, true));
    EXPECT_FALSE(ExhaustReplacedByTips(true, false));
    EXPECT_FALSE(ExhaustReplacedByTips(false, false));
}

} // namespace
