#include "game/data/dal/DALManager.h"
#include "game/data/dal/DALOptions.h"
#include "game/data/dal/DLCommandObject.h"
#include "game/data/dal/DataLayer.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// The tests keep this command on the stack, so the manager must not free it after a run; the
// counter tells an executed command from a refused one.
class DalManagerCountCommand final : public DLCommandObject {
public:
    void Execute() override { ++runs; }
    int runs = 0;
};

// Records every call it receives.
class DalManagerRecorder final : public DALInterface {
public:
    explicit DalManagerRecorder(int32_t index) : DALInterface(index) {}
    bool GetInt(int32_t id, int32_t* out, int32_t a, int32_t b, int32_t c) override
    {
        // The text of a SetString is not kept, and its fourth argument goes to lastD because Call
        // has room for three. GetInt writes 77 so that a test can tell this interface answered.
        calls.push_back({id, a, b, c});
        *out = 77;
        return true;
    }
    bool SetString(int32_t id, const char*, int32_t a, int32_t b, int32_t c, int32_t d) override
    {
        calls.push_back({id, a, b, c});
        lastD = d;
        return true;
    }
    void Notify(int32_t arg) override { notified.push_back(arg); }
    struct Call {
        int32_t id, a, b, c;
    };
    std::vector<Call> calls;
    std::vector<int32_t> notified;
    int32_t lastD = 0;
};

// Init does its work once, so without the Reset a test would inherit the interfaces, including a
// recorder, left by the one before.
class DalManagerTest : public ::testing::Test {
protected:
    void SetUp() override { DALManager::Get().Reset(); }
    void TearDown() override { DALManager::Get().Reset(); }
};

} // namespace

TEST_F(DalManagerTest, IdThousandsSelectTheInterface)
{
    DALManager& manager = DALManager::Get();
    manager.Init();
    // The ids include both ends of a block: 0 and 999 give index 0, 5999 gives 5 and 14999 gives
    // 14, the last slot.
    struct {
        int32_t id;
        const char* name;
    } const cases[] = {
        {0, "DALTemplate"},       {999, "DALTemplate"},    {1000, "DALRacer"},       {2999, "DALVehicle"},
        {3010, "DALEvent"},       {4000, "DALLangHash"},   {5999, "DALOptions"},     {6000, "DALCareer"},
        {7006, "DALFeVehicle"},   {8000, "DALPauseStates"}, {9999, "DALPursuit"},    {10000, "DALChallenge"},
        {11011, "DALOnline"},     {12010, "DALMemcard"},   {13000, "DALMemcardTaskInterface"},
        {14999, "DALWorldMap"},
    };
    for (const auto& c : cases) {
        DALInterface* target = manager.InterfaceFor(c.id);
        ASSERT_NE(target, nullptr) << c.id;
        EXPECT_STREQ(target->GetName(), c.name) << c.id;
        EXPECT_EQ(target->GetIndex(), c.id / 1000) << c.id;
    }
    EXPECT_EQ(GetDALOptions(), manager.GetInterface(kDALOptions));
    EXPECT_EQ(GetDALWorldMap(), manager.GetInterface(kDALWorldMap));
    EXPECT_TRUE(manager.IsInitialised());
}

TEST_F(DalManagerTest, InitCreatesCareerBeforeOptions)
{
    DALManager& manager = DALManager::Get();
    manager.Init();
    // Each index from 0 to 14 occurs once. The order departs from counting in three places: 6
    // comes before 5, 14 before 10, and 13 before 12.
    const int32_t expected[] = {0, 1, 2, 3, 4, 6, 5, 7, 8, 9, 14, 10, 11, 13, 12};
    for (int i = 0; i < kDALInterfaceCount; ++i)
        EXPECT_EQ(manager.CreationOrder()[i], expected[i]) << i;
    // The pointer is kept to show that a second Init leaves the existing interfaces in place
    // instead of building new ones.
    DALInterface* options = manager.GetInterface(kDALOptions);
    manager.Init(); // once only
    EXPECT_EQ(manager.GetInterface(kDALOptions), options);
}

TEST_F(DalManagerTest, IdsOutsideTheTableAnswerFalseAndLeaveTheOutput)
{
    DALManager& manager = DALManager::Get();
    manager.Init();
    DalManagerCountCommand command;
    // Integer division rounds toward zero, so -1 and -999 would both land on slot 0 if only the
    // quotient were tested; negative ids need their own refusal. 15000 / 1000 = 15 is the first
    // quotient past the table.
    for (int32_t id : {-1, -999, -1000, 15000, 15999, 99999, INT_MAX, INT_MIN}) {
        int32_t value = 1234;
        float real = 2.5f;
        char text[8] = "keep";
        EXPECT_FALSE(manager.GetInt(id, &value)) << id;
        EXPECT_EQ(value, 1234);
        EXPECT_FALSE(manager.GetFloat(id, &real)) << id;
        EXPECT_EQ(real, 2.5f);
        EXPECT_FALSE(manager.GetString(id, text, sizeof(text))) << id;
        EXPECT_STREQ(text, "keep");
        EXPECT_FALSE(manager.SetInt(id, 1)) << id;
        EXPECT_FALSE(manager.AddInt(id, 1)) << id;
        EXPECT_FALSE(manager.IsAvailable(id)) << id;
        manager.IdHook1(id);
        manager.NotifyInterface(1, id);
        // For ExecuteCommand, -1 means run at once without an interface, as the next test shows,
        // so it is left out of the refusals.
        if (id != -1) {
            EXPECT_FALSE(manager.ExecuteCommand(&command, id)) << id;
        }
    }
    EXPECT_EQ(command.runs, 0);
}

