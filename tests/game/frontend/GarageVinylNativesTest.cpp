// The vinyl screens' natives, called the way their movies call them: without their screens they
// answer undefined; with them they pass the movie's choices on, values outside the catalogue's
// groups or the layer's colour areas changing nothing.
#include "FrameworkHostSupport.h"

#include "game/frontend/framework/FEManager.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/VinylScreenNatives.h"
#include "game/frontend/garage/VinylSelectablePart.h"
#include "tests/game/frontend/GarageTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Calls the natives through the host by object and function name, as text in and text out, and
// compares the answers with the state of the screen objects. The first test registers the commands
// and lets the screens die before calling, so the natives run with nothing behind them. The second
// keeps the screens alive, begins a session on a career car and puts two vinyls behind the data
// seam. There the order of calls matters: groups are read before one is selected, and a vinyl is
// highlighted before it is priced or previewed.
constexpr int32_t kNativesVinylCar = 861;

// Two vinyls in categories 2 and 5, both with group records.
class NativesVinylData : public IVinylData {
public:
    bool GetGroupRecord(int category, VinylGroupRecord* out) override
    {
        if (category != 2 && category != 5)
            return false;
        *out = VinylGroupRecord{};
        out->category = static_cast<uint8_t>(category);
        // Reverses the numeric order: category 2 gets display order 8 and category 5 gets 5, so
        // group 5 comes first. A list sorted by category number would fail the test.
        out->displayOrder = static_cast<uint8_t>(10 - category);
        return true;
    }
    void GetVinyls(uint32_t, std::vector<CarPart>* out) override
    {
        // The list is replaced, not added to, so repeated reads give the same two vinyls.
        out->clear();
        for (uint32_t key : {0xB2u, 0xB5u}) {
            CarPart p;
            p.valid = 1;
            p.partKey = key;
            out->push_back(p);
        }
    }
    // No vinyl has any attribute, so each query answers with the caller's own default.
    int32_t GetAttribute(const CarPart&, uint32_t, int32_t fallback) override { return fallback; }
    int GetCategory(const CarPart& vinyl) override { return vinyl.partKey == 0xB2u ? 2 : 5; }
};

class VinylScreenNativesHost : public FrameworkHostRoot {
protected:
    void SetUp() override
    {
        FrameworkHostRoot::SetUp();
        // The customization session is one for the process: no earlier test's previews are left.
        for (int stack = 0; stack < CustomizationSession::kStacks; ++stack)
            CustomizationSession::Get().ClearPreviewStack(stack);
    }
    void TearDown() override
    {
        // The session ends while the managers and the environment still exist. The screens are
        // locals of the tests and are already gone by now.
        CustomizationSession::Get().End();
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
        env.reset();
        Seam<IVinylData>::Install(previousData);
        FrameworkHostRoot::TearDown();
    }
    static std::string Call(const char* object, const char* function, std::vector<const char*> args = {})
    {
        // The buffer starts zeroed, so a call that writes no answer gives an empty string and not
        // leftover bytes.
        char out[256] = {};
        const std::string name = std::string(object) + "." + function;
        // A call without arguments passes a null list and a count of 0. The argument pointers are
        // only borrowed, which the string literals in the tests allow.
        MoxManager::Get()->CallFunction("_level0", name.c_str(), out, sizeof out, int32_t(args.size()),
                                        args.empty() ? nullptr : args.data());
        return out;
    }
    std::unique_ptr<garagetest::Environment> env;
    NativesVinylData data;
    IVinylData* previousData = nullptr;
};

constexpr const char* kVinylSelectObject = FE::FEVinylSelectScreen::kCommandName;
constexpr const char* kVinylTransformObject = FE::FEVinylTransformScreen::kCommandName;
constexpr const char* kVinylPaintObject = FE::FEVinylPaintScreen::kCommandName;

} // namespace

TEST_F(VinylScreenNativesHost, WithoutTheirScreensTheNativesAnswerUndefined)
{
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    // The count is compared with its value before the calls, so reports made while the host
    // started do not matter.
    const uint32_t reportsBefore = host->AssertionCount();
    {
        // The inner block ends the screens' lives while their commands stay registered with the
        // host, and that is the state the calls below need.
        FE::FEVinylSelectScreen select(FE::FEVinylSelectScreen::kScreenId, FE::FEVinylSelectScreen::kMovie);
        FE::FEVinylTransformScreen transform(FE::FEVinylTransformScreen::kScreenId, FE::FEVinylTransformScreen::kMovie);
        FE::FEVinylPaintScreen paint(FE::FEVinylPaintScreen::kScreenId, FE::FEVinylPaintScreen::kMovie);
        for (FE::MoxMenuScreen* screen : {static_cast<FE::MoxMenuScreen*>(&select),
                                          static_cast<FE::MoxMenuScreen*>(&transform),
                                          static_cast<FE::MoxMenuScreen*>(&paint)}) {
            screen->RegisterScreenCommands();
            screen->RegisterScreenCommands(); // once per host
        }
    }
    EXPECT_EQ(Call(kVinylSelectObject, "GetGroups"), "undefined");
    EXPECT_EQ(Call(kVinylSelectObject, "GetVinyls"), "undefined");
    EXPECT_EQ(Call(kVinylSelectObject, "GetCashInfo"), "undefined");
    EXPECT_EQ(Call(kVinylTransformObject, "GetVinylInfo"), "undefined");
    EXPECT_EQ(Call(kVinylPaintObject, "GetAreas"), "undefined");
    EXPECT_EQ(Call(kVinylPaintObject, "GetAreaColour"), "undefined");
    // These calls have no answer to check. They pass when the assertion count has not moved
    // afterwards.
    Call(kVinylSelectObject, "SelectGroup", {"3"});
    Call(kVinylSelectObject, "LoadThumbs", {"4"});
    Call(kVinylTransformObject, "StepTransform", {"up"});
    Call(kVinylPaintObject, "SelectArea", {"1"});
    Call(kVinylPaintObject, "PreviewHue", {"0.5", "0.5", "0.5"});
    EXPECT_EQ(host->AssertionCount(), reportsBefore);
}

