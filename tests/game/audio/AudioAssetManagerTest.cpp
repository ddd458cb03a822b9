// The audio asset manager: one entry per name with one reference per requester, requesters told
// once their last asset is in, slots per category (none for a zero counter, eviction of
// unreferenced entries), and the bounds: a 77th entry, a failed asset with many requesters, an
// asset type it cannot build, a splice bank above 7. A splice bank a sound object asks for
// itself (no bank index) is kept as data for the object to register.
#include "formats/audio/SampleBankWriter.h"
#include "formats/ulmt/ModuleImageWriter.h"
#include "game/audio/AudioAssetManager.h"
#include "game/audio/Banks.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "host/SoundOutput.h"
#include "packages/audiocore/modules/Ulmt.h"
#include "game/audio/QvXSound.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/SndBase.h"
#include "game/core/file/bFile.h"
#include "game/core/string/bStringHash.h"
#include "packages/zt/filesys/DiskDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A sound object that counts its assets-ready calls (and, as every object does, lets its state
// stop waiting once none of the state's requests is left).
class AssetMgrRequester final : public SFX_Base {
public:
    void InitSFX() override
    {
        SFX_Base::InitSFX();
        ++ready;
    }
    int ready = 0;
};

class AssetMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedGlobals = gSoundGlobals;
        savedSwitches = gSoundSwitches;
        gSoundSwitches = SoundSwitches();
        zt::core::filesys::DiskDriver& disk = zt::core::filesys::DiskDriver::Instance();
        previousRoot = disk.GetRoot();
        root = fs::path(::testing::TempDir()) / "au3_asset_root";
        fs::remove_all(root);
        for (const char* folder : {"Engine", "IG_Global", "Splicer", "Moments"})
            fs::create_directories(root / "sound" / folder);
        ASSERT_TRUE(disk.SetRoot(root.string().c_str()));
        manager = new QvXUlmtManager();
        gSoundGlobals.assetManager = manager;
        previousQueue = SetSndAssetQueue(manager);
    }
    void TearDown() override
    {
        requesters.clear(); // withdraw their requests while the manager exists
        SetSndAssetQueue(previousQueue);
        gSoundGlobals.assetManager = nullptr;
        delete manager;
        // Forget the cached handles of this test's files (other tests reuse the names).
        bFlushHandleCache();
        zt::core::filesys::DiskDriver::Instance().SetRoot(previousRoot.c_str());
        std::error_code ec;
        fs::remove_all(root, ec);
        gSoundGlobals = savedGlobals;
        gSoundSwitches = savedSwitches;
    }
    void Write(const char* folder, const std::string& name, size_t bytes)
    {
        std::vector<uint8_t> data(bytes);
        for (size_t i = 0; i < bytes; ++i)
            data[i] = uint8_t(i * 13 + 1);
        FILE* f = std::fopen((root / "sound" / folder / name).string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    void WriteBytes(const char* folder, const std::string& name, const std::vector<uint8_t>& data)
    {
        FILE* f = std::fopen((root / "sound" / folder / name).string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    AssetMgrRequester* Requester()
    {
        requesters.push_back(std::make_unique<AssetMgrRequester>());
        return requesters.back().get();
    }
    int32_t Queue(const std::string& name, int type, int folder, SndBase* requester, int category = -1, int bank = -1)
    {
        names.push_back(std::make_unique<std::string>(name));
        SndAssetRequest r;
        r.bankIndex = bank;
        r.type = type;
        r.name = names.back()->c_str();
        r.nameKey = bStringHash(r.name);
        r.folder = folder;
        r.requester = requester;
        return manager->QueueAsset(r, category);
    }
    // Runs the manager until it is idle (bounded).
    int Pump()
    {
        int rounds = 0;
        for (; rounds < 500 && manager->IsBusy(); ++rounds) {
            bWaitForReads(nullptr);
            manager->Update();
        }
        return rounds;
    }

    SoundGlobals savedGlobals;
    SoundSwitches savedSwitches;
    std::string previousRoot;
    fs::path root;
    QvXUlmtManager* manager = nullptr;
    SndAssetQueue* previousQueue = nullptr;
    std::vector<std::unique_ptr<AssetMgrRequester>> requesters;
    std::vector<std::unique_ptr<std::string>> names;
};

TEST_F(AssetMgrTest, SameNameTwiceMakesOneEntryAndEachRequesterHearsOnceWhenAllItsAssetsAreIn)
{
    Write("Engine", "car.eng", 300);
    Write("Engine", "other.eng", 200);
    AssetMgrRequester* a = Requester();
    AssetMgrRequester* b = Requester();
    EXPECT_EQ(Queue("car.eng", 5, 1, a), 0);
    EXPECT_EQ(Queue("car.eng", 5, 1, b), 0);
    EXPECT_EQ(Queue("other.eng", 5, 1, a), 1);
    ASSERT_EQ(manager->EntryCount(), 2);
    EXPECT_EQ(manager->PendingCount(), 3);
    EXPECT_EQ(manager->GetEntry(0)->references.size(), 2u);
    // Queuing again by a requester that holds the entry adds no second reference.
    EXPECT_EQ(Queue("car.eng", 5, 1, a), 0);
    EXPECT_EQ(manager->GetEntry(0)->references.size(), 2u);
    EXPECT_TRUE(manager->IsBusy());
    Pump();
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_EQ(a->ready, 1);
    EXPECT_EQ(b->ready, 1);
    EXPECT_EQ(manager->PendingCount(), 0);
    const QvXUlmtManager::Entry* e = manager->GetEntry(0);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->loaded);
    EXPECT_EQ(e->size, 300);
    EXPECT_EQ(e->storageMode, 3);
    ASSERT_NE(e->data, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(e->data)[299], uint8_t(299 * 13 + 1));
}

TEST_F(AssetMgrTest, ACategoryWithZeroCounterNeverHasASlotAndTheRequesterLosesItsRequests)
{
    Write("Engine", "a.eng", 64);
    AssetMgrRequester* r = Requester();
    EXPECT_EQ(Queue("a.eng", 5, 1, r), 0);
    manager->RebuildSlots();
    EXPECT_EQ(manager->SlotCountOf(3), 0);
    EXPECT_EQ(Queue("b.eng", 5, 1, r, 3), -1);
    EXPECT_EQ(manager->PendingCount(), 0);
    EXPECT_EQ(manager->EntryCount(), 1);
    Pump();
    EXPECT_EQ(r->ready, 0); // its requests were withdrawn: no notice
}

TEST_F(AssetMgrTest, SlotsOfACategoryAreReusedOnlyFromUnreferencedEntries)
{
    Write("Engine", "s1.eng", 1000);
    Write("Engine", "s2.eng", 1000);
    Write("Engine", "s3.eng", 1000);
    manager->GrowCategory(4, 2);
    manager->RebuildSlots();
    ASSERT_EQ(manager->SlotCountOf(4), 2);
    AssetMgrRequester* r = Requester();
    EXPECT_EQ(Queue("s1.eng", 5, 1, r, 4), 0);
    EXPECT_EQ(Queue("s2.eng", 5, 1, nullptr, 4), 1);
    Pump();
    ASSERT_EQ(manager->EntryCount(), 2);
    const void* secondBlock = manager->GetEntry(1)->slot->block;
    EXPECT_EQ(manager->GetEntry(1)->data, nullptr); // read straight into the slot
    // The third takes the slot of the loaded entry that nobody references.
    EXPECT_EQ(Queue("s3.eng", 5, 1, nullptr, 4), 1);
    ASSERT_EQ(manager->EntryCount(), 2);
    EXPECT_EQ(manager->GetEntry(1)->nameKey, bStringHash("s3.eng"));
    EXPECT_EQ(manager->GetEntry(1)->slot->block, secondBlock);
    Pump();
    EXPECT_TRUE(manager->GetEntry(1)->loaded);
    // Both slots now hold entries; one is referenced, the other is taken once more.
    AssetMgrRequester* q = Requester();
    EXPECT_EQ(Queue("s2.eng", 5, 1, q, 4), 1);
    Pump();
    // Now every slot's entry is referenced: no slot.
    EXPECT_EQ(Queue("s1x.eng", 5, 1, nullptr, 4), -1);
    // A file larger than its slot fails and leaves the slot free.
    Write("Engine", "big.eng", QvXUlmtManager::kCategoryBytes[4] + 1);
    manager->GrowCategory(4, 1);
    manager->RebuildSlots();
    EXPECT_EQ(Queue("big.eng", 5, 1, nullptr, 4), 2);
    Pump();
    EXPECT_EQ(manager->EntryCount(), 2);
    EXPECT_EQ(manager->FailedLoads(), 1);
    int freeSlots = 0;
    for (const QvXUlmtManager::Slot& s : manager->Slots())
        freeSlots += s.category == 4 && s.entry == nullptr;
    EXPECT_EQ(freeSlots, 1);
}

TEST_F(AssetMgrTest, TheSeventySeventhEntryIsRefused)
{
    for (int i = 0; i < QvXUlmtManager::kMaxEntries; ++i)
        ASSERT_EQ(Queue("n" + std::to_string(i), 5, 1, nullptr), i);
    AssetMgrRequester* r = Requester();
    EXPECT_EQ(Queue("n5", 5, 1, r), 5); // a name already held still joins its entry
    EXPECT_EQ(Queue("one.too.many", 5, 1, r), -1);
    EXPECT_EQ(manager->EntryCount(), QvXUlmtManager::kMaxEntries);
    EXPECT_EQ(manager->RefusedEntries(), 1);
    // None of the files exists: every entry fails and the manager ends idle and empty.
    Pump();
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_EQ(manager->EntryCount(), 0);
    EXPECT_EQ(manager->PendingCount(), 0);
}

TEST_F(AssetMgrTest, AFailedAssetDropsThePendingRequestsOfEveryOneOfItsRequesters)
{
    Write("Engine", "ok.eng", 100);
    Write("Engine", "ok2.eng", 100);
    std::vector<AssetMgrRequester*> askers;
    for (int i = 0; i < 40; ++i) {
        AssetMgrRequester* r = Requester();
        askers.push_back(r);
        Queue("ok.eng", 5, 1, r);
        Queue("missing.eng", 5, 1, r);
    }
    AssetMgrRequester* bystander = Requester();
    Queue("ok2.eng", 5, 1, bystander);
    EXPECT_EQ(manager->PendingCount(), 81);
    Pump();
    EXPECT_EQ(manager->PendingCount(), 0);
    for (AssetMgrRequester* r : askers)
        EXPECT_EQ(r->ready, 0);
    EXPECT_EQ(bystander->ready, 1);
    ASSERT_EQ(manager->EntryCount(), 2);
    EXPECT_EQ(manager->GetEntry(0)->nameKey, bStringHash("ok.eng"));
    EXPECT_EQ(manager->GetEntry(1)->nameKey, bStringHash("ok2.eng"));
}

// A bank that cannot be loaded is named on standard error with why, and the sound states that
// asked for it stop waiting: their objects that asked for it are not told (they stay silent), and
// a state whose other object still waits for an asset of its own waits until that one is in.
TEST_F(AssetMgrTest, AFailedBankIsNamedOnStandardErrorAndTheStatesAskingForItStopWaiting)
{
    Write("Engine", "ok.eng", 100);
    CSTATE_Base both, onlyMissing;
    AssetMgrRequester* missing = Requester();
    AssetMgrRequester* present = Requester();
    AssetMgrRequester* alone = Requester();
    missing->BindState(&both);
    present->BindState(&both);
    alone->BindState(&onlyMissing);
    both.waitingForAssets = onlyMissing.waitingForAssets = 1; // as attaching them does
    Queue("FX_GONE_MB.abk", 1, 6, missing);
    Queue("FX_GONE_MB.abk", 1, 6, alone);
    Queue("ok.eng", 5, 1, present);

    ::testing::internal::CaptureStderr();
    bWaitForReads(nullptr);
    manager->Update(); // the missing bank fails as its load would start
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("sound: the asset \"sound\\IG_Global\\FX_GONE_MB.abk\" (folder 6, type 1) failed to load: no "
                        "such file; 2 sound object(s) asking for it go on without it"),
              std::string::npos)
        << said;
    EXPECT_EQ(onlyMissing.waitingForAssets, 0);
    EXPECT_EQ(both.waitingForAssets, 1) << "its other object's bank is still on its way";
    Pump();
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_EQ(both.waitingForAssets, 0);
    EXPECT_EQ(present->ready, 1);
    EXPECT_EQ(missing->ready, 0);
    EXPECT_EQ(alone->ready, 0);
    // Unbind them before the states go.
    for (AssetMgrRequester* r : {missing, present, alone})
        r->BindState(nullptr);
}

// Failures are listed up to a bound; the rest are counted only.
TEST_F(AssetMgrTest, FailedLoadsAreListedUpToABoundAndCountedBeyondIt)
{
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < QvXUlmtManager::kFailuresListed + 5; ++i) {
        Queue("gone" + std::to_string(i) + ".eng", 5, 1, Requester());
        Pump();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager->FailedLoads(), QvXUlmtManager::kFailuresListed + 5);
    size_t lines = 0;
    for (size_t at = said.find("failed to load"); at != std::string::npos; at = said.find("failed to load", at + 1))
        ++lines;
    EXPECT_EQ(lines, size_t(QvXUlmtManager::kFailuresListed));
    EXPECT_NE(said.find("gone0.eng"), std::string::npos);
    EXPECT_EQ(said.find("gone" + std::to_string(QvXUlmtManager::kFailuresListed) + ".eng"), std::string::npos);
    EXPECT_NE(said.find("sound: further assets that fail to load are not listed"), std::string::npos);
}

