// The camera sets as the data layer's camera-view test reads them: a car's camera-set reference
// and key (its car_visuals collection, the "default" set for a car the table lacks) and whether
// each view type's camera may be chosen (its camera collection's Selectable value).
#include "tests/game/camera/driving/DriveCamTestSupport.h"

#include "game/camera/spine/CameraSeam.h"

namespace {

using drivecamtest::K;

class DriveCamViewChoice : public drivecamtest::DriveCamFixture {
protected:
    void SetUp() override
    {
        drivecamtest::DriveCamFixture::SetUp();
        // "cam_quiet", quiet_car's point of view 2, may not be chosen.
        nrtools::DemoCameraCollection quiet;
        quiet.name = "cam_quiet";
        quiet.ints = {{"Selectable", 0}};
        Load({{"camera", {quiet}}});
    }
    CameraSeam seam;
};

TEST_F(DriveCamViewChoice, TheSetOfACarIsItsOwnOrTheDefaultOne)
{
    EXPECT_EQ(seam.CameraSetKeyOf(K("test_car")), K("test_car"));
    EXPECT_EQ(seam.CameraSetKeyOf(K("no_such_car")), K("default"));
    EXPECT_EQ(seam.CameraSetKeyOf(0), K("default"));
    uint32_t ref = 7;
    EXPECT_FALSE(seam.CarCameraSetRef(nullptr, &ref)); // no car, no reference
    EXPECT_EQ(ref, 7u);
}

TEST_F(DriveCamViewChoice, EachViewTypeAnswersTheSelectableValueOfItsCamera)
{
    struct Case {
        const char* set;
        int32_t collection;
        bool selectable;
    };
    const Case cases[] = {
        // The demo's cameras may all be chosen, each view type through its own point of view.
        {"test_car", 0, true},  {"test_car", 3, true},   {"test_car", 4, true}, {"test_car", 8, true},
        {"test_car", -1, true}, {"test_car", 9, true},   {"test_car", 10, true},
        // quiet_car names only its view 2, on a camera that may not be chosen.
        {"quiet_car", 2, false}, {"quiet_car", 0, false}, {"quiet_car", 10, true},
        // No set, or a number that names no collection.
        {nullptr, 0, false},     {"test_car", 11, false}, {"test_car", -2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seam.CameraViewSelectable(c.set != nullptr ? K(c.set) : 0u, c.collection), c.selectable)
            << (c.set != nullptr ? c.set : "(none)") << " " << c.collection;
}

} // namespace
