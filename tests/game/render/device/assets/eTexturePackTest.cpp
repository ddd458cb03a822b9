/*
 * Builds texture records and packs in memory with the nrtools writers, feeds them to the loaders
 * and checks what lookups, references and animations see afterwards. The pack tests hold a
 * texpacktest::Scope, load through it and unload by the number that Load returned. The pack list,
 * presence counts and reference lists are global, so a result depends on what was loaded before
 * and in which order. A lookup goes by name hash and may itself reorder the pack list. References
 * attached by hash bind when a matching pack loads, and rebind or wait when it unloads.
 */
#include "game/render/device/assets/eTexturePack.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/TSMemoryPool.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/assets/ePackManager.h"
#include "host/Fatal.h"

#include "TexturePackTestSupport.h"
#include "formats/StreamingPackWriter.h"

#include "game/core/memory/SlotPool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using texpacktest::Texture;

namespace {

// Strict lookup: the first flag would allow falling back to the default texture, the second would
// accept an info whose data is not loaded. With both off, null means absent or not usable.
TextureInfo* TexPackTestLoaded(const char* name) { return eGetTextureInfo(bStringHash(name), false, false); }

} // namespace

// L is the room for the name and its terminator, grown until 89 + L is a multiple of 4. "A" needs
// 2 bytes and gets 3, giving 92; "ABC" needs 4 and gets 7, giving 96; 34 characters need 35 and
// give 124 exactly. Longer names are cut to 34, so the 40-character case has the same size.
TEST(TextureInfo, StoredRecordSizeAndNameCut)
{
    struct Case {
        std::string name;
        size_t stored; // 89 + L
        std::string kept;
    };
    const std::string forty(40, 'N');
    const Case cases[] = {
        {"", 92, ""},
        {"A", 92, "A"},
        {"ABC", 96, "ABC"},
        {std::string(34, 'X'), 124, std::string(34, 'X')},
        {forty, 124, forty.substr(0, 34)},
    };
    for (const Case& c : cases) {
        nrtools::TextureRecordDesc d;
        d.name = c.name;
        d.width = 8;
        d.height = 2;
        d.imageOffset = 256;
        d.imageSize = 64;
        const std::vector<uint8_t> bytes = nrtools::WriteTextureInfoRecord(d, false);
        EXPECT_EQ(bytes.size(), c.stored) << c.name;
        EXPECT_EQ(bytes.size() % 4, 0u);
        TextureInfo info;
        // The return value is the number of bytes consumed, with 0 for a refusal. The checks below
        // read info, so a mismatch has to end the test here.
        ASSERT_EQ(eDecodeTextureInfo(bytes.data(), bytes.size(), &info), c.stored) << c.name;
        EXPECT_STREQ(info.name, c.kept.c_str());
        // The hash covers the kept name: a 40-character name is found by the hash of its first 34
        // characters, not by that of the full string.
        EXPECT_EQ(info.nameHash, bStringHash(c.kept.c_str()));
        EXPECT_EQ(info.imageOffset, 256u);
        EXPECT_EQ(info.width, 8);
        // The shifts are base-2 logarithms of the dimensions: 8 = 1 << 3 and 2 = 1 << 1.
        EXPECT_EQ(info.widthShift, 3);
        EXPECT_EQ(info.heightShift, 1);
        // One byte short is refused.
        EXPECT_EQ(eDecodeTextureInfo(bytes.data(), bytes.size() - 1, &info), 0u);
        TextureInfo made;
        // An info made in code must cut and pad its name just as a stored record does. nameLength
        // is therefore the padded L rather than the string length: 3 for "A".
        TextureInfo::Init(&made, c.name.c_str(), nullptr, 4, 4, 32, nullptr, 7, 1, 2);
        EXPECT_STREQ(made.name, c.kept.c_str());
        EXPECT_EQ(size_t(89 + made.nameLength), c.stored);
    }
}