struct AssetMgrBadCase {
    const char* label;
    int type;
    int folder;
    const char* folderName;
    int bank;
};

TEST_F(AssetMgrTest, AssetsItCannotBuildFailTheirEntryInsteadOfNeverFinishing)
{
    const AssetMgrBadCase cases[] = {
        {"unknown type", 9, 1, "Engine", -1},
        {"negative type", -3, 1, "Engine", -1},
        {"splice bank 8", 7, 14, "Splicer", 8},
        {"module image of garbage", 3, 6, "IG_Global", -1},
        {"empty file", 5, 1, "Engine", -1},
    };
    int failed = 0;
    for (const AssetMgrBadCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = std::string("bad_") + std::to_string(failed) + ".bin";
        Write(c.folderName, name, std::string(c.label) == "empty file" ? 0 : 96);
        AssetMgrRequester* r = Requester();
        Queue(name, c.type, c.folder, r, -1, c.bank);
        EXPECT_LT(Pump(), 50);
        EXPECT_FALSE(manager->IsBusy());
        EXPECT_EQ(manager->EntryCount(), 0);
        EXPECT_EQ(r->ready, 0);
        EXPECT_EQ(manager->FailedLoads(), ++failed);
    }
}

TEST_F(AssetMgrTest, SpliceBanksGoToTheirBankIndexAndLeaveWithTheirEntry)
{
    Write("Splicer", "sp3.bin", 128);
    AssetMgrRequester* r = Requester();
    Queue("sp3.bin", 7, 14, r, -1, 3);
    Pump();
    EXPECT_EQ(r->ready, 1);
    const QvXUlmtManager::Entry* e = manager->GetEntry(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(manager->SpliceBank(3), e->data);
    EXPECT_TRUE(manager->RemoveEntry(0));
    EXPECT_EQ(manager->SpliceBank(3), nullptr);
    EXPECT_EQ(manager->EntryCount(), 0);
    // Removing an entry waits for the manager first: a missing file fails meanwhile, and there is
    // nothing left to remove.
    Queue("never.bin", 7, 14, nullptr, -1, 2);
    EXPECT_FALSE(manager->RemoveEntry(0));
    EXPECT_EQ(manager->EntryCount(), 0);
}

// A sound object's own request carries no bank index: its splice bank loads as data (the object
// is told), no splice bank is taken, and the bytes are there for the object to register itself;
// a second request for the same name with a bank index joins the entry as it is.
TEST_F(AssetMgrTest, ASpliceBankASoundObjectAsksForItselfLoadsAsDataWithoutASpliceBank)
{
    Write("Splicer", "common.bin", 160);
    AssetMgrRequester* object = Requester();
    const int32_t index = object->QueueAsset("common.bin", 14, 7, -1, true);
    ASSERT_EQ(index, 0);
    AssetMgrRequester* stage = Requester();
    EXPECT_EQ(Queue("common.bin", 7, 14, stage, -1, 6), 0);
    Pump();
    EXPECT_EQ(object->ready, 1);
    EXPECT_EQ(stage->ready, 1);
    EXPECT_EQ(manager->FailedLoads(), 0);
    ASSERT_EQ(manager->EntryCount(), 1);
    const QvXUlmtManager::Entry* e = manager->GetEntry(0);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->loaded);
    EXPECT_EQ(e->bankIndex, -1);
    ASSERT_NE(e->data, nullptr);
    EXPECT_EQ(e->size, 160);
    const uint8_t* bytes = static_cast<const uint8_t*>(e->data);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[159], uint8_t(159 * 13 + 1));
    for (int bank = 0; bank < QvXUlmtManager::kSpliceBankCount; ++bank)
        EXPECT_EQ(manager->SpliceBank(bank), nullptr) << bank;
    EXPECT_TRUE(manager->RemoveEntry(0));
    EXPECT_EQ(manager->EntryCount(), 0);
}

