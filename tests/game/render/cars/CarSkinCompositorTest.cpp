#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/online/public/IOnline.h"
#include "game/render/cars/CarSkinCompositor.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/SkinTextures.h"
#include "game/render/device/eTextures.h"

#include "formats/VinylWriter.h"
#include "tests/game/render/cars/data/CarDataTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

// Code-made textures the compositor finds through the named-texture lookup.
struct SkinTextureSet {
    struct Texture {
        eTextureInfo info;
        std::vector<uint8_t> memory;
        std::vector<uint32_t> palette;
    };
    std::map<uint32_t, std::unique_ptr<Texture>> textures;
    static SkinTextureSet*& Current()
    {
        static SkinTextureSet* set = nullptr;
        return set;
    }
    static eTextureInfo* Lookup(uint32_t hash)
    {
        auto it = Current()->textures.find(hash);
        return it != Current()->textures.end() ? &it->second->info : nullptr;
    }
    SkinTextureSet()
    {
        Current() = this;
        eSetTextureLookup(&Lookup);
    }
    ~SkinTextureSet()
    {
        eSetTextureLookup(nullptr);
        Current() = nullptr;
    }
    eTextureInfo* Add(uint32_t key, int w, int h, uint8_t format)
    {
        auto t = std::make_unique<Texture>();
        t->info.nameHash = key;
        t->info.width = int16_t(w);
        t->info.height = int16_t(h);
        t->info.formatCode = format;
        const size_t bytes = format == kSkinFormat8 ? size_t(w * h) : format == kSkinFormatDxt1 ? size_t(w * h / 2) : size_t(w * h * 4);
        t->memory.assign(bytes, 0);
        t->info.pixels = t->memory.data();
        t->info.pixelBytes = bytes;
        if (format == kSkinFormat8) {
            t->palette.assign(256, 0);
            t->info.palette = t->palette.data();
        }
        eTextureInfo* info = &t->info;
        textures[key] = std::move(t);
        return info;
    }
    // The working image and the rasteriser's scratch textures for a canvas of w x h.
    void AddWorkTextures(int w, int h)
    {
        Add(CarSkinCompositor::kWorkingImage, w, h, kSkinFormat32);
        const int maskBytes = int(VinylSystem::Rasterizer::MaskWords(w, h) * 4);
        for (uint32_t k : {VinylSystem::kFillMaskTexture, VinylSystem::kOutlineMaskTexture, VinylSystem::kStrokeMaskTexture})
            Add(k, maskBytes / 4 / 4, 4, kSkinFormat32);
        Add(VinylSystem::kFloatMapTexture, w, h, kSkinFormat32);
    }
};

class CompositorOnline final : public IOnline {
public:
    bool IsGameActive() override { return true; }
};

uint32_t SkinKey(const char* name) { return bStringHash(name); }

class CarSkinCompositorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CarSkinCompositor::Get().Reset();
        GameFlowState::SetPhase(GameFlowState::kInGame);
    }
    void TearDown() override
    {
        CarSkinCompositor::Get().Reset();
        if (!vinylChunk.empty())
            VinylSystem::UnloadVinylPack(bChunk::At(vinylChunk.data()));
        GameFlowState::SetPhase(0);
    }
    // A ride with one vinyl layer of the pack keyed 0xFFFFFFFF (a part without naming attributes).
    void MakeRide(RideInfo& ride, uint32_t target, std::vector<nrtools::VinylShapeDesc> shapes = {})
    {
        ride.VinylLayers[0].Part.valid = 1;
        ride.VinylLayers[0].Colours.fill(255);
        VinylSystem::PackedTransform::Pack(VinylSystem::Transform::Identity()).ToBytes(ride.VinylLayers[0].Placement.data());
        ride.VinylLayerCount = 1;
        ride.SkinTextureKey = target;
        nrtools::VinylPackDesc desc;
        desc.key = 0xFFFFFFFFu;
        if (shapes.empty()) {
            nrtools::VinylShapeDesc s;
            nrtools::AddVinylRectanglePath(s, 0.25f, 0.25f, 0.75f, 0.75f);
            s.fill = 0xFF0000FFu;
            s.outline = nrtools::VinylOutlineDesc{0xFFFFFFFFu, 0.02f, 2};
            shapes.push_back(s);
        }
        desc.shapes = std::move(shapes);
        vinylChunk = nrtools::VinylPackChunk(desc);
        ASSERT_TRUE(VinylSystem::LoadVinylPack(bChunk::At(vinylChunk.data())));
    }
    int RunToEnd()
    {
        int result = CarSkinCompositor::kWorking;
        for (int guard = 0; guard < 1000 && result == CarSkinCompositor::kWorking; ++guard)
            result = CarSkinCompositor::Get().RunSliced();
        return result;
    }
    std::vector<uint8_t> vinylChunk;
};