// The size follows from width * height and the format. For 4 x 4, format 16 gives 32 bytes (two
// per pixel) and 24 gives 48; format 34 takes half a byte per pixel, so 8 x 8 gives 32. The
// formats listed with 0 yield an empty size instead of an error.
TEST(TextureInfo, InitImageSizeByFormat)
{
    struct Case {
        int format, w, h;
        uint32_t size;
    } const cases[] = {
        {8, 4, 4, 16},   {128, 4, 4, 16}, {129, 2, 8, 16}, {16, 4, 4, 32}, {19, 4, 4, 32}, {24, 4, 4, 48},
        {32, 4, 4, 64},  {34, 8, 8, 32},  {36, 8, 8, 64},  {38, 4, 4, 16}, {35, 4, 4, 0},  {37, 4, 4, 0},
        {39, 4, 4, 0},   {40, 4, 4, 0},   {99, 4, 4, 0},
    };
    for (const Case& c : cases) {
        TextureInfo info;
        TextureInfo::Init(&info, "MADE", nullptr, c.w, c.h, c.format, nullptr, 0x1234, 5, 6);
        EXPECT_EQ(info.imageSize, c.size) << c.format;
        EXPECT_EQ(info.computedSize, c.size) << c.format;
        EXPECT_EQ(info.madeInCode, 1);
        EXPECT_EQ(info.word72, 256);
        EXPECT_EQ(info.creator16, 0x1234);
        EXPECT_EQ(info.creator8b, 6);
        EXPECT_EQ(info.pack, nullptr);
    }
}

TEST(eTexturePack, BundleLookupsSkipUnloadedAndFallBackToDefault)
{
    texpacktest::Scope scope;
    // Loaded first because the fallback lookups below need a default texture to return; without
    // one they stop the program.
    scope.LoadDefault();
    // The second argument is the image size in bytes and the third the byte that fills it. Size 0
    // gives a texture that is listed in the pack but has no image.
    nrtools::TexturePackTexture noImage = Texture("NOIMAGE", 0);
    nrtools::TexturePackTexture withSecond = Texture("SECOND", 64, 3);
    withSecond.second.assign(32, 9);
    nrtools::TexturePackTexture secondMissing = Texture("SECONDMISSING", 64, 4);
    secondMissing.secondOutsidePack = true;
    scope.Load("WORLD", {Texture("ROAD", 64, 7), noImage, withSecond, secondMissing}, 0x77);

    TextureInfo* road = TexPackTestLoaded("ROAD");
    ASSERT_NE(road, nullptr);
    ASSERT_NE(road->pixels, nullptr);
    EXPECT_EQ(road->pixels[0], 7);
    EXPECT_EQ(road->pixels[63], 7);
    // The image must start on a 128-byte boundary in memory, not just at an aligned offset within
    // the pack.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(road->pixels) % 128, 0u);
    EXPECT_EQ(road->touched, 1);
    EXPECT_STREQ(road->pack->name, "WORLD");
    TextureInfo* second = TexPackTestLoaded("SECOND");
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->secondBlock, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(second->secondBlock)[0], 9);

    // Without image, or without its expected second block: not loaded, though present.
    for (const char* name : {"NOIMAGE", "SECONDMISSING"}) {
        EXPECT_EQ(TexPackTestLoaded(name), nullptr) << name;
        TextureInfo* any = eGetTextureInfo(bStringHash(name), false, true);
        // The info is still in the pack, and only the last flag makes it visible. Callers that
        // pass true must check IsUsable() before touching the data.
        ASSERT_NE(any, nullptr) << name;
        EXPECT_FALSE(any->IsUsable());
        EXPECT_EQ(eGetTextureInfo(bStringHash(name), true, false), eGetDefaultTexture()) << name;
    }
    EXPECT_EQ(TexPackTestLoaded("ABSENT"), nullptr);
    // Hash 0 means no texture, so it finds nothing even when unloaded infos are accepted.
    EXPECT_EQ(eGetTextureInfo(0, false, true), nullptr);
    EXPECT_STREQ(eGetTextureInfo(bStringHash("ABSENT"), true, false)->name, "DEFAULTALPHA");
    // The usable ones got their platform textures.
    EXPECT_NE(road->node->texture, nullptr);
    // NOIMAGE is the one texture without a platform texture, having no image to make it from.
    EXPECT_EQ(texpacktest::Platform::created, 4); // DEFAULTALPHA, ROAD, SECOND, SECONDMISSING (image only)
}

