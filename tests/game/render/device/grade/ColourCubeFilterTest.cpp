// The colour-cube filter: loading the ten cubes written by the tools (a missing one leaves its slot
// empty with a message), the blend as a job of the job manager with its five-cube limit and
// normalised weights, the single-cube and empty shortcuts, and the overlay tint.
#include "game/render/device/grade/ColourCubeFilter.h"

#include "formats/VisualContentWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eTextures.h"
#include "host/DebugOutput.h"
#include "host/d3d9/DdsReader.h"
#include "packages/jobs/Manager.h"
#include "tests/game/render/device/eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace host::d3d9;

namespace {

// Cube textures by name hash, made from the tools' DDS files.
struct CubeTestTexture {
    // info.pixels points into these bytes, so the vector must not be resized or replaced once the
    // entry is filled in.
    std::vector<uint8_t> file;
    eTextureInfo info;
};
// The map owns the entries, and the lookup hands out plain pointers into them. Adding a name a
// second time destroys the earlier entry, and pointers already handed out for it go with it.
std::map<uint32_t, std::unique_ptr<CubeTestTexture>> gCubeTestTextures;

eTextureInfo* CubeTestLookup(uint32_t hash)
{
    // An absent hash gives null, which is how a cube that was not written looks to the filter.
    auto it = gCubeTestTextures.find(hash);
    return it != gCubeTestTextures.end() ? &it->second->info : nullptr;
}

void CubeTestAddTexture(const char* name, const std::vector<uint8_t>& dds)
{
    // Built on the heap and moved in as a pointer, so neither the bytes nor the info change
    // address when the entry enters the map.
    auto t = std::make_unique<CubeTestTexture>();
    t->file = dds;
    DdsImage image;
    std::string error;
    // A failed assertion here returns from this helper alone: the test is marked failed, but the
    // entry is not added and the caller carries on.
    ASSERT_TRUE(ReadDds(t->file.data(), t->file.size(), &image, &error)) << error;
    const DdsSurface& s = image.Surface(0, 0);
    t->info.nameHash = bStringHash(name);
    // The surface gives an offset from the start of the DDS file, so the pixels are read in place
    // behind the header, without a second copy.
    t->info.pixels = t->file.data() + s.offset;
    t->info.pixelBytes = s.size;
    t->info.width = int16_t(image.width);
    t->info.height = int16_t(image.height);
    t->info.formatCode = kTextureFormat32Bit;
    t->info.name = name;
    gCubeTestTextures[t->info.nameHash] = std::move(t);
}

// The constant colour of slot i's cube.
uint8_t CubeTestValue(int slot, int channel) { return uint8_t(10 + slot * 20 + channel * 3); }

std::string gCubeTestMessages;
void CubeTestSink(const char* text, void*) { gCubeTestMessages += text; }

class CubeFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global device is swapped in before a test makes its filter, and the old one is kept
        // for TearDown. A fatal failure here skips the test's body, though TearDown still runs.
        ASSERT_TRUE(dev.Ok());
        previous = gD3DDevice;
        gD3DDevice = dev.device;
        gCubeTestTextures.clear();
        eSetTextureLookup(&CubeTestLookup);
        gCubeTestMessages.clear();
        host::SetDebugOutputSink(&CubeTestSink, nullptr);
        manager.Start(3);
    }
    void TearDown() override
    {
        host::SetDebugOutputSink(nullptr, nullptr);
        // The lookup is withdrawn before the map is emptied, so it cannot be asked for entries
        // that are gone. Filters are locals of the tests, so they are destroyed before this runs,
        // while the device is still set.
        eSetTextureLookup(nullptr);
        gCubeTestTextures.clear();
        gD3DDevice = previous;
    }
    // Every slot but `skip` gets a constant cube of its own colour.
    void WriteCubes(int skip = -1)
    {
        // The bytes are 10 + 20 x slot + 3 x channel: slot 4 holds 90, 93, 96, and slot 9 ends at
        // 196, so no value wraps and no two slots share a colour.
        for (int i = 0; i < kColourCubeSlots; ++i)
            if (i != skip)
                CubeTestAddTexture(ColourCubeSlotName(i),
                                   nrtools::WriteColourCubeDds(nrtools::ConstantColourCube(
                                       CubeTestValue(i, 0), CubeTestValue(i, 1), CubeTestValue(i, 2))));
    }
    std::unique_ptr<ColourCubeFilterPC> LoadedFilter()
    {
        // The job manager is set before a blend can need it, and the cubes are loaded before the
        // textures that are filled from them.
        auto f = std::make_unique<ColourCubeFilterPC>();
        f->SetJobManager(&manager);
        f->LoadAll();
        f->CreateTextures();
        return f;
    }
    // Texel (x, y, z) of a locked 32^3 volume, four bytes.
    static std::vector<uint8_t> Texel(IDirect3DVolumeTexture9* t, int x, int y, int z)
    {
        D3DLOCKED_BOX box;
        EXPECT_EQ(t->LockBox(0, &box, nullptr, 0), D3D_OK);
        // Slices and rows are stepped by the pitches the lock returned, since either may be
        // padded; only the step along x is a fixed four bytes.
        const uint8_t* p = static_cast<const uint8_t*>(box.pBits) + z * box.SlicePitch + y * box.RowPitch + x * 4;
        std::vector<uint8_t> out(p, p + 4);
        t->UnlockBox(0);
        return out;
    }

    // Declared before the job manager and so destroyed after it.
    eResourceTestDevice dev;
    IDirect3DDevice9* previous = nullptr;
    Qv::Jobs::Manager manager;
};