TEST_F(CarSkinCompositorTest, TheSkinTableTakesFreeEntriesOfAKindUntilNoneIsLeft)
{
    DummySkinTable t;
    t.Build();
    EXPECT_EQ(t.count, 40);
    for (int i = 0; i + 1 < t.count; ++i)
        EXPECT_LT(t.entries[i].key, t.entries[i + 1].key);
    const uint32_t a = t.TakeFree(1), b = t.TakeFree(1);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(t.TakeFree(1), 0u);
    EXPECT_TRUE(a == SkinKey("DUMMY_SKIN_FE1") || a == SkinKey("DUMMY_SKIN_FE2"));
    ASSERT_NE(t.Find(SkinKey("DUMMY_SKIN_LITE30")), nullptr);
    EXPECT_EQ(t.Find(SkinKey("DUMMY_SKIN_LITE30"))->kind, 2u);
    EXPECT_EQ(t.Find(SkinKey("DUMMY_SKIN9")), nullptr);
    t.Find(a)->owner = 77;
    EXPECT_EQ(t.FindOwned(1, 77), a);
    EXPECT_EQ(t.FindOwned(0, 77), 0u);
    t.Release(b);
    EXPECT_EQ(t.TakeFree(1), b);
}

TEST_F(CarSkinCompositorTest, TransitionsFollowTheFlags)
{
    CarSkinCompositor& c = CarSkinCompositor::Get();
    struct Case {
        int state, counter, L1, L2;
        bool redo, reuse, paletteRedo, palettised, busy, done;
        int next, nextCounter;
    } cases[] = {
        {3, 0, 0, 3, true, false, false, false, false, true, 10, 0}, // L1 = 0: straight to 10
        {3, 0, 0, 3, true, false, true, false, false, true, 7, 0},   // ... or 7
        {3, 0, 2, 3, true, false, false, false, false, true, 4, 0},
        {1, 5, 2, 3, true, false, false, false, false, true, 3, 0},
        {1, 5, 2, 3, false, true, false, false, false, true, 10, 2},
        {1, 5, 2, 3, false, true, false, true, false, true, 11, 2},
        {1, 5, 2, 3, false, false, false, false, false, true, 2, 0},
        {5, 0, 0, 3, false, false, false, false, true, true, 8, 0},
        {5, 0, 0, 3, false, false, false, false, false, false, 9, 0},
        {8, 0, 0, 3, false, false, false, false, true, false, 8, 0},
        {8, 0, 0, 3, false, false, false, false, true, true, 9, 0},
        {9, 1, 2, 3, true, false, false, false, false, true, 10, 2},
        {9, 0, 2, 3, true, false, false, false, false, true, 4, 1},
        {9, 2, 0, 3, false, false, false, false, false, true, 12, 3},
        {9, 2, 0, 3, false, false, false, true, false, true, 13, 3},
        {9, 0, 1, 3, false, false, false, true, false, true, 6, 1},
        {9, 0, 1, 3, false, false, false, false, false, true, 5, 1},
        {9, 4, 0, 3, false, false, false, false, false, true, 9, 5}, // above L2: stays
        {7, 0, 0, 3, false, false, false, false, false, true, 11, 0},
        {11, 0, 0, 3, false, false, false, false, false, true, 6, 0},
        {2, 0, 0, 3, false, false, false, false, false, true, 5, 0},
        {13, 0, 0, 3, false, false, false, false, false, true, 0, 0},
    };
    for (const Case& k : cases) {
        c.state = k.state;
        c.pieceIndex = k.counter;
        c.primaryCount = k.L1;
        c.pieceCount = k.L2;
        c.redoPrimary = k.redo;
        c.reusePrimary = k.reuse;
        c.paletteRedo = k.paletteRedo;
        c.palettised = k.palettised;
        c.rasterBusy = k.busy;
        c.rasterDone = k.done;
        c.Advance();
        EXPECT_EQ(c.state, k.next) << "from " << k.state;
        EXPECT_EQ(c.pieceIndex, k.nextCounter) << "from " << k.state;
    }
    c.Abort();
}

TEST_F(CarSkinCompositorTest, TextureUtilities)
{
    SkinTextureSet set;
    eTextureInfo* dxt = set.Add(1, 8, 8, kSkinFormatDxt1);
    ASSERT_TRUE(FillTexture(dxt, 0xFFFF0000u)); // pure red: r5 = 31
    for (int block = 0; block < 4; ++block) {
        const uint8_t* b = dxt->pixels + 8 * block;
        EXPECT_EQ(b[0] | b[1] << 8, 0xF800);
        EXPECT_EQ(b[2] | b[3] << 8, 0xF800);
        EXPECT_EQ(b[4] | b[5] | b[6] | b[7], 0);
    }
    eTextureInfo* argb = set.Add(2, 4, 4, kSkinFormat32);
    FillTexture(argb, 0x80402010u);
    EXPECT_EQ(argb->pixels[0], 0x10);
    EXPECT_EQ(argb->pixels[3], 0x80);
    eTextureInfo* copy = set.Add(3, 4, 4, kSkinFormat32);
    EXPECT_TRUE(CopyTexturePixels(copy, argb));
    EXPECT_EQ(std::vector<uint8_t>(copy->pixels, copy->pixels + 64), std::vector<uint8_t>(argb->pixels, argb->pixels + 64));
    EXPECT_FALSE(CopyTexturePixels(dxt, argb));
    EXPECT_FALSE(CopyTexturePixels(set.Add(4, 8, 4, kSkinFormat32), argb));
    // Weights at or below 1/255 are ignored.
    const uint8_t colours[8] = {100, 100, 100, 100, 200, 200, 200, 200};
    const float ignored[2] = {0.003921569f, 1.0f};
    EXPECT_EQ(MixWeightedColours(colours, ignored, 2, false), 0xC8C8C8C8u);
    const float halves[2] = {0.5f, 0.5f};
    EXPECT_EQ(MixWeightedColours(colours, halves, 2, false), 0x96969696u);
    EXPECT_EQ(MixWeightedColours(colours, halves, 2, true), 0x64969696u);
}