TEST(eTexturePack, LookupMovesThePackToTheFrontAndUnloadForgetsIt)
{
    texpacktest::Scope scope;
    const size_t a = scope.Load("PACKA", {Texture("AONE")}, 1);
    scope.Load("PACKB", {Texture("BONE")}, 2);
    // A newly loaded pack goes to the front of the list.
    ASSERT_STREQ(eTexturePackList()->name, "PACKB");
    // This lookup is what reorders the list: the pack that held the hit moves to the front, so
    // PACKA overtakes PACKB.
    ASSERT_NE(TexPackTestLoaded("AONE"), nullptr);
    EXPECT_STREQ(eTexturePackList()->name, "PACKA");
    EXPECT_EQ(eTexturePresenceTotal(), 2);
    EXPECT_EQ(eTexturePacksInUse(), 2);
    // The packs live in their slot pool, which takes the slot back on unload.
    SlotPool* pool = eCreateTexturePackPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->totalSlots, kTexturePackSlots);
    EXPECT_EQ(pool->inUse, 2);
    EXPECT_TRUE(pool->BlockContains(eTexturePackList()));
    scope.Unload(a);
    EXPECT_EQ(pool->inUse, 1);
    EXPECT_EQ(TexPackTestLoaded("AONE"), nullptr);
    // The lookup that accepts unloaded infos finds nothing either, so the info is gone and not
    // merely unusable.
    EXPECT_EQ(eGetTextureInfo(bStringHash("AONE"), false, true), nullptr);
    EXPECT_EQ(eTexturePresenceTotal(), 1);
    EXPECT_EQ(eTexturePacksInUse(), 1);
    EXPECT_EQ(texpacktest::Platform::released, 1);
}

TEST(eTexturePack, DefaultLookupWithoutDefaultStopsWithAMessage)
{
    // The death test runs its block in a child process, so the Scope is made inside it and the
    // parent's global state stays untouched. LoadDefault is left out on purpose, and the message
    // must name the texture that was needed.
    EXPECT_DEATH(
        {
            texpacktest::Scope scope;
            scope.Load("WORLD", {Texture("ROAD")}, 1);
            eGetTextureInfo(bStringHash("MISSING"), true, false);
        },
        "DEFAULTALPHA");
}

TEST(eTexturePack, DamagedHeadersAreRefused)
{
    texpacktest::Scope scope;
    nrtools::TexturePackDesc mismatch;
    mismatch.packName = "MISMATCH";
    mismatch.textures = {Texture("M1"), Texture("M2")};
    // Makes the platform record count disagree with the two textures, so the header contradicts
    // itself.
    mismatch.platformRecordDelta = -1;
    scope.Load(mismatch);
    EXPECT_EQ(eTexturePacksInUse(), 0);
    // Nothing of a refused pack may stay behind, not even an info marked as unloaded.
    EXPECT_EQ(eGetTextureInfo(bStringHash("M1"), false, true), nullptr);

    // A header whose children run past it, and an unsorted index.
    nrtools::TexturePackDesc good;
    good.packName = "GOOD";
    good.textures = {Texture("G1"), Texture("G2")};
    // The layout step has to come before the writer, which stores the offsets it assigns.
    nrtools::LayOutTexturePack(good);
    std::vector<uint8_t> header = nrtools::WriteTexturePackHeaderChunk(good);
    // The loader takes the chunk's contents, so the 8-byte chunk header is skipped. Dropping the
    // last 3 bytes leaves the final child chunk longer than the space it has.
    std::vector<uint8_t> cut(header.begin() + 8, header.end() - 3);
    EXPECT_EQ(eLoadTexturePackHeader(cut.data(), cut.size()), nullptr);
    std::vector<uint8_t> unsorted(header.begin() + 8, header.end());
    // The index chunk follows the 124-byte record chunk: swap its two hashes.
    const size_t index = 8 + 124 + 8;
    // Index entries are 8 bytes apart and begin with the hash. Only the hashes at 140 and 148
    // trade places, which breaks the ascending order.
    std::swap_ranges(unsorted.begin() + long(index), unsorted.begin() + long(index) + 4,
                     unsorted.begin() + long(index) + 8);
    EXPECT_EQ(eLoadTexturePackHeader(unsorted.data(), unsorted.size()), nullptr);
    EXPECT_EQ(eTexturePacksInUse(), 0);
    EXPECT_EQ(eTexturePresenceTotal(), 0);
}

