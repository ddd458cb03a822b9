/*
 * Drives hkBaseSystem through init, failed init and quit, and checks which singletons exist, which
 * texts reach the application and when the memory manager is destroyed. The fixture starts a test
 * with an empty registration list, so of the registered singletons init sees just those the test
 * adds. Texts and the deletion flag are kept in globals, which SetUp clears. Dependent singletons
 * share a log that shows their creation and release order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/fileSystem/hkFileSystem.h"
#include "physics/base/memory/hkSystemMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/system/hkBaseSystem.h"
#include "physics/base/system/hkTraceStream.h"

using namespace physics_test;

namespace {

std::vector<std::string> g_texts;
void collect(const char* text, void*)
{
    g_texts.push_back(text);
}

bool g_memoryDeleted = false;
class WatchedMemory : public RecordingMemory {
public:
    ~WatchedMemory() override { g_memoryDeleted = true; }
};

// Runs each test on its own list of registered singletons and puts the program's list back.
struct BaseSystem : ::testing::Test {
    hkSingletonCreateNode* savedList = nullptr;
    void SetUp() override
    {
        g_texts.clear();
        g_memoryDeleted = false;
        savedList = hkSingletonCreateList();
        hkSingletonCreateList() = nullptr;
    }
    void TearDown() override
    {
        // Also runs after tests that have already quit or never got through init; quit on an
        // uninitialized system returns success.
        hkBaseSystem::quit();
        // Nodes registered by the tests are locals of the test bodies, so the list must not keep
        // pointing at them.
        hkSingletonCreateList() = savedList;
    }
    // Managers from the system allocator, as an application makes them; the base system keeps
    // the only references.
    int initWithFreshManagers()
    {
        hkMemory* memory = hkSystemNew<WatchedMemory>();
        hkThreadMemory* thread = hkSystemNew<hkThreadMemory>(memory, 16);
        const int r = hkBaseSystem::init(memory, thread, collect, nullptr);
        // After a successful init the base system's references keep both managers alive until
        // quit; after a failed one these calls drop the last reference to the memory manager.
        thread->removeReference();
        memory->removeReference();
        return r;
    }
};

TEST_F(BaseSystem, MissingMemoryManagerIsReportedToTheApplication)
{
    EXPECT_EQ(hkBaseSystem::init(nullptr, nullptr, collect, nullptr), HK_FAILURE);
    ASSERT_EQ(g_texts.size(), 1u);
    EXPECT_EQ(g_texts[0].rfind("No memory manager system specified. \t\t\t\t\t\t\t\t You must specify", 0), 0u);
    EXPECT_FALSE(hkBaseSystem::isInitialized());
    EXPECT_EQ(hkBaseSystem::quit(), HK_SUCCESS);
}

TEST_F(BaseSystem, InitInstallsTheBaseLayerOnceAndQuitReleasesIt)
{
    ASSERT_EQ(initWithFreshManagers(), HK_SUCCESS);
    EXPECT_TRUE(hkBaseSystem::isInitialized());
    hkError* handler = hkError::getInstancePtr();
    ASSERT_NE(handler, nullptr);
    ASSERT_NE(hkFileSystem::getInstancePtr(), nullptr);
    ASSERT_NE(hkThreadMemory::getInstancePtr(), nullptr);
    ASSERT_NE(hkMonitorStream::getInstancePtr(), nullptr);
    // Null managers would make a first init fail; success here shows that it returns before
    // needing them.
    EXPECT_EQ(hkBaseSystem::init(nullptr, nullptr, collect, nullptr), HK_SUCCESS) << "a second init does nothing";
    EXPECT_EQ(hkError::getInstancePtr(), handler);

    hkError::report(hkError::MESSAGE_WARNING, 7, "through the handler", "f.cpp", 3);
    ASSERT_EQ(g_texts.size(), 1u);
    EXPECT_EQ(g_texts[0], "f.cpp(3): [0x7] Warning : 'through the handler'\n");

    EXPECT_EQ(hkBaseSystem::quit(), HK_SUCCESS);
    EXPECT_FALSE(hkBaseSystem::isInitialized());
    EXPECT_EQ(hkError::getInstancePtr(), nullptr);
    EXPECT_EQ(hkFileSystem::getInstancePtr(), nullptr);
    EXPECT_EQ(hkThreadMemory::getInstancePtr(), nullptr);
    EXPECT_EQ(hkMemory::getInstancePtr(), nullptr);
    EXPECT_TRUE(g_memoryDeleted) << "the application held no reference to its memory manager";
}

TEST_F(BaseSystem, EveryBlockGoesBackToTheMemoryManager)
{
    // Made here rather than through initWithFreshManagers, because the test keeps its reference to
    // the memory manager and reads the block count after quit.
    hkMemory* memory = hkSystemNew<WatchedMemory>();
    auto* recording = static_cast<RecordingMemory*>(memory);
    hkThreadMemory* thread = hkSystemNew<hkThreadMemory>(memory, 16);
    ASSERT_EQ(hkBaseSystem::init(memory, thread, collect, nullptr), HK_SUCCESS);
    thread->removeReference();
    hkSingletonCreateNode trace{&hkTraceStream::create, nullptr, reinterpret_cast<void**>(&hkTraceStream::s_instance)};
    hkSingletonRegister(&trace);
    // The node was registered after init had run, so its singleton is created by this explicit
    // call.
    ASSERT_EQ(hkBaseSystem::initSingletons(), HK_SUCCESS);
    ASSERT_NE(hkTraceStream::getInstancePtr(), nullptr);
    // Blocks must be live now, or the zero after quit would prove nothing.
    EXPECT_GT(recording->liveBlocks, 0);
    hkBaseSystem::quit();
    EXPECT_EQ(hkTraceStream::getInstancePtr(), nullptr);
    EXPECT_EQ(recording->liveBlocks, 0);
    memory->removeReference();
}

struct Second;
struct First : hkReferencedObject, hkSingleton<First> {
    // Both types write here, so it must be set before init and point to a live vector until quit
    // has destroyed them.
    static inline std::vector<std::string>* log = nullptr;
    ~First() override { log->push_back("release first"); }
    static void* create()
    {
        // Null means not yet: init tries the node again once others have been created. The return
        // comes before the log line, so a failed attempt leaves no entry.
        if (!hkSingleton<Second>::hasInstance()) {
            return nullptr;
        }
        log->push_back("create first");
        return hkCreateObject<First>();
    }
};
struct Second : hkReferencedObject, hkSingleton<Second> {
    ~Second() override { First::log->push_back("release second"); }
    static void* create()
    {
        First::log->push_back("create second");
        return hkCreateObject<Second>();
    }
};

TEST_F(BaseSystem, DependentSingletonsAreCreatedInOrderAndReleasedInReverse)
{
    std::vector<std::string> log;
    First::log = &log;
    hkSingletonCreateNode second{&Second::create, nullptr, reinterpret_cast<void**>(&Second::s_instance)};
    hkSingletonCreateNode first{&First::create, nullptr, reinterpret_cast<void**>(&First::s_instance)};
    hkSingletonRegister(&second);
    hkSingletonRegister(&first); // the first one is tried first and must wait for the second
    ASSERT_EQ(initWithFreshManagers(), HK_SUCCESS);
    EXPECT_NE(First::getInstancePtr(), nullptr);
    // Quit here instead of leaving it to TearDown: the destructors write to log, which is gone by
    // then.
    hkBaseSystem::quit();
    EXPECT_EQ(log, (std::vector<std::string>{"create second", "create first", "release first", "release second"}));
    EXPECT_EQ(First::getInstancePtr(), nullptr);
    EXPECT_EQ(Second::getInstancePtr(), nullptr);
}

// Returns null at every try, so init has to notice that no further progress is possible and give
// up.
void* neverCreated()
{
    return nullptr;
}
void* neverInstance = nullptr;

TEST_F(BaseSystem, SingletonsThatCanNeverBeCreatedStopInitWithAReport)
{
    hkSingletonCreateNode node{&neverCreated, nullptr, &neverInstance};
    hkSingletonRegister(&node);
    EXPECT_EQ(initWithFreshManagers(), HK_FAILURE);
    ASSERT_EQ(g_texts.size(), 1u);
    EXPECT_NE(g_texts[0].find("1 registered singletons could not be created"), std::string::npos);
    EXPECT_FALSE(hkBaseSystem::isInitialized());
    EXPECT_EQ(hkError::getInstancePtr(), nullptr) << "a failed init leaves nothing installed";
    EXPECT_EQ(hkMemory::getInstancePtr(), nullptr);
    EXPECT_TRUE(g_memoryDeleted);
    EXPECT_EQ(hkSingletonCreateList(), &node) << "the record stays registered";
}

} // namespace