// The colour transform moves hue, saturation and value each half way round (worked by hand from
// the HSV rules): white, black and pure red all land on (0.25, 0.5, 0.5); orange (1, 128/255, 0)
// on (0.25, 0.3745, 0.5); mid grey's value passes 1 and wraps to almost 0. Alpha is kept.
TEST(CarSkinColourTransform, TransformColourTurnsTheColourHalfWayRoundInHueSaturationAndValue)
{
    const struct {
        uint32_t in, out;
    } cases[] = {
        {0xFFFFFFFFu, 0xFF3F7F7Fu}, {0x80000000u, 0x803F7F7Fu}, {0x00FF0000u, 0x003F7F7Fu},
        {0xFFFF8000u, 0xFF3F5F7Fu}, {0x40808080u, 0x40000000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransformColour(c.in), c.out) << std::hex << c.in;
}

TEST_F(CarSkinCompositorTest, ARideIsCompositedIntoItsSkinOnceAndThenCached)
{
    SkinTextureSet set;
    set.AddWorkTextures(32, 32);
    const uint32_t target = SkinKey("DUMMY_SKIN1");
    eTextureInfo* skin = set.Add(target, 32, 32, kSkinFormat32);
    RideInfo ride;
    MakeRide(ride, target);
    CarSkinCompositor& c = CarSkinCompositor::Get();
    ASSERT_TRUE(c.Begin(&ride));
    EXPECT_EQ(c.state, 1);
    EXPECT_EQ(RunToEnd(), CarSkinCompositor::kDone);
    // The square's inside is the vinyl's fill (blue, B first); its corner stays the clear colour.
    EXPECT_EQ(skin->pixels[(16 + 16 * 32) * 4 + 0], 0xFF);
    EXPECT_EQ(skin->pixels[(16 + 16 * 32) * 4 + 3], 0xFF);
    EXPECT_EQ(skin->pixels[0], 0);
    EXPECT_TRUE(c.IsCached(ride.GetSkinKey(), target));
    // Already in the table under the ride's signature: not started again.
    EXPECT_FALSE(c.Begin(&ride));
    EXPECT_EQ(c.state, 0);
    // Forgetting the key makes it composable again.
    c.ForgetKeys(&target, 1);
    EXPECT_TRUE(c.Begin(&ride));
    c.Abort();
}

TEST_F(CarSkinCompositorTest, BlockCompressedSkinsAreEncoded)
{
    SkinTextureSet set;
    set.AddWorkTextures(32, 32);
    const uint32_t target = SkinKey("DUMMY_SKIN2");
    eTextureInfo* skin = set.Add(target, 32, 32, kSkinFormatDxt1);
    RideInfo ride;
    MakeRide(ride, target);
    ASSERT_TRUE(CarSkinCompositor::Get().Begin(&ride));
    EXPECT_EQ(RunToEnd(), CarSkinCompositor::kDone);
    // The centre block (4, 4) is solid blue: both endpoints pure blue in RGB565.
    const uint8_t* centre = skin->pixels + 8 * (4 + 4 * 8);
    const int c0 = centre[0] | centre[1] << 8, c1 = centre[2] | centre[3] << 8;
    EXPECT_TRUE(c0 == 0x001F || c1 == 0x001F) << c0 << " " << c1;
    EXPECT_TRUE(CarSkinCompositor::Get().IsCached(ride.GetSkinKey(), target));
}

TEST_F(CarSkinCompositorTest, InAnOnlineRaceNoSkinIsComposed)
{
    SkinTextureSet set;
    set.AddWorkTextures(16, 16);
    const uint32_t target = SkinKey("DUMMY_SKIN3");
    eTextureInfo* skin = set.Add(target, 16, 16, kSkinFormat32);
    RideInfo ride;
    MakeRide(ride, target);
    CompositorOnline online;
    IOnline* previous = Seam<IOnline>::Install(&online);
    EXPECT_FALSE(CarSkinCompositor::Get().Begin(&ride));
    // In the front end it still composes.
    GameFlowState::SetPhase(GameFlowState::kFrontEnd);
    EXPECT_TRUE(CarSkinCompositor::Get().Begin(&ride));
    CarSkinCompositor::Get().Abort();
    Seam<IOnline>::Install(previous);
    for (size_t i = 0; i < 16 * 16 * 4; ++i)
        ASSERT_EQ(skin->pixels[i], 0);
}

TEST_F(CarSkinCompositorTest, NothingToComposeOrAMissingTexture)
{
    SkinTextureSet set;
    RideInfo plain;
    EXPECT_TRUE(CarSkinCompositor::Get().Begin(&plain)); // no vinyl: nothing to do
    EXPECT_EQ(CarSkinCompositor::Get().state, 0);
    RideInfo ride;
    MakeRide(ride, SkinKey("DUMMY_SKIN4"));
    EXPECT_FALSE(CarSkinCompositor::Get().Begin(&ride)); // no target texture
    set.Add(SkinKey("DUMMY_SKIN4"), 16, 16, kSkinFormat32);
    EXPECT_FALSE(CarSkinCompositor::Get().Begin(&ride)); // no working image
    set.Add(CarSkinCompositor::kWorkingImage, 16, 16, kSkinFormat32);
    // Without scratch textures the piece cannot be set up: the composition finishes without it.
    ASSERT_TRUE(CarSkinCompositor::Get().Begin(&ride));
    EXPECT_EQ(RunToEnd(), CarSkinCompositor::kDone);
}

} // namespace