host::SoundDevice* AssetMgrClockDevice() { return host::CreateClockSoundDevice(host::ClockSoundDeviceOptions()); }

TEST_F(AssetMgrTest, SampleBanksJoinTheWrappersBankManagerAndLeaveWithTheirEntry)
{
    host::SetSoundDeviceFactory(&AssetMgrClockDevice);
    QvXSound::CreateInstance();
    QvXSound* sound = QvXSound::Get();
    ASSERT_NE(sound, nullptr);
    ZTAudioCoreWrapper* wrapper = sound->GetWrapper();
    VodoSampleBankManager* banks = wrapper != nullptr ? wrapper->GetSampleBankManager() : nullptr;
    if (banks != nullptr) {
        const int before = banks->BankCount();
        WriteBytes("Moments", "crowd.abk", nrtools::WriteSampleBank(0x4321, {}, 16, 1).image);
        WriteBytes("Moments", "junk.abk", std::vector<uint8_t>(64, 0xEE));
        AssetMgrRequester* r = Requester();
        AssetMgrRequester* j = Requester();
        Queue("crowd.abk", 6, 18, r);
        Queue("junk.abk", 6, 18, j);
        Pump();
        EXPECT_EQ(r->ready, 1);
        EXPECT_EQ(j->ready, 0); // the bank manager refused it: the entry failed
        ASSERT_EQ(manager->EntryCount(), 1);
        ASSERT_EQ(banks->BankCount(), before + 1);
        EXPECT_EQ(banks->Bank(before)->block, manager->GetEntry(0)->data);
        EXPECT_TRUE(manager->RemoveEntry(0));
        EXPECT_EQ(banks->BankCount(), before);
    }
    const bool made = banks != nullptr;
    gSoundGlobals.assetManager = nullptr; // the manager outlives the sound system here
    // The audio core goes with it, so its output thread does not outlive the test.
    if (wrapper != nullptr)
        wrapper->ShutdownCoreForTest();
    QvXSound::DestroyInstanceForTest();
    gSoundGlobals.assetManager = manager;
    host::SetSoundDeviceFactory(nullptr);
    ASSERT_TRUE(made) << "no sample bank manager on the audio core";
}

