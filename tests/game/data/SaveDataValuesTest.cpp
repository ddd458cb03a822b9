// The save system's data values and task queue: what they answer while the save system is ready,
// that they fail while it is not, the random draws of the version values and the queue's order.
#include "SaveTestSupport.h"

#include "game/core/math/bRandom.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DLCommandObject.h"
#include "game/data/save/DALMemcard.h"
#include "game/data/save/IMemcardFlow.h"
#include "game/data/save/MemcardManager.h"

using namespace Qv::Memcard;

namespace {

class SaveValuesFixture : public savetestdata::SaveFixture {
protected:
    void SetUp() override
    {
        SaveFixture::SetUp();
        DALManager::Get().Reset();
        DALManager::Get().Init();
        manager = std::make_unique<MemcardManager>();
        manager->Start();
        ASSERT_TRUE(DALManager::Get().SetInt(12014, 1));
    }
    void TearDown() override
    {
        DALManager::Get().SetInt(12014, 0);
        DALManager::Get().Reset();
        manager.reset();
        game = nullptr;
        SaveFixture::TearDown();
    }
    std::unique_ptr<MemcardManager> manager;
};

// Records its runs; tells the queue how it ended through the destructor.
class SaveValuesTask final : public DLCommandObject {
public:
    SaveValuesTask(std::vector<std::string>* log, std::string name, bool async)
        : mLog(log), mName(std::move(name)), mAsync(async)
    {
    }
    ~SaveValuesTask() override { mLog->push_back("deleted " + mName); }
    void Execute() override
    {
        mLog->push_back("ran " + mName);
        if (mAsync)
            status = kDLCommandStarted;
    }

private:
    std::vector<std::string>* mLog;
    std::string mName;
    bool mAsync;
};

} // namespace

TEST_F(SaveValuesFixture, SaveValuesAnswerWhileTheSaveSystemIsReady)
{
    DALManager& dal = DALManager::Get();
    int32_t v = -1;
    struct Case {
        int32_t id;
        int32_t arg;
        int32_t expected;
    };
    const Case cases[] = {{12011, -1, 3}, {12012, 3, 1}, {12012, 4, 0}, {12012, 0, 1}, {12012, 7, 0},
                          {12014, -1, 1}, {12013, -1, 1}, {12002, -1, 0}, {12001, -1, 0}, {12017, -1, 0}};
    for (const Case& c : cases) {
        v = -1;
        ASSERT_TRUE(dal.GetInt(c.id, &v, c.arg)) << c.id;
        EXPECT_EQ(v, c.expected) << c.id << " " << c.arg;
    }
    EXPECT_TRUE(dal.SetInt(12017, 55));
    ASSERT_TRUE(dal.GetInt(12017, &v));
    EXPECT_EQ(v, 55);
    EXPECT_FALSE(dal.SetInt(12011, 1));
    EXPECT_FALSE(dal.GetInt(12005, &v));
    EXPECT_FALSE(dal.GetInt(12016, &v));

    // Each read of 12011 and 12012 draws one number of range 25.
    bSetRandomSeed(0x1234u);
    dal.GetInt(12011, &v);
    dal.GetInt(12012, &v, 3);
    const uint32_t afterReads = bGetRandomSeed();
    bSetRandomSeed(0x1234u);
    bRandom(25);
    bRandom(25);
    EXPECT_EQ(afterReads, bGetRandomSeed());
    bSetRandomSeed(0x1234u);
    dal.GetInt(12017, &v);
    EXPECT_EQ(bGetRandomSeed(), 0x1234u);
}

TEST_F(SaveValuesFixture, SaveValuesFailWhileTheSaveSystemIsDisabled)
{
    DALManager& dal = DALManager::Get();
    ASSERT_TRUE(dal.SetInt(12014, 0));
    int32_t v = -1;
    for (int32_t id : {12001, 12002, 12009, 12011, 12012, 12013, 12014, 12017})
        EXPECT_FALSE(dal.GetInt(id, &v, 3)) << id;
    EXPECT_EQ(v, -1);
    EXPECT_FALSE(dal.SetInt(12017, 1));
    EXPECT_FALSE(dal.SetInt(12016, 16));
    // The settable word is there before the save system is: the car database's build uses it.
    EXPECT_TRUE(dal.SetInt(12010, 77));
    ASSERT_TRUE(dal.GetInt(12010, &v));
    EXPECT_EQ(v, 77);
}

TEST_F(SaveValuesFixture, SaveTaskQueueRunsOneCommandAtATime)
{
    DALManager& dal = DALManager::Get();
    std::vector<std::string> log;
    auto* first = new SaveValuesTask(&log, "first", true);
    auto* second = new SaveValuesTask(&log, "second", true);
    EXPECT_TRUE(dal.ExecuteCommand(first, 13000));
    EXPECT_TRUE(dal.ExecuteCommand(second, 13000));
    EXPECT_EQ(log, (std::vector<std::string>{"ran first"}));
    dal.NotifyInterface(0, 13000);
    EXPECT_EQ(log, (std::vector<std::string>{"ran first", "deleted first", "ran second"}));
    dal.NotifyInterface(0, 13000);
    EXPECT_EQ(log.back(), "deleted second");

    // While the save system is disabled nothing is queued: the caller keeps the command.
    ASSERT_TRUE(dal.SetInt(12014, 0));
    log.clear();
    SaveValuesTask kept(&log, "kept", false);
    dal.ExecuteCommand(&kept, 13000);
    EXPECT_TRUE(log.empty());
    dal.NotifyInterface(0, 13000);
    EXPECT_TRUE(log.empty());
}

namespace {

class SaveValuesRemovalFlow final : public IMemcardFlow {
public:
    int removed = 0;
    void OnCardRemoved() override { ++removed; }
};

} // namespace

TEST_F(SaveValuesFixture, SaveCardRemovalReachesTheFlowThroughTheTaskQueue)
{
    SaveValuesRemovalFlow flow;
    game->SetActiveFlow(&flow);
    manager->OnCardRemoved();
    EXPECT_EQ(manager->GetLastResult(), 3);
    EXPECT_EQ(flow.removed, 1);
    // The task stays at the front, marked running, until the flow lets the queue go on.
    auto* queue = static_cast<DALMemcardTaskInterface*>(DALManager::Get().GetInterface(13));
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->QueuedCount(), 1u);
    game->RunMemcardTasks();
    EXPECT_EQ(queue->QueuedCount(), 0u);

    // Without a flow the task lets the queue go on by itself.
    game->ClearActiveFlow(&flow);
    manager->OnCardRemoved();
    EXPECT_EQ(queue->QueuedCount(), 0u);
    EXPECT_EQ(flow.removed, 1);
}