namespace {

TEST_F(CarSkinCompositorTest, PalettedSkinsAreQuantisedIntoTheirPalette)
{
    SkinTextureSet set;
    set.AddWorkTextures(32, 32);
    // The quantiser borrows the upper half of the float-map texture: at least 196608 bytes there.
    set.textures.erase(VinylSystem::kFloatMapTexture);
    set.Add(VinylSystem::kFloatMapTexture, 512, 192, kSkinFormat32);
    const uint32_t target = SkinKey("DUMMY_SKIN5");
    eTextureInfo* skin = set.Add(target, 32, 32, kSkinFormat8);
    RideInfo ride;
    MakeRide(ride, target);
    ASSERT_TRUE(CarSkinCompositor::Get().Begin(&ride));
    EXPECT_EQ(RunToEnd(), CarSkinCompositor::kDone);
    // Two colours: the clear colour (index of bin 0 first) and the blue fill, written R, G, B, A.
    const uint8_t centre = skin->pixels[16 + 16 * 32];
    const uint8_t corner = skin->pixels[0];
    EXPECT_NE(centre, corner);
    EXPECT_EQ(skin->palette[corner], 0u);
    EXPECT_EQ(skin->palette[centre] & 0x00FFFFFFu, 0x00FF0000u); // blue in the third byte
    EXPECT_EQ(skin->palette[centre] >> 24, 0xFFu);
    // Too small a scratch texture: the finish fails and the composition ends.
    set.textures.erase(VinylSystem::kFloatMapTexture);
    set.Add(VinylSystem::kFloatMapTexture, 32, 32, kSkinFormat32);
    CarSkinCompositor::Get().ForgetKeys(&target, 1);
    ASSERT_TRUE(CarSkinCompositor::Get().Begin(&ride));
    EXPECT_EQ(RunToEnd(), CarSkinCompositor::kIdle);
    EXPECT_FALSE(CarSkinCompositor::Get().IsCached(ride.GetSkinKey(), target));
}

// A layer being edited in a paletted skin is drawn once more per highlight colour into palette
// entries of their own at the palette's end, in the opposite of the layer's paint: a black layer
// shows in the opposite of black, (0.25, 0.5, 0.5). A primary layer gets two highlight colours.
TEST_F(CarSkinCompositorTest, AnEditedLayerShowsInTheOppositeOfItsPaint)
{
    SkinTextureSet set;
    set.AddWorkTextures(32, 32);
    set.textures.erase(VinylSystem::kFloatMapTexture);
    set.Add(VinylSystem::kFloatMapTexture, 512, 192, kSkinFormat32);
    set.Add(CarSkinCompositor::kPrimaryCache, 32, 32, kSkinFormat32);
    set.Add(CarSkinCompositor::kPaletteCache, 32, 32, kSkinFormat8);
    const uint32_t target = SkinKey("DUMMY_SKIN2");
    eTextureInfo* skin = set.Add(target, 32, 32, kSkinFormat8);
    // The layer's part names its first colour channel, so the layer's first swatch paints it.
    cardatatest::LookupPack pack({"CARX"});
    const uint16_t list = pack.pack.AddAttributeList({{bStringHash("COLOR0ID"), 0xFF0000FFu}});
    cardatatest::CarDataStream stream(pack.Bytes());
    RideInfo ride;
    MakeRide(ride, target);
    ride.VinylLayers[0].Part.attributeList = list;
    ride.VinylLayers[0].Colours[0] = ride.VinylLayers[0].Colours[1] = ride.VinylLayers[0].Colours[2] = 0;
    ride.EditFlags = 1;
    ride.SelectVinylLayer(0);
    CarSkinCompositor& c = CarSkinCompositor::Get();
    ASSERT_TRUE(c.Begin(&ride));
    EXPECT_EQ(c.highlightCount, 2);
    EXPECT_EQ(RunToEnd(), CarSkinCompositor::kDone);
    // Entries 254 and 255 (bytes R, G, B, A) hold the highlight; the square's inside shows one of
    // them, its corner does not.
    for (int entry : {254, 255})
        EXPECT_EQ(skin->palette[entry], 0xFF7F7F3Fu) << entry;
    const uint8_t centre = skin->pixels[16 + 16 * 32];
    EXPECT_TRUE(centre == 254 || centre == 255) << int(centre);
    EXPECT_LT(skin->pixels[0], 254);
}

// The colour a person sees at a pixel of the skin (0xAARRGGBB): a paletted skin's through its
// palette (entries of bytes R, G, B, A), a 32-bit skin's straight from its bytes B, G, R, A.
uint32_t Shown(const eTextureInfo* skin, int x, int y)
{
    const size_t i = size_t(x) + size_t(y) * size_t(skin->width);
    if (skin->formatCode == kSkinFormat8) {
        const uint32_t e = skin->palette[skin->pixels[i]];
        return (e & 0xFF00FF00u) | (e & 0xFFu) << 16 | (e >> 16 & 0xFFu);
    }
    const uint8_t* p = skin->pixels + 4 * i;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Two layers side by side: the left one in the vinyl's own blue, the right one painted black
// through its part's first colour channel. While the right one is edited it alone shows its
// highlight, the opposite of black (0.25, 0.5, 0.5), and the highlight moves with it; once editing
// ends it shows black again. A
// 32-bit skin (the garage's case, without time slicing) and a paletted skin edited interactively
// (through the palette cache, the highlight in palette entries of its own) look the same.
TEST_F(CarSkinCompositorTest, OnlyTheEditedLayerShowsTheHighlightAndOnlyWhileItIsEdited)
{
    RideInfo base;
    MakeRide(base, SkinKey("DUMMY_SKIN6"));
    cardatatest::LookupPack pack({"CARX"});
    const uint16_t list = pack.pack.AddAttributeList({{bStringHash("COLOR0ID"), 0xFF0000FFu}});
    cardatatest::CarDataStream stream(pack.Bytes());
    base.VinylLayers[1] = base.VinylLayers[0];
    base.VinylLayers[1].Part.attributeList = list;
    base.VinylLayers[1].Colours[0] = base.VinylLayers[1].Colours[1] = base.VinylLayers[1].Colours[2] = 0;
    base.VinylLayerCount = 2;
    // Half size, centred a quarter in from either side: x 4..11 and 20..27, y 12..19 of 32.
    for (int layer = 0; layer < 2; ++layer) {
        VinylSystem::PackedTransform placement;
        placement.scaleX = placement.scaleY = 128;
        placement.centreX = int16_t(layer == 0 ? -128 : 128);
        placement.ToBytes(base.VinylLayers[size_t(layer)].Placement.data());
    }
    const uint32_t blue = 0xFF0000FFu, black = 0xFF000000u, highlight = 0xFF3F7F7Fu;
    const struct {
        uint8_t format;
        uint8_t editFlags;
    } cases[] = {{kSkinFormat32, 0}, {kSkinFormat8, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.format));
        CarSkinCompositor& c = CarSkinCompositor::Get();
        c.Reset();
        SkinTextureSet set;
        set.AddWorkTextures(32, 32);
        set.textures.erase(VinylSystem::kFloatMapTexture);
        set.Add(VinylSystem::kFloatMapTexture, 512, 192, kSkinFormat32);
        set.Add(CarSkinCompositor::kPrimaryCache, 32, 32, kSkinFormat32);
        set.Add(CarSkinCompositor::kPaletteCache, 32, 32, kSkinFormat8);
        eTextureInfo* skin = set.Add(base.SkinTextureKey, 32, 32, k.format);

        RideInfo edited = base;
        edited.EditFlags = k.editFlags;
        edited.SelectVinylLayer(1);
        ASSERT_TRUE(c.Begin(&edited));
        EXPECT_EQ(c.palettised, k.format == kSkinFormat8);
        ASSERT_EQ(RunToEnd(), CarSkinCompositor::kDone);
        EXPECT_EQ(Shown(skin, 24, 16), highlight) << std::hex << Shown(skin, 24, 16);
        EXPECT_EQ(Shown(skin, 8, 16), blue) << std::hex << Shown(skin, 8, 16);
        EXPECT_EQ(Shown(skin, 0, 0), 0u) << std::hex << Shown(skin, 0, 0);
        EXPECT_EQ(Shown(skin, 16, 16), 0u) << std::hex << Shown(skin, 16, 16);

        // The edited layer moves down a quarter: its highlight follows it, and nothing of it is
        // left where it was (the layers below it come from the caches this time).
        RideInfo moved = edited;
        VinylSystem::PackedTransform lower;
        lower.scaleX = lower.scaleY = 128;
        lower.centreX = lower.centreY = 128;
        lower.ToBytes(moved.VinylLayers[1].Placement.data());
        ASSERT_TRUE(c.Begin(&moved));
        EXPECT_TRUE(c.reusePrimary);
        ASSERT_EQ(RunToEnd(), CarSkinCompositor::kDone);
        EXPECT_EQ(Shown(skin, 24, 24), highlight) << std::hex << Shown(skin, 24, 24);
        EXPECT_EQ(Shown(skin, 24, 16), 0u) << std::hex << Shown(skin, 24, 16);
        EXPECT_EQ(Shown(skin, 8, 16), blue) << std::hex << Shown(skin, 8, 16);

        RideInfo done = base;
        ASSERT_TRUE(c.Begin(&done));
        ASSERT_EQ(RunToEnd(), CarSkinCompositor::kDone);
        EXPECT_EQ(Shown(skin, 24, 16), black) << std::hex << Shown(skin, 24, 16);
        EXPECT_EQ(Shown(skin, 8, 16), blue) << std::hex << Shown(skin, 8, 16);
        EXPECT_EQ(Shown(skin, 0, 0), 0u) << std::hex << Shown(skin, 0, 0);
    }
}

// A paletted edit goes a step a frame (the garage's time slices can end after any step): until its
// last step the skin shows the picture it showed before, whole, and then the new one, whole. The
// edited layer moves down a quarter: no frame shows the skin without it, or with the highlight
// entries drawn at its new place before the palette holds them.
TEST_F(CarSkinCompositorTest, APalettedEditShowsNoFrameHalfDone)
{
    RideInfo base;
    MakeRide(base, SkinKey("DUMMY_SKIN4"));
    cardatatest::LookupPack pack({"CARX"});
    const uint16_t list = pack.pack.AddAttributeList({{bStringHash("COLOR0ID"), 0xFF0000FFu}});
    cardatatest::CarDataStream stream(pack.Bytes());
    base.VinylLayers[1] = base.VinylLayers[0];
    base.VinylLayers[1].Part.attributeList = list;
    base.VinylLayers[1].Colours[0] = base.VinylLayers[1].Colours[1] = base.VinylLayers[1].Colours[2] = 0;
    base.VinylLayerCount = 2;
    for (int layer = 0; layer < 2; ++layer) {
        VinylSystem::PackedTransform placement;
        placement.scaleX = placement.scaleY = 128;
        placement.centreX = int16_t(layer == 0 ? -128 : 128);
        placement.ToBytes(base.VinylLayers[size_t(layer)].Placement.data());
    }
    SkinTextureSet set;
    set.AddWorkTextures(32, 32);
    set.textures.erase(VinylSystem::kFloatMapTexture);
    set.Add(VinylSystem::kFloatMapTexture, 512, 192, kSkinFormat32);
    set.Add(CarSkinCompositor::kPrimaryCache, 32, 32, kSkinFormat32);
    set.Add(CarSkinCompositor::kPaletteCache, 32, 32, kSkinFormat8);
    eTextureInfo* skin = set.Add(base.SkinTextureKey, 32, 32, kSkinFormat8);
    auto picture = [&] {
        std::vector<uint32_t> shown;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                shown.push_back(Shown(skin, x, y));
        return shown;
    };
    const uint32_t blue = 0xFF0000FFu, highlight = 0xFF3F7F7Fu;
    CarSkinCompositor& c = CarSkinCompositor::Get();
    RideInfo edited = base;
    edited.EditFlags = 1;
    edited.SelectVinylLayer(1);
    ASSERT_TRUE(c.Begin(&edited));
    ASSERT_EQ(RunToEnd(), CarSkinCompositor::kDone);
    ASSERT_EQ(Shown(skin, 24, 16), highlight);
    const std::vector<uint32_t> before = picture();

    RideInfo moved = edited;
    VinylSystem::PackedTransform lower;
    lower.scaleX = lower.scaleY = 128;
    lower.centreX = lower.centreY = 128;
    lower.ToBytes(moved.VinylLayers[1].Placement.data());
    ASSERT_TRUE(c.Begin(&moved));
    ASSERT_TRUE(c.palettised);
    int steps = 0, result = CarSkinCompositor::kWorking;
    for (; steps < 1000 && result == CarSkinCompositor::kWorking; ++steps) {
        result = c.Run(1000.0f);
        if (result == CarSkinCompositor::kWorking) {
            ASSERT_EQ(picture(), before) << "the skin changed after step " << steps + 1 << " of the edit (state "
                                         << c.state << ")";
        }
    }
    ASSERT_EQ(result, CarSkinCompositor::kDone);
    EXPECT_GT(steps, 3);
    EXPECT_EQ(Shown(skin, 24, 24), highlight) << std::hex << Shown(skin, 24, 24);
    EXPECT_EQ(Shown(skin, 24, 16), 0u) << std::hex << Shown(skin, 24, 16);
    EXPECT_EQ(Shown(skin, 8, 16), blue) << std::hex << Shown(skin, 8, 16);
}

// A mirrored layer, placed at the right and mirrored to the left, edited: its two highlight passes
// mark the halves apart, the layer as placed in the second highlight colour and its mirror image in
// the first (in a paletted skin, entries 255 and 254), so both show. The layer's part names no
// colour channel: the highlights are the default pair, white and cyan. A 32-bit skin and a paletted
// one edited interactively look the same.
TEST_F(CarSkinCompositorTest, AMirroredEditedLayerShowsOneHighlightColourOnEachSide)
{
    RideInfo base;
    MakeRide(base, SkinKey("DUMMY_SKIN1"));
    RideVinylLayer& layer = base.VinylLayers[0];
    VinylSystem::PackedTransform placement;
    placement.scaleX = placement.scaleY = 128;
    placement.centreX = 128;
    placement.ToBytes(layer.Placement.data());
    base.VinylMirrorMask = 1;
    const struct {
        uint8_t format;
        uint8_t editFlags;
    } cases[] = {{kSkinFormat32, 0}, {kSkinFormat8, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.format));
        CarSkinCompositor& c = CarSkinCompositor::Get();
        c.Reset();
        SkinTextureSet set;
        set.AddWorkTextures(32, 32);
        set.textures.erase(VinylSystem::kFloatMapTexture);
        set.Add(VinylSystem::kFloatMapTexture, 512, 192, kSkinFormat32);
        set.Add(CarSkinCompositor::kPrimaryCache, 32, 32, kSkinFormat32);
        set.Add(CarSkinCompositor::kPaletteCache, 32, 32, kSkinFormat8);
        eTextureInfo* skin = set.Add(base.SkinTextureKey, 32, 32, k.format);
        RideInfo edited = base;
        edited.EditFlags = k.editFlags;
        edited.SelectVinylLayer(0);
        ASSERT_TRUE(c.Begin(&edited));
        ASSERT_EQ(c.highlightCount, 2);
        const uint32_t first = c.highlightColours[0], second = c.highlightColours[1];
        ASSERT_EQ(first, 0xFFFFFFFFu);
        ASSERT_EQ(second, 0xFF00FFFFu);
        ASSERT_EQ(RunToEnd(), CarSkinCompositor::kDone);
        // The layer covers x 20..27, its mirror image x 4..11, both y 12..19.
        EXPECT_EQ(Shown(skin, 24, 16), second) << std::hex << Shown(skin, 24, 16);
        EXPECT_EQ(Shown(skin, 8, 16), first) << std::hex << Shown(skin, 8, 16);
        EXPECT_EQ(Shown(skin, 16, 16), 0u) << std::hex << Shown(skin, 16, 16);
        if (k.format == kSkinFormat8) {
            EXPECT_EQ(int(skin->pixels[24 + 16 * 32]), 255);
            EXPECT_EQ(int(skin->pixels[8 + 16 * 32]), 254);
        }
    }
}

