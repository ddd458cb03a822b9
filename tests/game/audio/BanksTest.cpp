// Sample banks (at most 16, order kept, rejected banks get no record), the three shared streams
// made once on the audio core, the stage's stream slots and the streaming arbitrator.
#include "formats/audio/SampleBankWriter.h"
#include "game/audio/Banks.h"
#include "game/audio/SFXCTL_StreamingArbitrator.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "packages/audiocore/StreamPool.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/decoders/SampleBank.h"
#include "packages/audiocore/plugins/SubMix.h"
#include "packages/qv/CoreAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zt::audio::core::StreamPool;
using zt::audio::core::System;

// Builds a bank with no samples in it. The version can be changed to make an image that AddBank
// turns down.
std::vector<uint8_t> BanksImage(uint32_t bankId, uint8_t version = 1)
{
    return nrtools::WriteSampleBank(bankId, {}, 16, version).image;
}

class BanksTest : public ::testing::Test {
protected:
    VodoSampleBankManager* banks = nullptr;
    // The manager's records point straight at these bytes (block equals data()), so an image must
    // stay alive as long as its bank is registered.
    std::vector<std::vector<uint8_t>> images;

    void SetUp() override
    {
        banks = new VodoSampleBankManager(&Qv::Allocator::MallocCoreAllocator::Instance());
        ASSERT_NE(banks, nullptr);
        ASSERT_NE(banks->Core(), nullptr);
        // Image returns references into the outer vector, and growing it would leave them
        // dangling. The larger test makes 20 images, well inside this reserve.
        images.reserve(40);
    }
    // The images are members and are freed after this runs, so the manager goes while its blocks
    // still exist.
    void TearDown() override { delete banks; }
    std::vector<uint8_t>& Image(uint32_t id, uint8_t version = 1)
    {
        images.push_back(BanksImage(id, version));
        return images.back();
    }
};

TEST_F(BanksTest, RemovingTheFirstOfThreeKeepsTheOthersInOrder)
{
    std::vector<uint8_t>* made[3];
    for (uint32_t i = 0; i < 3; ++i) {
        made[i] = &Image(10 + i);
        ASSERT_NE(banks->AddBank(made[i]->data(), made[i]->size(), "bank"), nullptr);
    }
    // Banks are identified by block address. The later records move down one place, so the second
    // bank becomes index 0.
    banks->RemoveBank(made[0]->data());
    ASSERT_EQ(banks->BankCount(), 2);
    EXPECT_EQ(banks->Bank(0)->block, made[1]->data());
    EXPECT_EQ(banks->Bank(1)->block, made[2]->data());
    EXPECT_EQ(banks->Core()->BankCount(), 2u) << "the core forgets the bank too";
    // Null and an unknown block do nothing.
    banks->RemoveBank(nullptr);
    // This block was removed above, so it now counts as unknown.
    banks->RemoveBank(made[0]->data());
    EXPECT_EQ(banks->BankCount(), 2);
    // The removed bank's id can be registered again.
    EXPECT_NE(banks->AddBank(made[0]->data(), made[0]->size(), "bank"), nullptr);
    // A bank registered again goes to the end of the list and does not get its old first place
    // back.
    EXPECT_EQ(banks->Bank(2)->block, made[0]->data());
}

TEST_F(BanksTest, SeventeenthBankAndRejectedBanksGetNoRecord)
{
    for (uint32_t i = 0; i < 16; ++i) {
        std::vector<uint8_t>& image = Image(100 + i);
        VodoSampleBankManager::BankRecord* r = banks->AddBank(image.data(), image.size(), "bank");
        ASSERT_NE(r, nullptr) << i;
        EXPECT_NE(r->handle, nullptr);
    }
    std::vector<uint8_t>& extra = Image(200);
    EXPECT_EQ(banks->AddBank(extra.data(), extra.size(), "bank"), nullptr);
    EXPECT_EQ(banks->BankCount(), 16);
    EXPECT_EQ(banks->Core()->BankCount(), 16u) << "a refused 17th bank never reaches the core";

    // Leaves 15 banks, so the cases below are refused for their own faults and not because the
    // list is full.
    banks->RemoveBank(images[0].data());
    std::vector<uint8_t> garbage(64, 0xAB);
    // Members in a braced list are evaluated left to right, so images.back() is the image that
    // Image has just made on the same line. Id 101 is still registered: one case offers it in a
    // new block, another offers the registered block itself.
    struct BanksRejectCase {
        const char* what;
        uint8_t* block;
        size_t bytes;
    } rejects[] = {
        {"not a bank", garbage.data(), garbage.size()},
        {"version 2", Image(300, 2).data(), images.back().size()},
        {"duplicate id", Image(101).data(), images.back().size()},
        {"already registered", images[1].data(), images[1].size()},
        {"truncated", Image(301).data(), 20},
        {"null", nullptr, 0},
    };
    for (const BanksRejectCase& c : rejects) {
        EXPECT_EQ(banks->AddBank(c.block, c.bytes, "bank"), nullptr) << c.what;
        EXPECT_EQ(banks->BankCount(), 15) << c.what;
    }
}