// 300 packs share one texture name. A count kept in a byte would show 300 - 256 = 44 here and
// would reach zero while packs were still loaded.
TEST(eTexturePack, PresenceCountersDoNotWrapPastAByte)
{
    texpacktest::Scope scope;
    std::vector<size_t> packs;
    for (int i = 0; i < 300; ++i)
        packs.push_back(scope.Load("P" + std::to_string(i), {Texture("SHARED")}, uint32_t(100 + i)));
    EXPECT_EQ(eTexturePresenceCount(bStringHash("SHARED")), 300);
    // Unloading in load order leaves only the last pack, P299, to supply the texture.
    for (int i = 0; i < 299; ++i)
        scope.Unload(packs[size_t(i)]);
    EXPECT_EQ(eTexturePresenceCount(bStringHash("SHARED")), 1);
    TextureInfo* left = TexPackTestLoaded("SHARED");
    ASSERT_NE(left, nullptr);
    EXPECT_STREQ(left->pack->name, "P299");
}

TEST(eTextureRef, FollowsTheTextureBetweenPacks)
{
    texpacktest::Scope scope;
    eTextureRef ref;
    eTextureRef::Attach(&ref, bStringHash("SKY"), nullptr);
    EXPECT_EQ(ref.info, nullptr);
    EXPECT_EQ(ref.list, &eUnresolvedTextureRefs());

    // Loading a pack binds the references waiting for its hashes and moves them from the
    // unresolved list to the pack's own list.
    const size_t first = scope.Load("FIRST", {Texture("SKY", 64, 1)}, 1);
    ASSERT_NE(ref.GetInfo(), nullptr);
    EXPECT_STREQ(ref.GetInfo()->pack->name, "FIRST");
    EXPECT_EQ(ref.list, &ref.GetInfo()->pack->refs);
    scope.Load("SECOND", {Texture("SKY", 64, 2)}, 2);
    EXPECT_STREQ(ref.GetInfo()->pack->name, "FIRST"); // bound refs stay where they are

    // The reference looks for its hash in the remaining packs when its own goes. Fill byte 2
    // proves that it now reads SECOND's image.
    scope.Unload(first);
    ASSERT_NE(ref.GetInfo(), nullptr);
    EXPECT_STREQ(ref.GetInfo()->pack->name, "SECOND");
    EXPECT_EQ(ref.GetInfo()->pixels[0], 2);

    // The same hash again changes nothing; detaching leaves every list.
    TextureInfo* before = ref.GetInfo();
    eTextureRef::Attach(&ref, bStringHash("SKY"), nullptr);
    EXPECT_EQ(ref.GetInfo(), before);
    eTextureRef::Detach(&ref);
    EXPECT_EQ(ref.list, nullptr);
    EXPECT_EQ(ref.hash, 0u);

    // A code-made info goes to the pack-less list.
    TextureInfo made;
    TextureInfo::Init(&made, "MADE", nullptr, 4, 4, 32, nullptr, 0, 0, 0);
    eTextureRef::Attach(&ref, made.nameHash, &made);
    EXPECT_EQ(ref.list, &ePacklessTextureRefs());
    // Attaching hash 0 without an info has the effect of a detach.
    eTextureRef::Attach(&ref, 0, nullptr);
    EXPECT_EQ(ref.list, nullptr);
}

