// The options flow drives the options screen's row: highlighting the brightness row begins the row
// of its option kind (21) with the value read then, the pad's steps reach the row at once (data
// value 5095 and video option 11), accept applies it once with its telemetry, and accept without a
// further change writes nothing.
#include "FrameworkTestSupport.h"

#include "game/engine/Seam.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEPadInput.h"
#include "game/frontend/garage/FEOptionRows.h"
#include "game/input/ActionID.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

class OptionFlowServices : public IOptionServices {
public:
    int32_t GetInt(int32_t id) override { return ints[id]; }
    void SetInt(int32_t id, int32_t value) override { ints[id] = value; }
    int32_t GetVideo(int32_t id) override { return video[id]; }
    void SetVideo(int32_t id, int32_t value) override { video[id] = value; }
    void SendTelemetry(int code, const char* text) override { telemetry.push_back(std::to_string(code) + " " + text); }
    std::map<int32_t, int32_t> ints, video;
    std::vector<std::string> telemetry;
};

class GarageOptionRowsFlow : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        previous = Seam<IOptionServices>::Install(&services);
        FEOptionRows::InstallFlowHooks();
        // The registry's store in a folder of the test's own: another run of this program beside
        // it never writes or removes the same file.
        folder = testsupport::MakeTestFolder("garage-option-rows-registry");
        ASSERT_FALSE(folder.empty());
        store = (std::filesystem::path(folder) / "registry").string();
        host::registry::SetStoreFile(store);
        before = GetDisplayConfig().GetOption(kOptBrightness);
        GetDisplayConfig().SetOption(kOptBrightness, 50);
    }
    void TearDown() override
    {
        GetDisplayConfig().SetOption(kOptBrightness, before);
        host::registry::SetStoreFile("");
        if (!folder.empty())
            std::filesystem::remove_all(folder);
        FEOptionRows::ScreenRows::Get().Begin(-1);
        Seam<IOptionServices>::Install(previous);
        FrameworkFixture::TearDown();
    }
    OptionFlowServices services;
    IOptionServices* previous = nullptr;
    std::string folder;
    std::string store;
    int32_t before = 0;
};

} // namespace

TEST_F(GarageOptionRowsFlow, TheBrightnessRowIsTheRowOfItsOptionKindAndAcceptAppliesItOnce)
{
    services.video[11] = 50;
    FEManager& root = FEManager::GetOrCreate();
    root.PushChildManager(new FEOptionsStateManager(), 0);
    Frames(root, 2);
    FEOptionRows::ScreenRows& rows = FEOptionRows::ScreenRows::Get();
    FEPadInput::Press(root, FRONTENDACTION_UP); // wraps to the brightness row
    Frames(root, 1);
    EXPECT_EQ(rows.Kind(), FEOptionsStateManager::kBrightnessOptionKind);
    EXPECT_EQ(rows.FirstValue(), 50) << "video option 11 read when the row begins";
    FEPadInput::Press(root, FRONTENDACTION_RIGHT);
    Frames(root, 1);
    EXPECT_EQ(rows.CurrentValue(), 60);
    EXPECT_EQ(services.ints[5095], 60) << "kind 21 changes at once";
    EXPECT_EQ(services.video[11], 60);
    EXPECT_TRUE(services.telemetry.empty());
    FEPadInput::Press(root, FRONTENDACTION_ACCEPT);
    Frames(root, 1);
    EXPECT_EQ(services.telemetry, std::vector<std::string>{"56 60~"});
    EXPECT_EQ(rows.FirstValue(), 60) << "the applied value is the row's first value now";
    FEPadInput::Press(root, FRONTENDACTION_ACCEPT);
    Frames(root, 1);
    EXPECT_EQ(services.telemetry.size(), 1u) << "accept without a change applies nothing";
    FEPadInput::Press(root, FRONTENDACTION_DOWN); // the load row: no option kind
    Frames(root, 1);
    EXPECT_EQ(rows.Kind(), -1);
}