TEST(BanksWrapper, TheWrapperHoldsASampleBankManager)
{
    auto* wrapper = new ZTAudioCoreWrapper();
    ASSERT_NE(wrapper, nullptr);
    ASSERT_NE(wrapper->GetSampleBankManager(), nullptr);
    EXPECT_NE(wrapper->GetSampleBankManager()->Core(), nullptr);
    delete wrapper;
}

// Logs the stream ids it is told about, so a test can see which owners were notified.
class BanksStreamOwner : public Sound::StreamOwner {
public:
    void OnStreamReleased(uint32_t id) override { released.push_back(id); }
    std::vector<uint32_t> released;
};

// Puts a real audio core in place of the current singleton for the length of a test, and checks at
// the end that the shared stream pools are gone.
class BanksStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = System::GetSingleton();
        system = System::Create(&Qv::Allocator::MallocCoreAllocator::Instance(), 0x40000);
        ASSERT_NE(system, nullptr);
        system->sampleRate = 48000.0f;
        // One frame is 256 samples at 48 kHz, about 5.3 ms. The request step is set to the same
        // length.
        system->frameDuration = 256.0f / 48000.0f;
        system->requestTimeStep = system->frameDuration;
    }
    void TearDown() override
    {
        // Must come before the frame steps below, since it is what asks for the pools to be
        // released.
        Sound::StreamingManager::DestroyInstance();
        // Pool releases finish on the frame step once their readers are idle.
        for (int i = 0; i < 50; ++i) {
            bool left = false;
            for (int s = 0; s < 3; ++s)
                left |= StreamPool::Find(Sound::StreamingManager::StreamId(s)) != nullptr;
            if (!left)
                break;
            system->ProcessFrame();
        }
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(StreamPool::Find(Sound::StreamingManager::StreamId(s)), nullptr);
        // The core goes after the pools that were made on it, and then the earlier singleton is
        // put back.
        System::DestroyForTest(system);
        System::SetSingletonForTest(previous);
    }
    System* system = nullptr;
    System* previous = nullptr;
};

TEST_F(BanksStreamTest, ThreeStreamsAreMadeOnceOnTheCore)
{
    EXPECT_EQ(Sound::StreamingManager::StreamId(0), 0x5A554C30u); // 'ZUL0'
    Sound::StreamingManager* m = Sound::StreamingManager::GetInstance();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->Count(), 3);
    StreamPool* pools[3];
    for (int i = 0; i < 3; ++i) {
        pools[i] = m->Record(i)->pool;
        ASSERT_NE(pools[i], nullptr) << i;
        EXPECT_EQ(m->Record(i)->id, Sound::StreamingManager::StreamId(i));
        EXPECT_EQ(StreamPool::Find(Sound::StreamingManager::StreamId(i)), pools[i]);
        EXPECT_EQ(pools[i]->SlotCount(), 1);
        EXPECT_EQ(pools[i]->Slot(0)->bufferBytes, 0x20000u);
        EXPECT_EQ(m->Record(i)->owner, nullptr);
    }
    // A second call returns the same manager and must not make the pools again.
    EXPECT_EQ(Sound::StreamingManager::GetInstance(), m);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(StreamPool::Find(Sound::StreamingManager::StreamId(i)), pools[i]) << "made once";

    // Owners take free records; the fourth finds none; a record given back is free again.
    BanksStreamOwner a, b, c, d;
    // Records are handed out from the first free one: a gets stream 0, b stream 1 and c stream 2.
    Sound::StreamingManager::StreamRecord* ra = m->Take(&a);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(m->Take(&b), nullptr);
    ASSERT_NE(m->Take(&c), nullptr);
    EXPECT_EQ(m->Take(&d), nullptr);
    Sound::StreamingManager::Give(ra);
    // d receives the record a gave back, which is stream 0.
    EXPECT_EQ(m->Take(&d), ra);

    // Releasing tells each owner its stream's id.
    Sound::StreamingManager::DestroyInstance();
    // The instance is destroyed inside the test because it calls back into the owners, which are
    // local and would be gone by TearDown. a returned its record earlier and so hears nothing.
    EXPECT_EQ(d.released, (std::vector<uint32_t>{Sound::StreamingManager::StreamId(0)}));
    EXPECT_EQ(c.released, (std::vector<uint32_t>{Sound::StreamingManager::StreamId(2)}));
    EXPECT_TRUE(a.released.empty());
    // Peek only looks, whereas GetInstance would make a new manager here.
    EXPECT_EQ(Sound::StreamingManager::Peek(), nullptr);
}