TEST_F(CubeFilterTest, LoadsTheTenCubesInSlotOrderAndFillsTheirTextures)
{
    WriteCubes();
    auto f = LoadedFilter();
    EXPECT_TRUE(f->IsLoaded());
    EXPECT_EQ(f->LoadCursor(), 10);
    EXPECT_EQ(f->MissingCubes(), 0u);
    for (int slot : {0, 4, 8}) {
        ASSERT_NE(f->Cube(slot), nullptr);
        // System-memory cubes are packed three bytes to a texel with x running fastest: texel (7,
        // 6, 5) has index 5 x 1024 + 6 x 32 + 7 = 5319, and its third byte is at 3 x 5319 + 2 =
        // 15959.
        EXPECT_EQ(f->Cube(slot)[3 * (5 * 1024 + 6 * 32 + 7) + 2], CubeTestValue(slot, 2));
        ASSERT_NE(f->SlotTexture(slot), nullptr);
        // The fill writes red from byte 2, green from byte 1, blue from byte 0 (A8R8G8B8 memory order
        // blue, green, red, alpha).
        const std::vector<uint8_t> t = Texel(f->SlotTexture(slot), 7, 6, 5);
        EXPECT_EQ(t[0], CubeTestValue(slot, 0));
        EXPECT_EQ(t[1], CubeTestValue(slot, 1));
        EXPECT_EQ(t[2], CubeTestValue(slot, 2));
    }
    // The pristine copy of "INTHEZONE" and the pause cube's texture; the pause buffer is freed.
    ASSERT_NE(f->PristineZoneCube(), nullptr);
    // "INTHEZONE" is slot 4, whose channel 0 is 10 + 4 x 20 = 90.
    EXPECT_EQ(f->PristineZoneCube()[0], CubeTestValue(4, 0));
    ASSERT_NE(f->PauseCubeTexture(), nullptr);
    EXPECT_EQ(Texel(f->PauseCubeTexture(), 0, 0, 0)[2], CubeTestValue(9, 2));
    EXPECT_EQ(f->PauseCube(), nullptr);
    EXPECT_NE(f->BlendTarget(), nullptr);
    EXPECT_EQ(dev.NewErrors(), 0u);
}

