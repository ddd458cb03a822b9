// Streamed texture packs through the texture pack manager: one texture per entry, attached by
// the loaded hook and detached by the unloading hook; a moved block takes its textures along.
#include "game/render/device/assets/eTexturePack.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/TSMemoryPool.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/assets/ePackManager.h"

#include "TexturePackTestSupport.h"
#include "formats/StreamingPackWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// In-memory file layer that finishes nothing by itself: reads and deferred calls queue up until
// Service(), so a test decides when data arrives.
class TexStreamFiles final : public IStreamingPackFiles {
public:
    // The arguments of one Read, kept until it is served. The destination must stay valid until
    // then.
    struct Pending {
        std::string name;
        uint32_t offset, size;
        void* destination;
        ReadDone done;
        void* context;
    };
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<Pending> reads;
    std::vector<std::pair<Deferred, void*>> deferred;

    int64_t FileSize(const char* name) override
    {
        auto it = files.find(name);
        // -1 marks an unknown file, which keeps it apart from an empty one with size 0.
        return it == files.end() ? -1 : int64_t(it->second.size());
    }
    void Read(const char* name, uint32_t offset, uint32_t size, void* destination, ReadDone done, void* context) override
    {
        reads.push_back(Pending{name, offset, size, destination, done, context});
    }
    bool Defer(Deferred fn, void* argument) override
    {
        deferred.emplace_back(fn, argument);
        return true;
    }
    void* StartResident(const char*, uint32_t, uint32_t, int, Deferred done, void* context) override
    {
        // Resident loads finish at once: the callback runs before the caller has the handle. The
        // object itself serves as a non-null handle, and FreeResident has nothing to release.
        done(context);
        return this;
    }
    void FreeResident(void*) override {}
    void Sleep(uint32_t) override {}
    // Deferred calls run first, then reads until none are left. A read started by a deferred call
    // or by another read's callback is thus served in the same call.
    void Service() override
    {
        // The list is moved out because a call may defer another one, which would otherwise grow
        // the vector during the loop. Such new calls wait for the next Service().
        auto calls = std::move(deferred);
        deferred.clear();
        for (auto& c : calls)
            c.first(c.second);
        while (!reads.empty()) {
            // Copied and removed before the callback runs, since the callback may queue further
            // reads and invalidate references into the vector.
            Pending r = reads.front();
            reads.erase(reads.begin());
            const std::vector<uint8_t>& bytes = files[r.name];
            // The copy is clipped at the end of the file: 50 bytes asked at offset 100 of a
            // 120-byte file copy 20.
            if (r.offset <= bytes.size())
                std::memcpy(r.destination, bytes.data() + r.offset, std::min<size_t>(r.size, bytes.size() - r.offset));
            r.done(r.context, true);
        }
    }
};

// Joins the texture pack manager to the in-memory files and a private memory pool. Members are
// built in declaration order, so area must stay ahead of pool, which is constructed on it.
class TexStreamEnv {
public:
    // aligned_alloc wants a size that is a multiple of the alignment; 1 << 20 is 8192 * 128.
    TexStreamEnv() : area(static_cast<uint8_t*>(std::aligned_alloc(128, kAreaSize))), pool(area, kAreaSize)
    {
        pool.Register();
        eSetStreamingPackFiles(&files);
        eInstallTexturePackHooks();
    }
    ~TexStreamEnv()
    {
        eStreamingPackManager& m = eTexturePackManager();
        // Each unload must take the pack off the manager's list, which is what ends this loop.
        while (m.packs)
            m.UnloadPack(m.packs->name);
        // Runs the work the unloads deferred while the file layer is still installed. Only then
        // are the files, the pool and its memory taken away.
        files.Service();
        eSetStreamingPackFiles(nullptr);
        pool.Unregister();
        std::free(area);
    }
    void AddPack(const std::string& name, const std::vector<nrtools::TexturePackTexture>& textures)
    {
        nrtools::StreamingPackDesc desc;
        desc.texturePack = true;
        // Each texture's bytes lie at their own place of the pack's texture data.
        uint32_t offset = 0;
        // Taken by value because the offset is written into the record; the caller's textures stay
        // unchanged.
        for (nrtools::TexturePackTexture t : textures) {
            t.record.imageOffset = offset;
            // Image, second block and 16 spare bytes, rounded up to 128. A 512-byte image takes
            // 528, so the next texture starts at 640.
            offset += uint32_t((t.image.size() + t.second.size() + 16 + 127) / 128 * 128);
            nrtools::StreamingPackResource r;
            r.hash = bStringHash(t.record.name.c_str());
            r.bytes = nrtools::WriteStreamedTextureEntry(t);
            desc.resources.push_back(r);
        }
        files.files[name] = nrtools::WriteStreamingPack(desc).bytes;
    }
    void LoadPack(const char* name)
    {
        eTexturePackManager().LoadPack(name, nullptr, nullptr, 0, 0);
        // Two rounds: calls deferred during the first Service() only run in the second.
        files.Service();
        files.Service();
    }
    void Request(const char* texture)
    {
        const uint32_t h = bStringHash(texture);
        // Ties the request to the test's own pool by its id, so the pool can be checked for the
        // data and for leaks.
        eTexturePackManager().RequestResources(&h, 1, nullptr, nullptr, TSMemoryPool::kPoolId, -1, 0);
        files.Service();
    }
    // No Service() here: callers check right afterwards that the texture has been detached.
    void Release(const char* texture)
    {
        const uint32_t h = bStringHash(texture);
        eTexturePackManager().ReleaseResources(&h, 1);
    }
    // Both conditions matter: the free bytes must equal the whole area and no block may still be
    // counted.
    bool AllMemoryBack() const { return pool.GetFreeBytes() == kAreaSize && pool.GetBlocksInUse() == 0; }

