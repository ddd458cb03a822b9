/*
 * Exercises host command objects and command parsers as they live in the collected heap. Each
 * fixture test builds objects inside one memory scope, runs their natives through MoxCallNative,
 * and judges what survives by walking the allocator's object list. References are taken and
 * dropped by hand, so a test has to let go of its own before it can expect an object to die.
 * Reports land in the recording host, and TakeAsserts both returns and checks them.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"
#include "packages/mox/script/MoxScriptCall.h"

#include "packages/mox/player/MoxGC.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxCmdParser.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxValueGCAllocator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace moxtest;

namespace {

// A host command object: "open" answers its first argument plus one, "argc" its argument count.
class Garage : public MoxExtObject {
public:
    const char* GetCommandName() override { return "Garage"; }
    void RegisterCommands() override
    {
        // The lambda ignores its parameters: the arguments belong to the call in progress and are
        // fetched by index, so this body is meaningful only when run through MoxCallNative.
        SetMember("open", MoxNativeFunction::Create([](MoxValue*, int32_t) -> MoxValue* {
                      int32_t n = 0;
                      if (!MoxGetArgInt(0, &n))
                          return MoxValue::GetUndefined();
                      return MoxInteger::Create(n + 1);
                  }));
        SetMember("first", MoxNativeFunction::Create([](MoxValue*, int32_t) -> MoxValue* {
                      MoxValue* v = MoxExtObject::GetParam(0);
                      // A missing argument arrives as a null pointer, which is turned into the
                      // undefined value so that a script is handed a real value.
                      return v ? v : MoxValue::GetUndefined();
                  }));
    }
};

// Host objects of other sizes, one beyond the pooled sizes.
template <size_t N>
class Padded : public MoxExtObject {
public:
    const char* GetCommandName() override { return "Padded"; }
    void RegisterCommands() override {}
    char pad[N] = {};
};

// The pointers carry no reference, so the list is a snapshot: a later release or collection can
// leave dead entries in it.
std::vector<MoxValue*> LiveObjects()
{
    std::vector<MoxValue*> out;
    for (MoxValue* v = gpMoxGCAllocator->GetFirst(); v; v = gpMoxGCAllocator->GetNext(v))
        out.push_back(v);
    return out;
}

// Compares addresses and does not read through the argument, so it may be asked about an object
// that has already been deleted. Ask before allocating again, since a new object could take the
// same address.
bool IsLiveObject(const MoxValue* value)
{
    for (MoxValue* v : LiveObjects())
        if (v == value)
            return true;
    return false;
}

struct ExtObjectTest : ::testing::Test {
    // Declared before the scope that is built on it, so it is also destroyed after that scope.
    RecordingHost host;
    MoxMemoryScope memory{host, 256, 1u << 18};
};

} // namespace

TEST_F(ExtObjectTest, MembersComeFromRegisterCommandsAndScriptsCannotReplaceThem)
{
    Garage* g = new Garage();
    g->AddRef();
    EXPECT_EQ(g->getVtblIndex(), MoxVFT_Extension);
    EXPECT_EQ(g->GetObjectSize(), sizeof(Garage));
    EXPECT_FALSE(g->IsReleaseAtEnd()); // never queued
    g->RegisterCommands();
    MoxValue* open = g->GetMember("open");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(g->GetMember("close"), nullptr);

    // A script assignment to a name with a value keeps the old one and counts as handled.
    EXPECT_TRUE(g->SetMember(QvString("open"), Int(5)));
    // Same pointer as before, so the true result above meant handled, not stored. The unused name
    // "door" below does take its value.
    EXPECT_EQ(g->GetMember("open"), open);
    EXPECT_TRUE(g->SetMember(QvString("door"), Int(5)));
    EXPECT_EQ(Text(g->GetMember("door")), "5");
    g->Release();
}

TEST_F(ExtObjectTest, NativesReadTheirArguments)
{
    Garage* g = new Garage();
    g->AddRef();
    g->RegisterCommands();
    MoxValue* args[] = {Int(41)};
    EXPECT_EQ(Text(MoxCallNative(g->GetMember("open"), g, args, 1)), "42");
    // No arguments: the first one reads as none.
    EXPECT_EQ(MoxCallNative(g->GetMember("open"), g, nullptr, 0), MoxValue::GetUndefined());
    EXPECT_EQ(MoxCallNative(g->GetMember("first"), g, nullptr, 0), MoxValue::GetUndefined());
    EXPECT_EQ(MoxExtObject::GetParam(-1), nullptr);
    // Exactly one report, from the negative index: the calls without arguments above added none.
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"iParam >= 0"});
    g->Release();
}

TEST_F(ExtObjectTest, AllocatorStepsOverEveryRecordedSize)
{
    // Objects of several sizes in one pool, and one beyond the pooled sizes: the walk finds each
    // once, so the collector sees them all.
    std::vector<MoxValue*> made;
    made.push_back(new Padded<4>());
    made.push_back(new MoxObject());
    made.push_back(new Padded<60>());
    made.push_back(new Garage());
    made.push_back(new Padded<20000>());
    // Small objects follow the oversized one, so the walk must also carry on correctly with what
    // was made after it.
    made.push_back(new Padded<12>());
    made.push_back(new MoxObject());
    for (MoxValue* v : made)
        v->AddRef();
    const std::vector<MoxValue*> live = LiveObjects();
    const std::set<MoxValue*> unique(live.begin(), live.end());
    // Checks that no address was visited twice. The total is not compared with seven, because the
    // heap may hold other objects too.
    EXPECT_EQ(unique.size(), live.size());
    for (MoxValue* v : made)
        EXPECT_TRUE(unique.count(v)) << MoxGetSizeOfMoxValue(v);
    EXPECT_EQ(MoxGetSizeOfMoxValue(made[4]), sizeof(Padded<20000>));
    EXPECT_TRUE(gpMoxGCAllocator->VerifyCount());
    for (MoxValue* v : made)
        v->Release();
    EXPECT_TRUE(host.TakeAsserts().empty()); // every block went back with its own size
}

TEST_F(ExtObjectTest, CollectorFreesAnUnreachableHostObjectInACycle)
{
    Garage* g = new Garage();
    g->AddRef();
    g->RegisterCommands();
    MoxObject* screen = new MoxObject();
    g->SetMember("screen", screen);
    // Closes the ring: the host object holds the screen as a member, and the screen's hash holds
    // the host object.
    screen->GetNativeHash()->Set("garage", g);
    // Drops the test's own reference. The one from the screen remains, so counting alone cannot
    // free the pair.
    g->Release();
    EXPECT_TRUE(IsLiveObject(g));
    EXPECT_EQ(MoxGC::Collect(), 4); // the object, its screen and its two natives
    EXPECT_FALSE(IsLiveObject(g));
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(ExtObjectTest, ArgumentShortForms)
{
    // Static, because a lambda without captures can still write to static locals.
    static std::string text;
    static int32_t number = 0;
    static bool flag = false;
    MoxNativeFunction* f = MoxNativeFunction::Create([](MoxValue*, int32_t) -> MoxValue* {
        // Room for three characters and the terminator, so "garage" is cut to "gar".
        char buffer[4];
        MoxGetArgText(0, buffer, sizeof buffer);
        text = buffer;
        MoxGetArgInt(1, &number);
        MoxGetArgBool(2, &flag);
        return MoxValue::GetUndefined();
    });
    MoxValue* args[] = {Str("garage"), Str("12"), Int(1)};
    MoxCallNative(f, nullptr, args, 3);
    EXPECT_EQ(text, "gar");
    EXPECT_EQ(number, 12);
    EXPECT_TRUE(flag);
}

namespace {

// A command parser that records its finalisation steps and its destruction.
class RecordingParser final : public MoxCmdParser {
public:
    // The log is borrowed and must outlive the parser, whose destructor still writes to it.
    explicit RecordingParser(std::vector<std::string>* log) : MoxCmdParser(kName), mLog(log) {}
    ~RecordingParser() override { mLog->push_back("deleted"); }
    void RegisterCommands() override {}
    static constexpr const char* kName = "cmdRecordingScreen";

    void ReleaseReferences() override { mLog->push_back("release references"); }
    void DestroyGCPointers() override
    {
        mLog->push_back("clear members");
        // The base step has to run as well, since this override only adds the log entry.
        MoxCmdParser::DestroyGCPointers();
    }

private:
    std::vector<std::string>* mLog;
};

} // namespace

TEST_F(ExtObjectTest, ACommandParserNamesItselfByItsStoredNameAndGoesByDestroyOrFinalize)
{
    std::vector<std::string> log;
    auto* parser = new RecordingParser(&log);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->GetCommandName(), RecordingParser::kName); // the pointer it was given
    EXPECT_TRUE(IsLiveObject(parser));
    // Deletes the parser at the end, so afterwards the pointer serves only as an address to look
    // for.
    MoxCmdParser::Finalize(parser);
    EXPECT_EQ(log, (std::vector<std::string>{"release references", "clear members", "deleted"}));
    EXPECT_FALSE(IsLiveObject(parser));

    log.clear();
    parser = new RecordingParser(&log);
    MoxCmdParser::Destroy(parser); // deleted: its members go, nothing it refers to is released
    EXPECT_EQ(log, (std::vector<std::string>{"clear members", "deleted"}));
    EXPECT_FALSE(IsLiveObject(parser));
    MoxCmdParser::Destroy(nullptr); // nothing to delete
    MoxCmdParser::Finalize(nullptr);
    EXPECT_TRUE(gpMoxGCAllocator->VerifyCount());
}