TEST_F(DalManagerTest, EmptyTableAnswersFalseButRunsImmediateCommands)
{
    // Init is deliberately not called: the fixture's Reset leaves no interfaces, so 3010 finds an
    // empty slot.
    DALManager& manager = DALManager::Get();
    int32_t out = 55;
    EXPECT_FALSE(manager.GetInt(3010, &out, -1, -1, -1));
    EXPECT_EQ(out, 55);
    EXPECT_FALSE(manager.IsInitialised());

    DalManagerCountCommand command;
    EXPECT_TRUE(manager.ExecuteCommand(&command, -1));
    EXPECT_EQ(command.runs, 1);
    // Running the command directly does not move its status on.
    EXPECT_EQ(command.status, kDLCommandCreated);
    EXPECT_FALSE(manager.ExecuteCommand(&command, 3000)); // not run, not freed
    EXPECT_EQ(command.runs, 1);
    EXPECT_TRUE(manager.Execute(&command));
    EXPECT_EQ(command.runs, 2);
    // After Init the default command slot of an interface runs the command at once.
    manager.Init();
    EXPECT_TRUE(manager.ExecuteCommand(&command, 3000));
    EXPECT_EQ(command.runs, 3);
}

TEST_F(DalManagerTest, CallsArriveWithTheirArgumentsUnchanged)
{
    DALManager& manager = DALManager::Get();
    manager.Init();
    // The recorder replaces the interface in slot 9, and the test goes on reading it through its
    // own pointer, so it has to stay installed until the last check on it.
    auto* recorder = new DalManagerRecorder(9);
    manager.SetInterface(9, recorder);
    int32_t out = 0;
    EXPECT_TRUE(manager.GetInt(9004, &out, 3, -1, 7));
    EXPECT_EQ(out, 77);
    EXPECT_TRUE(manager.SetString(9100, "x", 1, 2, 3, 4));
    ASSERT_EQ(recorder->calls.size(), 2u);
    EXPECT_EQ(recorder->calls[0].id, 9004);
    EXPECT_EQ(recorder->calls[0].a, 3);
    EXPECT_EQ(recorder->calls[0].b, -1);
    EXPECT_EQ(recorder->calls[0].c, 7);
    EXPECT_EQ(recorder->calls[1].id, 9100);
    EXPECT_EQ(recorder->lastD, 4);
    // Only ids in the 9000 block reach slot 9: the notification sent with -1 is dropped, and the
    // list ends up holding just the 6.
    manager.NotifyInterface(5, -1);
    manager.NotifyInterface(6, 9000);
    ASSERT_EQ(recorder->notified.size(), 1u);
    EXPECT_EQ(recorder->notified[0], 6);
    // Slots no interface implements answer false.
    EXPECT_FALSE(manager.AddInt2(6006, 1));
    EXPECT_FALSE(manager.AddFloat2(6000, 1.0f));
    EXPECT_FALSE(manager.GetInt2(6006, &out));
}

TEST_F(DalManagerTest, SaveWordOfTheStandInKeepsItsValue)
{
    DALManager& manager = DALManager::Get();
    manager.Init();
    // The -5 shows that the first read really writes the initial 0 and does not merely succeed.
    int32_t word = -5;
    ASSERT_TRUE(manager.GetInt(12010, &word));
    EXPECT_EQ(word, 0);
    EXPECT_TRUE(manager.SetInt(12010, 0x1234));
    ASSERT_TRUE(manager.GetInt(12010, &word));
    EXPECT_EQ(word, 0x1234);
    EXPECT_FALSE(manager.SetInt(12011, 1));
}

TEST_F(DalManagerTest, TheSeamReachesTheManager)
{
    DataLayer& layer = DataLayer::Get();
    // The cast gives both sides the same base pointer type, so this compares the identity of the
    // object and not its contents.
    EXPECT_EQ(&Seam<IData>::Get(), static_cast<IData*>(&layer));
    layer.InitDataAccessLayer();
    EXPECT_TRUE(DALManager::Get().IsInitialised());
    layer.SetInt(12010, 99);
    int32_t word = 0;
    EXPECT_TRUE(layer.GetInt(12010, &word));
    EXPECT_EQ(word, 99);
    EXPECT_FALSE(layer.GetInt(15000, &word));
}
