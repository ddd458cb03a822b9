// The scene activity's path through the camera seam: a catalogued scene's record, its bundle's
// loading, the CAnimScene made of it, its end without a take and its unloading.
#include "formats/ChunkWriter.h"
#include "formats/NISCatalogueWriter.h"
#include "game/camera/cutscene/CAnimPlayer.h"
#include "game/camera/cutscene/CNISChooser.h"
#include "game/camera/cutscene/NISBundleLoader.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/camera/cutscene/NISListenerActivity.h"
#include "game/camera/spine/Camera.h"
#include "game/engine/events/PellianSystem.h"
#include "game/camera/spine/CameraSeam.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/world/SpaceNode.h"
#include "tests/game/engine/events/EventTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cutsceneseamtest {

// Chunk bytes at a 16-byte boundary, loaded and unloaded as a resource file would be.
class SeamChunkStore {
public:
    // Copies the bytes into whole blocks of 16, because a plain byte vector does not promise that
    // alignment. The division drops the remainder and one block is added: 40 bytes take 3 blocks
    // and 32 bytes also take 3. mSize keeps the true length, so the spare bytes are never passed
    // on as chunk data.
    explicit SeamChunkStore(const std::vector<uint8_t>& bytes) : mSize(bytes.size())
    {
        mStore.resize(bytes.size() / 16 + 1);
        std::memcpy(mStore.data(), bytes.data(), bytes.size());
    }
    void Load() { bLoadChunks(mStore.data(), mSize, "seam cut-scenes"); }
    void Unload() { bUnloadChunks(mStore.data(), mSize, "seam cut-scenes", false); }

private:
    struct alignas(16) Block {
        uint8_t b[16];
    };
    std::vector<Block> mStore;
    size_t mSize;
};

class SeamAttributes final : public NISChooserServices {
public:
    // A scene that was never given to Set is reported as not found and `out` is left untouched.
    bool ReadAttributes(uint32_t key, NISAttributes* out) override
    {
        auto it = byKey.find(key);
        if (it == byKey.end())
            return false;
        *out = it->second;
        return true;
    }
    // The map is keyed by the lower-case attribute key, the same one the tests pass to the seam.
    // Catalogue and scene data go by bStringHash instead, so the two hashes cannot be exchanged.
    void Set(const char* name, int kind)
    {
        NISAttributes a;
        a.enabled = true;
        a.kind = kind;
        byKey[Attrib::StringToLowerCaseKey(name)] = a;
    }
    std::map<uint32_t, NISAttributes> byKey;
};

// Reads a bundle by loading its scene data when asked; counts what is unloaded again.
class SeamBundles final : public NISBundleServices {
public:
    int64_t FileSize(const std::string&) override { return 64; }
    bool Hold(int64_t) override { return true; }
    bool Lend(int64_t) override { return true; }
    // Loads the scene data at once, but the loader counts the read as pending until the test calls
    // Complete with the item remembered here. That gap is what lets a test look at the state in
    // the middle of loading.
    bool StartRead(int item, const std::string& name, std::vector<uint8_t>*) override
    {
        reads.push_back(name);
        lastItem = item;
        if (sceneData)
            sceneData->Load();
        return true;
    }
    void UnloadRead(int, std::vector<uint8_t>*) override
    {
        ++unloads;
        if (sceneData)
            sceneData->Unload();
    }
    std::vector<std::string> reads;
    int lastItem = -1;
    int unloads = 0;
    std::unique_ptr<SeamChunkStore> sceneData;
};

class CutSceneSeamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SpaceNode::CreatePool();
        CNISChooser::Get().Reset();
        CNISChooser::Get().SetServices(&attributes);
        NISBundleLoader::Get().SetServices(&bundles);
    }
    // Scenes are destroyed first, since they were made from scene data and the catalogue.
    // Release(0) then empties the loader while `bundles` is still installed, because this is what
    // calls UnloadRead; with the services removed earlier the scene data would stay loaded.
    void TearDown() override
    {
        CAnimPlayer::Get().DestroyAll();
        NISBundleLoader::Get().Release(0);
        NISBundleLoader::Get().SetServices(nullptr);
        if (catalogue)
            catalogue->Unload();
        NISSceneData::Clear();
        CNISChooser::Get().SetServices(nullptr);
        CNISChooser::Get().Reset();
        SpaceNode::FreeReleased();
    }
    // Loads the catalogue record at once but only prepares the scene data, which StartRead loads
    // later as if it had come from the bundle.
    void LoadScene(const char* name, const char* bundle)
    {
        nrtools::ChunkWriter w;
        nrtools::NISCatalogueSpec spec;
        spec.flags = 0x09;
        spec.name = name;
        spec.bundle = bundle;
        nrtools::WriteNISCatalogue(w, {spec});
        catalogue = std::make_unique<SeamChunkStore>(w.Bytes());
        catalogue->Load();
        nrtools::ChunkWriter data;
        nrtools::NISSceneEntitySpec prop;
        prop.type = 2;
        prop.bytes.assign(92, 0);
        nrtools::WriteNISSceneData(data, bStringHash(name), {prop});
        bundles.sceneData = std::make_unique<SeamChunkStore>(data.Bytes());
    }

    SeamAttributes attributes;
    SeamBundles bundles;
    std::unique_ptr<SeamChunkStore> catalogue;
    CameraSeam seam;
};

