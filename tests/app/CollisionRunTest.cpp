// The collisions of a run reach the collision listeners that asked for them: the demo sprint's eight
// cars leave the grid side by side and crash into each other in the pack, and every contact event
// the physics queues is handed to the listeners of both cars (the damage, the effects and sound,
// the AI racers, the local player, the police radio and the gameplay managers), which the run's
// collision line counts with the damage the cars took.
#include "ProgramProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

namespace cfs = std::filesystem;

using CollisionRun = program_process::Finished;

CollisionRun RunCollisionProgram(const std::vector<std::string>& words, const cfs::path& folder,
                                 const std::vector<std::pair<std::string, std::string>>& environment)
{
    return program_process::Run(words, folder, environment,
                                folder.parent_path() / (folder.filename().string() + ".out"),
                                folder.parent_path() / (folder.filename().string() + ".err"), std::chrono::seconds(900));
}

std::string CollisionLineOf(const std::string& text, const std::string& prefix)
{
    const size_t at = text.find("\n" + prefix);
    if (at == std::string::npos)
        return std::string();
    const size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// The number written right before `label` in `line` ("4228 object" gives 4228 for " object"); -1
// when the label is not there.
long CountBefore(const std::string& line, const std::string& label)
{
    const size_t at = line.find(label);
    if (at == std::string::npos)
        return -1;
    size_t start = at;
    while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9')
        --start;
    return start == at ? -1 : std::atol(line.c_str() + start);
}

// The count after a listener's name in the "listeners told:" list ("DamageVehicle 9093"); -1 when
// the listener is not named.
long ToldCount(const std::string& line, const std::string& listener)
{
    const size_t list = line.find("listeners told: ");
    if (list == std::string::npos)
        return -1;
    for (size_t at = line.find(listener + " ", list); at != std::string::npos; at = line.find(listener + " ", at + 1)) {
        const char before = line[at - 1];
        if (before == ' ' || before == ',')
            return std::atol(line.c_str() + at + listener.size() + 1);
    }
    return -1;
}

class CollisionProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("NIGHTRUN_TEST_TMP");
        const cfs::path root = base && *base ? cfs::path(base) : cfs::temp_directory_path() / "nightrun-program-tests";
        mBase = root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        cfs::remove_all(mBase);
        cfs::create_directories(mBase / "home");
        cfs::create_directories(mBase / "runtime");
    }
    void TearDown() override
    {
        std::error_code ec;
        cfs::remove_all(mBase, ec);
    }

    std::vector<std::pair<std::string, std::string>> Environment(const std::string& documents) const
    {
        return {{"HOME", (mBase / "home").string()},
                {"NIGHTRUN_RUNTIME_DIR", (mBase / "runtime").string()},
                {"NIGHTRUN_REGISTRY", (mBase / "home" / "registry").string()},
                {"NIGHTRUN_DOCUMENTS", (mBase / "home" / documents).string()},
                {"NIGHTRUN_LOCAL_APPDATA", (mBase / "home" / "appdata").string()}};
    }

    cfs::path mBase;
};

} // namespace

TEST_F(CollisionProgram, TheSprintsCarContactsReachTheCollisionListenersOfBothCars)
{
    const cfs::path content = mBase / "content";
    const CollisionRun made = RunCollisionProgram({MAKE_DEMO_CONTENT, content.string()}, mBase, {});
    ASSERT_EQ(made.status, 0) << made.err;
    const CollisionRun run = RunCollisionProgram(
        {NIGHTRUN_PROGRAM, "--frames", "9000", "--fixed-frames", "--race", "demo_sprint", "--autopilot"}, content,
        Environment("Documents"));
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string line = CollisionLineOf(run.out, "nightrun: collisions: ");
    ASSERT_FALSE(line.empty()) << run.out;
    const long handed = CountBefore(line, " handed to collision listeners");
    const long objects = CountBefore(line, " object,");
    EXPECT_GT(handed, 0) << line;
    // Car against car: the racers rub on the grid and in the pack.
    EXPECT_GT(objects, 0) << line;
    // The run's summary counts the same dispatches.
    const std::string summary = CollisionLineOf(run.out, "nightrun: run: ");
    EXPECT_EQ(CountBefore(summary, " collision(s) handed to collision listeners"), handed) << summary;

    // Every car's own listeners hear its contacts: each object contact is told to both cars.
    for (const char* perCar : {"RBVehicle", "DamageVehicle", "Effects"})
        EXPECT_GE(ToldCount(line, perCar), objects) << perCar << ": " << line;
    // So do the listeners of the AI racers, the player's car and the managers riding on it.
    for (const char* listener : {"AIVehicleRacer", "LocalPlayer", "GameplaySystemMan", "SoundAI", "StyleMan"})
        EXPECT_GT(ToldCount(line, listener), 0) << listener << ": " << line;
    // The player's car is one of the eight: its listeners hear at most what the racers' do.
    EXPECT_LE(ToldCount(line, "LocalPlayer"), ToldCount(line, "DamageVehicle")) << line;
    // The hard hits in the pack damage some of the cars, none of them to a wreck: all finish.
    const size_t cars = line.find(" other); ");
    ASSERT_NE(cars, std::string::npos) << line;
    const long damaged = CountBefore(line.substr(cars + 9), " of ");
    const size_t health = line.find("(lowest health ");
    ASSERT_NE(health, std::string::npos) << line;
    const double lowest = std::atof(line.c_str() + health + 15);
    EXPECT_GT(damaged, 0) << line;
    EXPECT_LT(lowest, 1.0) << line;
    EXPECT_GT(lowest, 0.0) << line;
    EXPECT_NE(run.out.find("nightrun: race: started, raced, 8 of 8 racer(s) finished"), std::string::npos) << run.out;
}