    static constexpr size_t kAreaSize = 1 << 20;
    texpacktest::Scope textures; // first in, last out: the packs are reset after the manager's unloads
    uint8_t* area;
    TSMemoryPool pool;
    TexStreamFiles files;
};

} // namespace

TEST(eTextureStream, EntriesAttachOnLoadAndDetachOnRelease)
{
    TexStreamEnv env;
    nrtools::TexturePackTexture second = texpacktest::Texture("TRACK_SECOND", 256, 4);
    second.second.assign(48, 8);
    env.AddPack("TRACKTEX.BIN", {texpacktest::Texture("TRACK_ROAD", 512, 3), second});
    env.LoadPack("TRACKTEX.BIN");
    ASSERT_NE(eTexturePackList(), nullptr);
    // Loading the pack brings in the index of both textures but no texture data, as the
    // loadedCount of 0 below confirms.
    EXPECT_EQ(eTexturePackList()->index.size(), 2u);
    EXPECT_EQ(eGetTextureInfo(bStringHash("TRACK_ROAD"), false, true), nullptr); // never loads on lookup
    EXPECT_EQ(eTexturePackManager().loadedCount, 0);

    eTextureRef ref;
    eTextureRef::Attach(&ref, bStringHash("TRACK_ROAD"), nullptr);
    eTextureRef other;
    eTextureRef::Attach(&other, bStringHash("TRACK_SECOND"), nullptr);
    env.Request("TRACK_ROAD");
    TextureInfo* road = eGetTextureInfo(bStringHash("TRACK_ROAD"), false, false);
    ASSERT_NE(road, nullptr);
    // The pixels point straight into the streamed block in the pool, so they are valid only while
    // that block stays in place.
    EXPECT_TRUE(env.pool.Contains(road->pixels));
    EXPECT_EQ(road->pixels[511], 3);
    EXPECT_EQ(road->imageSize, 512u);
    EXPECT_EQ(ref.GetInfo(), road);
    EXPECT_EQ(other.info, nullptr); // only the texture that arrived binds its users
    EXPECT_NE(road->node->texture, nullptr);

    env.Request("TRACK_SECOND");
    TextureInfo* sec = eGetTextureInfo(bStringHash("TRACK_SECOND"), false, false);
    ASSERT_NE(sec, nullptr);
    ASSERT_NE(sec->secondBlock, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(sec->secondBlock)[47], 8);
    EXPECT_EQ(other.GetInfo(), sec);

    // A replacement table caching the texture forgets it when its data goes.
    eTextureReplacementEntry entries[1];
    eTextureReplacementTable table;
    table.Init(entries, 1);
    table.SetFrom(0, 0x1);
    table.SetTo(0, bStringHash("TRACK_ROAD"));
    // Cached by hand, as a table that had already resolved its target would hold it. The release
    // must clear this pointer although it is never told about the table.
    entries[0].info = road;
    env.Release("TRACK_ROAD");
    EXPECT_EQ(eGetTextureInfo(bStringHash("TRACK_ROAD"), false, false), nullptr);
    // Unlike a bundle texture without an image, a streamed one without data is not found even when
    // unloaded infos are accepted, and its presence count drops to 0.
    EXPECT_EQ(eGetTextureInfo(bStringHash("TRACK_ROAD"), false, true), nullptr);
    EXPECT_EQ(entries[0].info, nullptr);
    EXPECT_EQ(ref.info, nullptr);
    EXPECT_EQ(ref.list, &eUnresolvedTextureRefs());
    EXPECT_EQ(eTexturePresenceCount(bStringHash("TRACK_ROAD")), 0);

    // Back again: the same info, bound again.
    env.Request("TRACK_ROAD");
    // The pointer is the same as before: the info belongs to the loaded pack, and only the data
    // comes and goes.
    EXPECT_EQ(eGetTextureInfo(bStringHash("TRACK_ROAD"), false, false), road);
    EXPECT_EQ(ref.GetInfo(), road);
    env.Release("TRACK_ROAD");
    env.Release("TRACK_SECOND");
    // Unloading code reaches into registered tables, so this one is removed before it and its
    // entries go out of scope.
    table.Remove();
    eTexturePackManager().UnloadPack("TRACKTEX.BIN");
    env.files.Service();
    EXPECT_EQ(eTexturePacksInUse(), 0);
    // A reference outlives the pack and keeps waiting for its hash.
    EXPECT_EQ(other.list, &eUnresolvedTextureRefs());
    EXPECT_TRUE(env.AllMemoryBack());
}