TEST(eTextureRef, ReferencesLeftInADestroyedPackWaitUnresolved)
{
    texpacktest::Scope scope;
    const size_t pack = scope.Load("ONLY", {Texture("LONE")}, 1);
    eTextureRef ref;
    eTextureRef::Attach(&ref, bStringHash("LONE"), nullptr);
    ASSERT_NE(ref.info, nullptr);
    // No other pack has LONE, so the reference keeps its hash and returns to the unresolved list.
    // The hash is what lets the next load bind it again.
    scope.Unload(pack);
    EXPECT_EQ(ref.info, nullptr);
    EXPECT_EQ(ref.list, &eUnresolvedTextureRefs());
    EXPECT_EQ(ref.hash, bStringHash("LONE"));
    scope.Load("AGAIN", {Texture("LONE")}, 2);
    // Reads the field directly, which shows that the load did the binding and not a later
    // GetInfo() call.
    EXPECT_NE(ref.info, nullptr);
}

TEST(eTexturePack, AnimationRotatesFramesAndWaitsForMissingFrames)
{
    texpacktest::Scope scope;
    // Static so that the capture-free lambda can read it and the clock never refers to a dead
    // local.
    static uint32_t ticks = 0;
    eTextureAnimationClock clock;
    clock.realTicks = [] { return ticks; };
    // The game clock stands still, so an animation that wrongly used it would stay on frame 0.
    clock.gameTicks = [] { return uint32_t(0); };
    eSetTextureAnimationClock(clock);
    nrtools::TexturePackDesc d;
    d.packName = "ANIM";
    d.packKey = 5;
    d.textures = {Texture("F0"), Texture("F1"), Texture("F2")};
    nrtools::TextureAnimationDesc spin;
    spin.framesPerSecond = 1;
    spin.realTimeClock = 1;
    spin.frameHashes = {bStringHash("F0"), bStringHash("F1"), bStringHash("F2")};
    nrtools::TextureAnimationDesc broken = spin;
    broken.frameHashes.push_back(bStringHash("NOTHERE"));
    d.animations = {spin, broken};
    const size_t pack = scope.Load(d);
    TexturePack* p = eTexturePackList();
    ASSERT_EQ(p->animations.size(), 2u);
    EXPECT_EQ(p->animations[0]->active, 1);
    EXPECT_EQ(p->animations[1]->active, 0); // a missing frame: never starts
    TextureInfo* f[3] = {TexPackTestLoaded("F0"), TexPackTestLoaded("F1"), TexPackTestLoaded("F2")};
    // Remember the textures before the first rotation, since animating swaps the pointers held in
    // the nodes.
    host::d3d9::IDirect3DTexture9* own[3] = {f[0]->node->texture, f[1]->node->texture, f[2]->node->texture};
    // The clock runs at 60 ticks a second. At one frame per second the frame is ticks / 60 modulo
    // 3, and node i shows texture (i + frame) modulo 3. So 150 ticks give frame 2, and 180 wrap to
    // frame 0.
    ticks = 60; // one second: frame 1
    eAnimateTextures();
    EXPECT_EQ(f[0]->node->texture, own[1]);
    EXPECT_EQ(f[1]->node->texture, own[2]);
    EXPECT_EQ(f[2]->node->texture, own[0]);
    ticks = 150; // frame 2
    eAnimateTextures();
    EXPECT_EQ(f[0]->node->texture, own[2]);
    ticks = 180; // frame 0 again
    eAnimateTextures();
    EXPECT_EQ(f[0]->node->texture, own[0]);
    // Leaves the frames rotated before the unload, so that giving the textures back has something
    // to undo.
    ticks = 60;
    eAnimateTextures();
    scope.Unload(pack); // unlinking gives each frame its own texture back before release
    EXPECT_EQ(texpacktest::Platform::released, 3);
}