TEST_F(CubeFilterTest, AMissingCubeLeavesItsSlotEmptyWithAMessage)
{
    WriteCubes(3);
    auto f = LoadedFilter();
    EXPECT_TRUE(f->IsLoaded());
    EXPECT_EQ(f->MissingCubes(), 1u);
    EXPECT_EQ(f->Cube(3), nullptr);
    EXPECT_NE(f->Cube(2), nullptr);
    EXPECT_NE(gCubeTestMessages.find("BOYSINTHEHOOD"), std::string::npos) << gCubeTestMessages;
    // Its texture exists, unfilled; a blend that names the empty slot blends the others.
    EXPECT_NE(f->SlotTexture(3), nullptr);
    // The empty slot is dropped before the weights are normalised: 0.25 + 0.25 leaves a sum of
    // 0.5, so each remaining weight becomes 0.5. Normalising over all three entries would leave
    // 0.25.
    const ColourCubeBlendEntry entries[] = {{3, 0.5f}, {1, 0.25f}, {2, 0.25f}};
    f->Blend(entries, 3);
    EXPECT_EQ(f->Selection(), kColourCubeSelectBlend);
    EXPECT_EQ(f->LastBlendData().count, 2);
    EXPECT_FLOAT_EQ(f->LastBlendData().weights[0], 0.5f);
}