TEST_F(VinylScreenNativesHost, OutOfRangeGroupsAreasAndNamesChangeNothing)
{
    WriteDemoFrontEnd();
    MoxManager* host = StartHost();
    ASSERT_NE(host, nullptr);
    env = std::make_unique<garagetest::Environment>();
    // Install hands back the source that was there before, which TearDown puts back. The data, the
    // environment and the car must be in place before Begin opens the session on that car.
    previousData = Seam<IVinylData>::Install(&data);
    env->AddCareerCar(kNativesVinylCar, 0x861, garagetest::CarInfo{"mako", 1, 100, 0});
    CustomizationSession::Get().Begin(kNativesVinylCar);

    FE::FEVinylSelectScreen select(FE::FEVinylSelectScreen::kScreenId, FE::FEVinylSelectScreen::kMovie);
    FE::FEVinylTransformScreen transform(FE::FEVinylTransformScreen::kScreenId, FE::FEVinylTransformScreen::kMovie);
    FE::FEVinylPaintScreen paint(FE::FEVinylPaintScreen::kScreenId, FE::FEVinylPaintScreen::kMovie);
    select.RegisterScreenCommands();
    transform.RegisterScreenCommands();
    paint.RegisterScreenCommands();

    EXPECT_EQ(Call(kVinylSelectObject, "GetGroups"), "[object Object]");
    EXPECT_EQ(select.GroupOrder(), (std::vector<int>{5, 2})); // by display order
    for (const char* bad : {"40", "-1", "1000"})
        Call(kVinylSelectObject, "SelectGroup", {bad});
    // Group 0 is not in the group order, so a selection of 0 shows that none of the refused values
    // was taken over.
    EXPECT_EQ(select.SelectedGroup(), 0);
    Call(kVinylSelectObject, "SelectGroup", {"5"});
    EXPECT_EQ(select.SelectedGroup(), 5);
    EXPECT_EQ(Call(kVinylSelectObject, "GetVinyls"), "[object Object]");
    // Group 5 holds only the vinyl 0xB5, so one thumbnail is shown and 0 is the only index that
    // names a vinyl.
    EXPECT_EQ(select.Thumbs().Shown().size(), 1u);
    Call(kVinylSelectObject, "HighlightVinyl", {"7"}); // names no vinyl
    EXPECT_EQ(select.Highlighted(), nullptr);
    EXPECT_EQ(Call(kVinylSelectObject, "GetCashInfo"), "undefined");
    // With nothing highlighted there is nothing to preview, so preview stack 0 stays empty. The
    // same call after highlighting index 0 fills it.
    Call(kVinylSelectObject, "PreviewVinyl");
    EXPECT_EQ(CustomizationSession::Get().GetPreviewTop(0), nullptr);
    Call(kVinylSelectObject, "HighlightVinyl", {"0"});
    EXPECT_EQ(Call(kVinylSelectObject, "GetCashInfo"), "[object Object]");
    Call(kVinylSelectObject, "PreviewVinyl");
    EXPECT_NE(CustomizationSession::Get().GetPreviewTop(0), nullptr);

    Call(kVinylTransformObject, "SelectTransform", {"skew"});
    EXPECT_EQ(transform.Mode(), 3);
    // An unknown name does not keep the mode that was set: it goes from 3 back to 0, the same
    // fallback the step table uses for names.
    Call(kVinylTransformObject, "SelectTransform", {"shear"});
    EXPECT_EQ(transform.Mode(), 0);

    EXPECT_EQ(Call(kVinylPaintObject, "GetAreas"), "[object Object]"); // one-colour vinyl: empty
    EXPECT_TRUE(paint.GetAreas().empty());
    // The vinyl has no colour areas to choose from, so even 1 is out of range here and the
    // selection stays at 0.
    for (const char* bad : {"1", "4", "-2"})
        Call(kVinylPaintObject, "SelectArea", {bad});
    EXPECT_EQ(paint.SelectedArea(), 0);
}