void AssetMgrModuleTick(Ulmt::ModuleInstance*) {}

std::vector<uint8_t> AssetMgrModuleImage(uint32_t codeId)
{
    nrtools::ModuleObjectSpec o;
    o.codeId = codeId;
    o.event = "au3_module_event";
    o.instanceLimit = 1;
    o.instanceTemplate.assign(0x40, 0);
    return nrtools::WriteModuleImage({16, {o}, {}});
}

TEST_F(AssetMgrTest, ModulesLinkInPlaceWithBuiltInCodeOnlyAndUnloadWithTheirEntry)
{
    constexpr uint32_t kKnownCode = 0x33554155;   // registered below
    constexpr uint32_t kUnknownCode = 0x3F3F3F3F; // no implementation of that id exists
    host::SetSoundDeviceFactory(&AssetMgrClockDevice);
    QvXSound::CreateInstance();
    ASSERT_TRUE(Ulmt::RegisterModuleCode(kKnownCode, &AssetMgrModuleTick));
    WriteBytes("IG_Global", "known.mod", AssetMgrModuleImage(kKnownCode));
    WriteBytes("IG_Global", "unknown.mod", AssetMgrModuleImage(kUnknownCode));
    AssetMgrRequester* r = Requester();
    AssetMgrRequester* u = Requester();
    Queue("known.mod", 4, 6, r);
    Queue("unknown.mod", 2, 6, u);
    Pump();
    EXPECT_EQ(r->ready, 1);
    EXPECT_EQ(u->ready, 0);
    ASSERT_EQ(manager->EntryCount(), 1);
    const QvXUlmtManager::Entry* e = manager->GetEntry(0);
    EXPECT_EQ(e->type, 0); // types 3 and 4 load as 0
    const int32_t handle = e->moduleHandle;
    EXPECT_GT(handle, 0);
    EXPECT_EQ(Ulmt::IsModuleUnloaded(handle), 0);
    EXPECT_TRUE(manager->RemoveEntry(0));
    EXPECT_EQ(manager->EntryCount(), 0);
    gSoundGlobals.assetManager = nullptr;
    if (ZTAudioCoreWrapper* w = QvXSound::Get() != nullptr ? QvXSound::Get()->GetWrapper() : nullptr)
        w->ShutdownCoreForTest();
    QvXSound::DestroyInstanceForTest();
    gSoundGlobals.assetManager = manager;
    host::SetSoundDeviceFactory(nullptr);
}