// A selection left past the layers (the layer it named was taken away) names no piece: the skin is
// composed as with no edit, the layer there in its own blue and nothing highlighted.
TEST_F(CarSkinCompositorTest, AnEditSelectionPastTheLayersHighlightsNothing)
{
    RideInfo ride;
    MakeRide(ride, SkinKey("DUMMY_SKIN8"));
    ride.VinylLayers[1] = ride.VinylLayers[0];
    ride.VinylLayerCount = 2;
    ride.SelectVinylLayer(1);
    ride.VinylLayerCount = 1;
    SkinTextureSet set;
    set.AddWorkTextures(32, 32);
    set.Add(CarSkinCompositor::kPrimaryCache, 32, 32, kSkinFormat32);
    eTextureInfo* skin = set.Add(ride.SkinTextureKey, 32, 32, kSkinFormat32);
    CarSkinCompositor& c = CarSkinCompositor::Get();
    ASSERT_TRUE(c.Begin(&ride));
    EXPECT_EQ(c.highlightCount, 0);
    ASSERT_EQ(RunToEnd(), CarSkinCompositor::kDone);
    EXPECT_EQ(Shown(skin, 16, 16), 0xFF0000FFu) << std::hex << Shown(skin, 16, 16);
}

// Decals (secondary layers) without primary layers: a mirrored blue one across the top (drawn on
// both sides) and a plain black one at the bottom right. Editing the plain one highlights it alone,
// in its one highlight colour, though the mirrored decal before it counts twice among the skin's
// passes.
TEST_F(CarSkinCompositorTest, TheEditedDecalAfterAMirroredOneIsTheOneHighlighted)
{
    RideInfo ride;
    MakeRide(ride, SkinKey("DUMMY_SKIN7"));
    cardatatest::LookupPack pack({"CARX"});
    const uint16_t list = pack.pack.AddAttributeList({{bStringHash("COLOR0ID"), 0xFF0000FFu}});
    cardatatest::CarDataStream stream(pack.Bytes());
    ride.VinylLayerCount = 0;
    ride.SecondaryVinylCount = 2;
    for (int i = 0; i < 2; ++i) {
        RideLiveryLayer& decal = ride.SecondaryVinyls[size_t(i)];
        decal.Part = ride.VinylLayers[0].Part;
        VinylSystem::PackedTransform placement;
        placement.scaleX = placement.scaleY = 128;
        placement.centreX = int16_t(i == 0 ? -128 : 128);
        placement.centreY = int16_t(i == 0 ? -128 : 128);
        placement.ToBytes(decal.Placement.data());
        decal.Colour = {255, 0, 0};
    }
    ride.SecondaryVinyls[1].Part.attributeList = list;
    ride.SecondaryVinyls[1].Colour = {0, 0, 0};
    ride.SecondaryMirrorMask = 1;
    SkinTextureSet set;
    set.AddWorkTextures(32, 32);
    set.Add(CarSkinCompositor::kPrimaryCache, 32, 32, kSkinFormat32);
    eTextureInfo* skin = set.Add(ride.SkinTextureKey, 32, 32, kSkinFormat32);
    ride.SelectLiveryLayer(1);
    CarSkinCompositor& c = CarSkinCompositor::Get();
    ASSERT_TRUE(c.Begin(&ride));
    EXPECT_EQ(c.highlightCount, 1);
    ASSERT_EQ(RunToEnd(), CarSkinCompositor::kDone);
    const uint32_t blue = 0xFF0000FFu, highlight = 0xFF3F7F7Fu;
    // The decals sit a quarter in from the edges: y 4..11 at the top, 20..27 at the bottom.
    const int top = 8, bottom = 24;
    EXPECT_EQ(Shown(skin, 8, top), blue) << std::hex << Shown(skin, 8, top);
    EXPECT_EQ(Shown(skin, 24, top), blue) << std::hex << Shown(skin, 24, top);
    EXPECT_EQ(Shown(skin, 24, bottom), highlight) << std::hex << Shown(skin, 24, bottom);
    EXPECT_EQ(Shown(skin, 8, bottom), 0u) << std::hex << Shown(skin, 8, bottom);
}