TEST(eTexturePack, ExtraChunkBecomesTheSecondBlockOfALoadedTexture)
{
    texpacktest::Scope scope;
    nrtools::TexturePackTexture t = Texture("EXTRA");
    t.second.assign(16, 1);
    scope.Load("X", {t}, 1);
    // The chunk names its texture by hash, so the pack holding EXTRA has to be loaded first.
    texpacktest::AlignedBytes extra(nrtools::WriteTextureExtraChunk(bStringHash("EXTRA"), 128));
    EXPECT_EQ(eTextureExtraChunkLoader(extra.Chunk()), 1);
    TextureInfo* info = TexPackTestLoaded("EXTRA");
    ASSERT_NE(info, nullptr);
    uint32_t word = 0;
    // The new block begins with the texture's hash. The block from the pack was filled with ones
    // and would read 0x01010101.
    std::memcpy(&word, info->secondBlock, 4);
    EXPECT_EQ(word, bStringHash("EXTRA"));
    EXPECT_EQ(eTextureExtraChunkUnloader(extra.Chunk()), 1);
}

TEST(eTexturePack, ResidentDataChunkLoadedAfterItsHeaderAttaches)
{
    texpacktest::Scope scope;
    nrtools::TexturePackDesc d;
    d.packName = "SPLIT";
    d.packKey = 0xABC;
    d.textures = {Texture("S1", 64, 5), Texture("S2", 200, 6)};
    // One layout serves both chunks: the offsets in the header must match where the data chunk
    // puts the images.
    nrtools::LayOutTexturePack(d);
    // The header alone in a bundle, then the data chunk on its own.
    std::vector<uint8_t> headerBundle(8, 0);
    const uint32_t bundleId = 0xb3300000u;
    std::memcpy(headerBundle.data(), &bundleId, 4);
    const std::vector<uint8_t> header = nrtools::WriteTexturePackHeaderChunk(d);
    headerBundle.insert(headerBundle.end(), header.begin(), header.end());
    // The stored size counts the contents only, without the 8 bytes of id and size in front.
    const uint32_t size = uint32_t(headerBundle.size() - 8);
    std::memcpy(headerBundle.data() + 4, &size, 4);
    texpacktest::AlignedBytes h(headerBundle);
    texpacktest::AlignedBytes data(nrtools::WriteTexturePackDataChunk(d, 0));
    ASSERT_EQ(eTexturePackChunkLoader(h.Chunk()), 1);
    // The header alone registers the textures but supplies no image, so the strict lookup fails.
    EXPECT_EQ(TexPackTestLoaded("S2"), nullptr);
    eTextureRef ref;
    // Attached between the two loads, to show that the arrival of the data binds waiting
    // references too.
    eTextureRef::Attach(&ref, bStringHash("S2"), nullptr);
    ASSERT_EQ(eTexturePackChunkLoader(data.Chunk()), 1);
    TextureInfo* s2 = TexPackTestLoaded("S2");
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s2->pixels[199], 6);
    EXPECT_EQ(ref.GetInfo(), s2);
    // The resident data must reach at least to the end of S2's 200-byte image.
    EXPECT_GE(eTexturePackList()->residentDataSize, int64_t(d.textures[1].record.imageOffset + 200));
    // The data chunk going away takes the image pointers with it.
    EXPECT_EQ(eTexturePackChunkUnloader(data.Chunk()), 1);
    EXPECT_EQ(TexPackTestLoaded("S2"), nullptr);
    EXPECT_EQ(ref.info, nullptr);
    EXPECT_EQ(eTexturePackChunkUnloader(h.Chunk()), 1);
    EXPECT_EQ(eTexturePacksInUse(), 0);
}

TEST(eTexturePack, RefreshRunsOnlyAfterAChange)
{
    texpacktest::Scope scope;
    static int refreshes = 0;
    // The counter is static and would keep its value if the test were repeated in one process.
    refreshes = 0;
    eSetAssetRefreshHook([] { ++refreshes; });
    eRefreshAfterAssetChange();
    EXPECT_EQ(refreshes, 0);
    scope.Load("CHANGE", {Texture("NEWONE")}, 3);
    EXPECT_TRUE(eTexturesChanged());
    // Runs the hook once and clears the changed flag, which is why the next call does nothing.
    eRefreshAfterAssetChange();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(eTexturesChanged());
    eRefreshAfterAssetChange();
    EXPECT_EQ(refreshes, 1);
    // The hook is global, so it is taken out before later tests load packs.
    eSetAssetRefreshHook(nullptr);
}