void AssetMgrCountCompletion(void* data) { ++*static_cast<int*>(data); }

TEST_F(AssetMgrTest, CompletionCallbackRunsOnceAfterTheLastEntryAndItsRequests)
{
    Write("Moments", "m1.bin", 50);
    Write("Moments", "m2.bin", 70);
    int calls = 0;
    manager->SetCompletionCallback(&AssetMgrCountCompletion, &calls);
    AssetMgrRequester* r = Requester();
    Queue("m1.bin", 5, 18, r);
    Queue("m2.bin", 5, 18, r);
    manager->Update(); // starts the first read
    EXPECT_EQ(calls, 0);
    Pump();
    manager->Update();
    manager->Update();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r->ready, 1);
    EXPECT_EQ(manager->RebindCount(), 1);
}

TEST_F(AssetMgrTest, RemoveRequestsOfAnObjectWithdrawsItsPendingRequestsAndReferences)
{
    Write("Engine", "w.eng", 10);
    AssetMgrRequester* r = Requester();
    AssetMgrRequester* s = Requester();
    Queue("w.eng", 5, 1, r);
    Queue("w.eng", 5, 1, s);
    manager->RemoveRequestsOf(r);
    EXPECT_EQ(manager->PendingCount(), 1);
    EXPECT_EQ(manager->GetEntry(0)->references.size(), 1u);
    Pump();
    EXPECT_EQ(r->ready, 0);
    EXPECT_EQ(s->ready, 1);
}