TEST_F(CutSceneSeamTest, ACataloguedScenePlaysFromItsBundleToItsEndAndUnloads)
{
    LoadScene("Finale", "NIS\\Finale.BUN");
    attributes.Set("Finale", 1);
    const uint32_t key = Attrib::StringToLowerCaseKey("Finale");

    EXPECT_TRUE(seam.CanPlayAsActivity("Finale"));
    EXPECT_FALSE(seam.CanPlayAsActivity("Missing"));
    EXPECT_FALSE(seam.CanPlayAsActivity(nullptr));
    NISSceneRecord record;
    ASSERT_TRUE(seam.FindScene(key, &record));
    EXPECT_TRUE(record.enabled);
    EXPECT_EQ(record.kind, 1);
    EXPECT_TRUE(record.animated);
    EXPECT_FALSE(seam.FindScene(Attrib::StringToLowerCaseKey("Missing"), &record));

    seam.LoadSceneStream(key);
    ASSERT_EQ(bundles.reads.size(), 1u);
    EXPECT_EQ(bundles.reads[0], "NIS\\Finale.BUN");
    EXPECT_TRUE(seam.IsStreamerLoading());
    // The scene data is already in memory at this point, so readiness has to depend on the loader
    // being done and not only on the data being found.
    EXPECT_FALSE(seam.IsReadyToBegin(key));
    NISBundleLoader::Get().Complete(bundles.lastItem);
    EXPECT_FALSE(seam.IsStreamerLoading());
    EXPECT_TRUE(seam.LoadAnimationData(key));
    EXPECT_TRUE(seam.IsAnimationPresent(key));
    EXPECT_TRUE(seam.IsReadyToBegin(key));

    CAnimPlayer& player = CAnimPlayer::Get();
    // The count belongs to the player and runs on across tests, so only its increase is checked.
    const int finishedBefore = player.FinishedCount();
    seam.PlayAnimation(key);
    CAnimScene* scene = player.ActivityScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsPlaying());
    EXPECT_EQ(scene->EntityCount(), 1);
    // No take plays the scene and it has no animation length: it ends at once.
    EXPECT_TRUE(seam.AdvanceAnimation(0.1f));
    EXPECT_EQ(player.FinishedCount(), finishedBefore + 1);

    // One call undoes the whole path: the activity's scene is destroyed, the loader drops its
    // item, and the bundle is unloaded exactly once, which takes the scene data with it.
    seam.UnloadSceneStream(key);
    EXPECT_EQ(player.ActivityScene(), nullptr);
    EXPECT_EQ(player.LiveCount(), 0);
    EXPECT_EQ(NISBundleLoader::Get().ItemCount(), 0);
    EXPECT_EQ(bundles.unloads, 1);
    EXPECT_EQ(NISSceneData::Find(bStringHash("Finale")), nullptr);
    // Without a scene the activity's advance reports the end.
    EXPECT_TRUE(seam.AdvanceAnimation(0.1f));
}

TEST_F(CutSceneSeamTest, APursuitBreakerOrABundleWithoutSceneDataDoesNotPlay)
{
    LoadScene("Breaker", "NIS\\Breaker.BUN");
    // The scene is enabled and catalogued, so its kind, 4, is what makes the seam refuse it.
    attributes.Set("Breaker", 4);
    EXPECT_FALSE(seam.CanPlayAsActivity("Breaker"));

    // A bundle that brings no scene data: the scene is not present once loading ends.
    bundles.sceneData.reset();
    const uint32_t key = Attrib::StringToLowerCaseKey("Breaker");
    seam.LoadSceneStream(key);
    NISBundleLoader::Get().Complete(bundles.lastItem);
    EXPECT_FALSE(seam.IsStreamerLoading());
    EXPECT_FALSE(seam.IsAnimationPresent(key));
    EXPECT_FALSE(seam.IsReadyToBegin(key));
}

TEST_F(CutSceneSeamTest, TheCameraMessageFlagFreezesTheRenderCameras)
{
    eventtest::PostOfficeEvents events;
    ASSERT_TRUE(events.Start());
    {
        // The activity lives in its own block so that it is gone before `events` is.
        NISListenerActivity activity(&NISListenerActivity::GameServices());
        const uint32_t port = UCrc32::Constant("CameraMessagePort");
        Pellian::Message freeze{NISListenerActivity::kCameraType, 0, sizeof(Pellian::Message), 1};
        Pellian::PortMessage::SendNow(&freeze, port);
        EXPECT_TRUE(CameraFrozen);
        // 0x100 is not zero, but its lowest byte is. Testing the whole word would keep the cameras
        // frozen.
        Pellian::Message thaw{NISListenerActivity::kCameraType, 0, sizeof(Pellian::Message), 0x100};
        Pellian::PortMessage::SendNow(&thaw, port);
        // Only the flag byte counts.
        EXPECT_FALSE(CameraFrozen);
    }
    // The flag is global, so it is cleared even when an expectation above has failed.
    CameraFrozen = false;
}

} // namespace cutsceneseamtest