TEST_F(CubeFilterTest, SevenEntriesBlendOnlyTheFirstFiveWithNormalisedWeightsOnAJobThread)
{
    WriteCubes();
    auto f = LoadedFilter();
    // Slot 4 is left out so that entry index and slot number part at the fifth entry. The first
    // five weights sum to 8 and become 0.5, 0.25, 0.125, 0.0625 and 0.0625; counting all seven
    // would divide by 8.5.
    const ColourCubeBlendEntry entries[7] = {{0, 4.0f}, {1, 2.0f}, {2, 1.0f}, {3, 0.5f}, {5, 0.5f}, {6, 0.3f}, {7, 0.2f}};
    f->Blend(entries, 7);
    EXPECT_EQ(f->Selection(), kColourCubeSelectBlend);
    EXPECT_EQ(f->CurrentCubeTexture(), f->BlendTarget());
    EXPECT_EQ(f->JobBlends(), 1u);
    // Thread ids are compared by hash; a blend run directly on the test's own thread would give
    // the same hash and fail.
    EXPECT_NE(ColourCubeFilterPC::LastBlendThread(), std::hash<std::thread::id>()(std::this_thread::get_id()));
    const ColourCubeBlendData& d = f->LastBlendData();
    EXPECT_EQ(d.count, 5);
    const float sum = 4.0f + 2.0f + 1.0f + 0.5f + 0.5f;
    const int slots[5] = {0, 1, 2, 3, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(d.weights[i], entries[i].weight / sum);
    const std::vector<uint8_t> t = Texel(f->BlendTarget(), 31, 17, 9);
    for (int c = 0; c < 3; ++c) {
        // Channel 0 works out as 5 + 7.5 + 6.25 + 4.375 + 6.875 = 30, and the next two channels as
        // 33 and 36, since the weights sum to 1.
        float expected = 0.0f;
        for (int i = 0; i < 5; ++i)
            expected += float(CubeTestValue(slots[i], c)) * (entries[i].weight / sum);
        // In the default rounding mode nearbyint sends ties to even, the same rule the kernel
        // follows.
        EXPECT_EQ(int(t[c]), int(std::nearbyint(expected))) << "channel " << c;
    }
    EXPECT_EQ(dev.NewErrors(), 0u);
}

TEST_F(CubeFilterTest, OneEntrySelectsItsSlotWithoutLockingAndNoEntriesLockTheTarget)
{
    WriteCubes();
    auto f = LoadedFilter();
    // Loading and filling the textures lock them too, so the counters are cleared first and count
    // the blends alone.
    dev.control->ResetStats();
    // The small weight shows that a lone entry is chosen whatever its share: nothing is scaled by
    // 0.1.
    const ColourCubeBlendEntry one{6, 0.1f};
    f->Blend(&one, 1);
    EXPECT_EQ(f->Selection(), 6);
    EXPECT_EQ(f->CurrentCubeTexture(), f->SlotTexture(6));
    EXPECT_EQ(dev.control->Stats().locks, 0u);
    EXPECT_EQ(f->JobBlends(), 0u);

    f->Blend(nullptr, 0);
    EXPECT_EQ(f->Selection(), kColourCubeSelectBlend);
    // The count runs on from the reset: none from the single entry, one from this call.
    EXPECT_EQ(dev.control->Stats().locks, 1u);
    EXPECT_EQ(f->LastBlendData().count, 0);
}

TEST(CubeKernel, RoundsToNearestEvenAndSaturates)
{
    struct Case {
        uint8_t a, b;
        float wa, wb;
        uint8_t expected;
    } cases[] = {
        {1, 2, 0.5f, 0.5f, 2},      // 1.5 rounds to 2
        {2, 3, 0.5f, 0.5f, 2},      // 2.5 rounds to 2 (ties to even)
        {255, 255, 0.75f, 0.75f, 255}, // saturated
        {100, 200, 0.25f, 0.75f, 175},
    };
    for (const Case& c : cases) {
        // One kernel call turns 16 packed three-byte texels (48 bytes) into 16 four-byte ones (64
        // bytes).
        uint8_t sa[48], sb[48], out[64];
        std::fill(sa, sa + 48, c.a);
        std::fill(sb, sb + 48, c.b);
        const uint8_t* sources[2] = {sa, sb};
        const float weights[2] = {c.wa, c.wb};
        ColourCubeKernel(out, sources, weights, 2);
        EXPECT_EQ(out[0], c.expected) << int(c.a) << " " << int(c.b);
        // Byte 62 is 15 x 4 + 2, the third byte of the last texel, so the whole run is seen to be
        // written.
        EXPECT_EQ(out[62], c.expected);
    }
}

TEST_F(CubeFilterTest, TintIsAnOverlayOfThePristineCopy)
{
    // The zone cube holds every byte value across its texels.
    CubeTestAddTexture("INTHEZONE", nrtools::WriteColourCubeDds([](int x, int y, int z, uint8_t bgr[3]) {
                           // The value is the low byte of the texel index, so the 256 values
                           // repeat every eight rows and texels 0 to 255 hold their own index.
                           const int v = (z * 1024 + y * 32 + x) & 255;
                           bgr[0] = bgr[1] = bgr[2] = uint8_t(v);
                       }));
    auto f = std::make_unique<ColourCubeFilterPC>();
    const float half[3] = {0.5f, 0.5f, 0.5f};
    f->Tint(4, half); // before loading: nothing
    f->SetJobManager(&manager);
    f->LoadAll();
    ASSERT_NE(f->Cube(4), nullptr);
    // Copied before the first tint that has a cube to work on, to compare against at the end.
    const std::vector<uint8_t> pristine(f->PristineZoneCube(), f->PristineZoneCube() + kColourCubeBytes);

    f->Tint(4, half);
    // An overlay by 0.5 gives back its input in both branches (2a x 0.5 = a, and 2(a + 0.5 - 0.5a)
    // - 1 = a); the tolerance of 1 is for the truncation to a byte.
    for (size_t i = 0; i < kColourCubeBytes; ++i)
        ASSERT_LE(std::abs(int(f->Cube(4)[i]) - int(pristine[i])), 1) << i;

    // 127 takes the 2ab branch, 128 the other one.
    const float colour[3] = {0.2f, 0.9f, 1.0f};
    // Tinting twice shows that the second tint starts from the pristine copy. This one takes
    // channel 1 of byte 127 to 0; a tint on top of that would stay 0, while the pristine byte
    // under 0.9 gives 228.
    const float other[3] = {1.0f, 0.0f, 0.0f};
    f->Tint(4, other);
    f->Tint(4, colour);
    for (uint8_t byte : {uint8_t(127), uint8_t(128), uint8_t(0), uint8_t(255)}) {
        const size_t texel = byte; // texel index v has the value v
        for (int c = 0; c < 3; ++c) {
            const float a = float(byte) / 255.0f, b = colour[c];
            const float r = std::clamp(a > 0.5f ? 2.0f * (a + b - a * b) - 1.0f : 2.0f * a * b, 0.0f, 1.0f);
            // The result is truncated, not rounded: byte 128 under 0.2 gives about 51.8 and is
            // stored as 51.
            EXPECT_EQ(f->Cube(4)[texel * 3 + c], uint8_t(r * 255.0f)) << int(byte) << " channel " << c;
        }
    }
    // The 2ab branch written out by hand: about 50.8, stored as 50.
    EXPECT_EQ(f->Cube(4)[127 * 3 + 0], uint8_t(2.0f * (127.0f / 255.0f) * 0.2f * 255.0f));
    // The pristine copy never changes.
    EXPECT_TRUE(std::equal(pristine.begin(), pristine.end(), f->PristineZoneCube()));
}

} // namespace