TEST_F(AssetMgrTest, EachLoadArrivesOnTheUpdateAfterItsReadStartedWhateverTheFileThreadsTiming)
{
    // Nothing pumps the reads between the updates: the update itself finishes the read in flight,
    // so the frame on which an asset arrives is the same on every run.
    Write("Moments", "d1.bin", 4096);
    Write("Moments", "d2.bin", 8192);
    AssetMgrRequester* r = Requester();
    Queue("d1.bin", 5, 18, r);
    Queue("d2.bin", 5, 18, r);
    manager->Update(); // starts d1
    EXPECT_EQ(manager->GetEntry(0)->loaded, 0);
    manager->Update(); // d1 arrives, d2 starts
    EXPECT_EQ(manager->GetEntry(0)->loaded, 1);
    EXPECT_EQ(manager->GetEntry(1)->loaded, 0);
    manager->Update(); // d2 arrives
    EXPECT_EQ(manager->GetEntry(1)->loaded, 1);
    manager->Update(); // the requester hears
    EXPECT_EQ(r->ready, 1);
}

TEST_F(AssetMgrTest, AReadPumpedBeforeTheUpdateLoadsNothingUntilThatUpdate)
{
    // The read's completion runs at whatever pump follows the file thread (here one between the
    // updates): it changes nothing, and the asset arrives on the same update as when nothing pumps.
    Write("Moments", "p1.bin", 4096);
    Write("Moments", "p2.bin", 8192);
    AssetMgrRequester* r = Requester();
    Queue("p1.bin", 5, 18, r);
    Queue("p2.bin", 5, 18, r);
    manager->Update(); // starts p1
    bWaitForReads(nullptr);
    EXPECT_EQ(manager->GetEntry(0)->loaded, 0);
    EXPECT_EQ(manager->FindLoaded("p1.bin"), nullptr);
    manager->Update(); // p1 arrives, p2 starts
    EXPECT_EQ(manager->GetEntry(0)->loaded, 1);
    EXPECT_NE(manager->FindLoaded("p1.bin"), nullptr);
    bWaitForReads(nullptr);
    EXPECT_EQ(manager->GetEntry(1)->loaded, 0);
    EXPECT_EQ(r->ready, 0);
    manager->Update(); // p2 arrives
    EXPECT_EQ(manager->GetEntry(1)->loaded, 1);
    EXPECT_EQ(r->ready, 0);
    manager->Update(); // the requester hears
    EXPECT_EQ(r->ready, 1);
}

TEST_F(AssetMgrTest, FolderTableJoinsPrefixAndName)
{
    char path[64];
    QvXUlmtManager::BuildPath(path, sizeof(path), 14, "a.spl");
    EXPECT_STREQ(path, "sound\\Splicer\\a.spl");
    QvXUlmtManager::BuildPath(path, sizeof(path), 18, "m");
    EXPECT_STREQ(path, "sound\\Moments\\m");
    QvXUlmtManager::BuildPath(path, sizeof(path), 19, "x");
    EXPECT_STREQ(path, "");
    QvXUlmtManager::BuildPath(path, sizeof(path), -1, "x");
    EXPECT_STREQ(path, "");
}

} // namespace