// A decal edited in a paletted skin over a layer of more colours than the palette holds: the
// palette cache is encoded with every entry below the highlights' in use. Mirroring the decal
// gives it a second highlight colour under the same base skin key; the palette is encoded again
// for the new highlight start, so no colour of the layer turns into a highlight. (The decal lies
// off the skin: nothing shown is highlighted.)
TEST_F(CarSkinCompositorTest, MirroringTheEditedDecalLeavesNoColourOfTheLayersBelowAsAHighlight)
{
    std::vector<nrtools::VinylShapeDesc> squares;
    for (int i = 0; i < 256; ++i) {
        nrtools::VinylShapeDesc s;
        const float x = float(i % 16) / 16.0f, y = float(i / 16) / 16.0f;
        nrtools::AddVinylRectanglePath(s, x, y, x + 1.0f / 16.0f, y + 1.0f / 16.0f);
        // 256 colours in 256 different bins of the quantiser (each channel's top bits differ).
        s.fill = 0xFF000000u | uint32_t((i & 15) * 16 + 8) << 16 | uint32_t((i >> 4) * 16 + 8) << 8 |
                 uint32_t(((i * 7) & 15) * 16 + 8);
        squares.push_back(s);
    }
    RideInfo ride;
    MakeRide(ride, SkinKey("DUMMY_SKIN3"), squares);
    ride.SecondaryVinylCount = 1;
    RideLiveryLayer& decal = ride.SecondaryVinyls[0];
    decal.Part = ride.VinylLayers[0].Part;
    VinylSystem::PackedTransform away;
    away.scaleX = away.scaleY = 8;
    away.centreX = away.centreY = 511;
    away.ToBytes(decal.Placement.data());
    decal.Colour = {0, 0, 0};
    ride.EditFlags = 1;
    ride.SelectLiveryLayer(0);
    SkinTextureSet set;
    set.AddWorkTextures(32, 32);
    set.textures.erase(VinylSystem::kFloatMapTexture);
    set.Add(VinylSystem::kFloatMapTexture, 512, 192, kSkinFormat32);
    set.Add(CarSkinCompositor::kPrimaryCache, 32, 32, kSkinFormat32);
    set.Add(CarSkinCompositor::kPaletteCache, 32, 32, kSkinFormat8);
    eTextureInfo* skin = set.Add(ride.SkinTextureKey, 32, 32, kSkinFormat8);
    CarSkinCompositor& c = CarSkinCompositor::Get();
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        ride.SecondaryMirrorMask = mirrored ? 1u : 0u;
        ASSERT_TRUE(c.Begin(&ride));
        ASSERT_TRUE(c.palettised);
        ASSERT_EQ(c.highlightCount, mirrored ? 2 : 1);
        ASSERT_EQ(RunToEnd(), CarSkinCompositor::kDone);
        int highlighted = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                for (int i = 0; i < c.highlightCount; ++i)
                    highlighted += Shown(skin, x, y) == c.highlightColours[i] ? 1 : 0;
        EXPECT_EQ(highlighted, 0) << "pixels of the layer below shown in a highlight colour";
        // The palette holds more than the highlights: the skin shows many colours of the layer.
        std::vector<uint32_t> colours;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                colours.push_back(Shown(skin, x, y));
        std::sort(colours.begin(), colours.end());
        EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 200);
    }
}

} // namespace