// SndBase::DestroyVoice on the real core: the voice goes at the next frame step, the pair is
// cleared, and an empty pair is left alone.
TEST_F(BanksStreamTest, DestroyVoiceQueuesTheDestructionAndClearsThePair)
{
    const char* name = "Bus";
    zt::audio::core::PlugInSpec specs[1] = {{&name, &zt::audio::core::gSubMixDescriptor, 2}};
    SndVoicePair pair;
    pair.voice = zt::audio::core::Voice::Create(10, 1, specs, nullptr, system);
    // Any non-zero value will do, so that the clearing can be seen.
    pair.value = 42;
    ASSERT_NE(pair.voice, nullptr);
    // The new voice is counted once a frame step has run.
    system->ProcessFrame();
    EXPECT_EQ(system->VoiceCount(), 1);
    // The pair is cleared at once, but the core still has the voice until the next ProcessFrame.
    SndBase::DestroyVoice(pair);
    EXPECT_EQ(pair.voice, nullptr);
    EXPECT_EQ(pair.value, 0u);
    system->ProcessFrame();
    EXPECT_EQ(system->VoiceCount(), 0);
    SndBase::DestroyVoice(pair);
    EXPECT_EQ(pair.voice, nullptr);
}

TEST(BanksStreamless, WithoutACoreTheRecordsHaveNoPoolAndNoOneGetsAStream)
{
    System* previous = System::GetSingleton();
    // With no core the manager still builds its three records, but without pools, and Take refuses
    // a record that has none.
    System::SetSingletonForTest(nullptr);
    Sound::StreamingManager* m = Sound::StreamingManager::GetInstance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Count(), 3);
    EXPECT_EQ(m->Record(0)->pool, nullptr);
    BanksStreamOwner owner;
    EXPECT_EQ(m->Take(&owner), nullptr);
    // Done before the core is put back, so that a later GetInstance builds new records instead of
    // finding these without pools.
    Sound::StreamingManager::DestroyInstance();
    System::SetSingletonForTest(previous);
}

// Counts deletions through a pointer, because the count must outlive the stream.
class BanksLoggedStream : public QvXS_Stream {
public:
    explicit BanksLoggedStream(int* deleted) : deleted(deleted) {}
    ~BanksLoggedStream() override { ++*deleted; }
    int* deleted;
};

TEST(BanksStageStreams, TheStageStreamManagerDeletesItsFilledSlots)
{
    int deleted = 0;
    auto* manager = new QvXS_StreamManager();
    ASSERT_NE(manager, nullptr);
    // Slots 0 and 2 are filled with a gap between them, so the manager must pass over an empty
    // slot and carry on.
    manager->slots[0] = new BanksLoggedStream(&deleted);
    manager->slots[2] = new BanksLoggedStream(&deleted);
    delete manager;
    EXPECT_EQ(deleted, 2);
}

// The callback below captures nothing and reports through these globals.
int gBanksAdjustFirst = 0, gBanksAdjustSecond = 0;

TEST(BanksArbitrator, InitialisingClearsTheFlagsAndResetsTheMomentStreams)
{
    SFXCTL_StreamingArbitrator::SetMomentStreamAdjust([](int a, int b) {
        gBanksAdjustFirst = a;
        gBanksAdjustSecond = b;
    });
    SndTypeInfo record{SFXCTL_StreamingArbitrator::kTypeCode, "SFXCTL_StreamingArbitrator", &SFXCTL::kTypeInfo,
                       &SFXCTL_StreamingArbitrator::Create};
    auto* arbitrator = static_cast<SFXCTL_StreamingArbitrator*>(SFXCTL_StreamingArbitrator::Create(1, &record));
    ASSERT_NE(arbitrator, nullptr);
    EXPECT_EQ(arbitrator->value, 0);
    EXPECT_STREQ(arbitrator->GetClassName(), "SFXCTL_StreamingArbitrator");
    EXPECT_EQ(arbitrator->GetControllerType(0), -1);
    // Raised first so that the zeros after RequestAssets prove it cleared them.
    arbitrator->flagA = arbitrator->flagB = 1;
    arbitrator->RequestAssets();
    EXPECT_EQ(arbitrator->flagA, 0);
    EXPECT_EQ(arbitrator->flagB, 0);
    // The same pair of numbers that the moment tests pass to SetStreamCount.
    EXPECT_EQ(gBanksAdjustFirst, 2);
    EXPECT_EQ(gBanksAdjustSecond, 3);
    delete arbitrator;
    // The hook is static and would otherwise stay installed for later tests.
    SFXCTL_StreamingArbitrator::SetMomentStreamAdjust(nullptr);
}

} // namespace