TEST(eTextureStream, MovedBlockTakesItsTextureAndReplacementTablesAlong)
{
    TexStreamEnv env;
    env.AddPack("MOVE.BIN", {texpacktest::Texture("MOVING", 300, 5)});
    env.LoadPack("MOVE.BIN");
    env.Request("MOVING");
    TextureInfo* info = eGetTextureInfo(bStringHash("MOVING"), false, false);
    ASSERT_NE(info, nullptr);
    eTextureRef ref;
    eTextureRef::Attach(&ref, bStringHash("MOVING"), nullptr);
    eTextureReplacementEntry entries[1];
    eTextureReplacementTable table;
    table.Init(entries, 1);
    table.SetFrom(0, 0x1);
    table.SetTo(0, bStringHash("MOVING"));
    // Fills the entry from its target hash, so the table caches a pointer that the move must leave
    // valid.
    table.ResolveInfos();
    ASSERT_EQ(entries[0].info, info);

    // The entry's data pointer is the start of the pool block, and FindBlock uses it to reach the
    // block's size and move callback.
    eStreamingPackEntry* entry = eTexturePackManager().FindEntry(bStringHash("MOVING"));
    void* old = entry->data;
    TSMemoryBlock* block = env.pool.FindBlock(old);
    ASSERT_NE(block, nullptr);
    void* fresh = env.pool.Allocate(block->size, nullptr, "moved", true, false);
    ASSERT_NE(fresh, nullptr);
    // Saved because the move updates the info in place.
    const uint8_t* oldPixels = info->pixels;
    // Plays the part of the pool moving a block. The callback carries the bytes over and repoints
    // the texture, so the old block may be freed only afterwards.
    block->moveCallback(fresh, old, block->size);
    env.pool.Free(old);
    EXPECT_EQ(eGetTextureInfo(bStringHash("MOVING"), false, false), info);
    EXPECT_NE(info->pixels, oldPixels);
    EXPECT_TRUE(env.pool.Contains(info->pixels));
    // The image starts 256 bytes into the block, and this distance must survive the move.
    EXPECT_EQ(static_cast<const void*>(info->pixels), static_cast<uint8_t*>(fresh) + 256);
    EXPECT_EQ(info->pixels[299], 5);
    EXPECT_EQ(ref.GetInfo(), info);
    EXPECT_EQ(entries[0].info, info);
    table.Remove();
    env.Release("MOVING");
    // This holds only if the release freed the new block, so the manager's entry must have
    // followed the move as well.
    EXPECT_TRUE(env.AllMemoryBack());
}
