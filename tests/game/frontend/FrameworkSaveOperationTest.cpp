// A save operation the front end runs moves on with the front end's frames: each frame's data value
// 12016 runs the save manager's update once, so the operation's storage work and messages come
// frame by frame as when the save system is updated once a frame by itself.
#include "FrameworkTestSupport.h"

#include "game/data/dal/DALManager.h"
#include "game/data/public/IData.h"
#include "game/data/save/MemcardFlow.h"
#include "game/data/save/MemcardManager.h"
#include "game/data/save/MemcardSaveGame.h"
#include "game/data/save/SKDMemcardInterface.h"
#include "game/frontend/framework/FEFlows.h"
#include "host/DebugOutput.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The data layer as the front end reaches it.
class SaveFrameData : public IData {
public:
    void SetInt(int32_t id, int32_t value) override { DALManager::Get().SetInt(id, value); }
    bool GetInt(int32_t id, int32_t* value) override { return DALManager::Get().GetInt(id, value); }
};

class FrameworkSaveOperation : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        // A subsystem's absence is said once a process, on whichever frame of whichever test first
        // calls it: those notices are left out of the save system's trace.
        host::SetDebugOutputSink(
            [](const char* text, void* user) {
                const std::string line = text;
                const std::string absent = " is absent; its calls do nothing\n";
                if (line.rfind("nightrun: ", 0) == 0 && line.size() > absent.size() &&
                    line.compare(line.size() - absent.size(), absent.size(), absent) == 0)
                    return;
                static_cast<std::string*>(user)->append(text);
            },
            &traces);
        DALManager::Get().Reset();
        DALManager::Get().Init();
        previousData = Seam<IData>::Install(&data);
        // The saves in a folder of the test's own: another run of this program beside it never
        // writes, lists or removes them.
        root = testsupport::MakeTestFolder("frontend-save-operation");
        ASSERT_FALSE(root.empty());
        manager = std::make_unique<Qv::Memcard::MemcardManager>();
        ASSERT_TRUE(manager->SetSaveRoot(root.c_str()));
        manager->Start();
        ASSERT_NE(manager->GetGameInterface(), nullptr);
        ASSERT_TRUE(DALManager::Get().SetInt(12014, 1));
        manager->GetGameInterface()->SaveGame().SetName("Racer");
        Qv::Memcard::MemcardFlowStandInFrontEnd() = Qv::Memcard::MemcardFlowStandIn{};
    }
    void TearDown() override
    {
        manager.reset();
        DALManager::Get().SetInt(12014, 0);
        Qv::Memcard::MemcardManager::SetSaveSystemEnabled(false);
        DALManager::Get().Reset();
        Seam<IData>::Install(previousData);
        Qv::Memcard::MemcardFlowStandInFrontEnd() = Qv::Memcard::MemcardFlowStandIn{};
        host::SetDebugOutputSink(nullptr, nullptr);
        if (!root.empty())
            std::filesystem::remove_all(root);
        FrameworkFixture::TearDown();
    }

    // What the save system printed on each frame, from the frame the operation was started on.
    std::vector<std::string> traceFrames() const { return frames; }
    void EndFrame()
    {
        frames.push_back(traces.substr(mark));
        mark = traces.size();
    }
    void BeginRun()
    {
        traces.clear();
        frames.clear();
        mark = 0;
    }

    std::string traces;
    std::vector<std::string> frames;
    size_t mark = 0;
    SaveFrameData data;
    IData* previousData = nullptr;
    std::filesystem::path root;
    std::unique_ptr<Qv::Memcard::MemcardManager> manager;
};

} // namespace

TEST_F(FrameworkSaveOperation, EachFrameUpdatesTheSaveSystemOnce)
{
    using Qv::Memcard::MemcardFlowStandInFrontEnd;
    // The start-up check: the storage's device check, its search and its load of the named save
    // (here there is none), one update each.
    for (int operation : {int(Qv::Memcard::FEMemcardStateManager::kBootupCheck)}) {
        SCOPED_TRACE(operation);
        // The save system updated once a frame by itself; the stand-in player answers the flows'
        // dialogs as the front end's operation has it answer them.
        Qv::Memcard::MemcardFlowStandIn& standIn = MemcardFlowStandInFrontEnd();
        standIn.autoAnswer = 0;
        standIn.messageAnswer = 1;
        standIn.defaultName = "Player";
        BeginRun();
        auto flow = std::make_unique<Qv::Memcard::FEMemcardStateManager>(operation);
        flow->Begin();
        EndFrame();
        for (int frame = 0; frame < 100 && !flow->IsFinished(); ++frame) {
            manager->Update(16);
            standIn.PumpAnswers();
            EndFrame();
        }
        ASSERT_TRUE(flow->IsFinished());
        const int result = flow->GetResult();
        flow.reset();
        const std::vector<std::string> alone = traceFrames();
        ASSERT_GE(alone.size(), 3u) << traces; // the operation takes more than one update

        // The same operation as the front end's child flow.
        FEManager::Destroy();
        FEManager& fe = FEManager::GetOrCreate();
        BeginRun();
        auto* op = new FEMemcardStateManager(operation);
        ASSERT_TRUE(fe.PushChildManager(op, 1));
        EndFrame();
        int exitCode = -2;
        for (size_t frame = 1; frame < alone.size(); ++frame) {
            Frames(fe, 1);
            EndFrame();
        }
        if (fe.GetChild() == op)
            exitCode = op->GetStatus() != FEStateManager::kStatusNone ? op->GetExitCode() : -2;
        EXPECT_EQ(traceFrames(), alone);
        EXPECT_EQ(exitCode, result);
        Frames(fe, 2);
        EXPECT_EQ(fe.GetChild(), nullptr);
        FEManager::Destroy();
    }
}
