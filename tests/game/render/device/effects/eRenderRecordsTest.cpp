// The renderer's small record routines: fixed-layout accessors, node free list, pending flags,
// view-plane copies, record clears, quad corner lists, attribute references, the capture
// callback and the device-resource release.
#include "game/core/attrib/AttribMemory.h"
#include "game/core/math/bMatrix.h"
#include "game/render/device/effects/eRenderServices.h"
#include "game/render/device/effects/eRenderSupport.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/materials/eScopeFactory.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/UCrc32.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/render/device/eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An accessor whose keys find no collection still has a readable layout: it points at a shared
// block of zeros of its own size, so field reads give 0 and callers need no null check.
TEST(RenderRecords, AccessorsWithoutALayoutReadTheZeroBlockOfTheirSize)
{
    const Attrib::RefSpec missing(0x12345678u, 0x9abcdef0u);
    Attrib::Gen::Accessor88 a88(0x12345678u, 0x9abcdef0u, nullptr);
    Attrib::Gen::RefAccessor292 a292(missing, nullptr);
    Attrib::Gen::RefAccessor16 a16(missing, nullptr);
    Attrib::Gen::Accessor1 a1(0x12345678u, 0x9abcdef0u, nullptr);
    const Attrib::Gen::Accessor* accessors[] = {&a88, &a292, &a16, &a1};
    const uint32_t sizes[] = {88, 292, 16, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(accessors[i]->GetLayoutSize(), sizes[i]);
        // This compares pointers: the layout is the shared default block itself, not a copy. It is
        // an ASSERT because the byte loop below reads through the pointer.
        ASSERT_EQ(accessors[i]->GetLayout(), Attrib::DefaultData(sizes[i]));
        const uint8_t* bytes = static_cast<const uint8_t*>(accessors[i]->GetLayout());
        for (uint32_t b = 0; b < sizes[i]; ++b)
            ASSERT_EQ(bytes[b], 0) << sizes[i];
        EXPECT_EQ(AttributeElementCount(*accessors[i], kCountedAttributeKeys[0]), 0u);
    }
    // An accessor built from a RefSpec takes its class key from that reference.
    EXPECT_EQ(a292.GetFixedClassKey(), 0x12345678u);
}

TEST(RenderRecords, NodeFreeListTakesAndGivesAtTheHead)
{
    NodeFreeList list;
    EXPECT_EQ(list.Take(), nullptr);
    EXPECT_EQ(list.UseCount(), 0);
    NodeFreeList::Node a{}, b{};
    // Give pushes at the head and Take pops there, so the last node given comes back first. Each
    // Give of a node lowers the use count and each successful Take raises it; nodes that were
    // never taken therefore drive it to -2. A null Give and a Take from an empty list leave it
    // unchanged.
    list.Give(&a);
    list.Give(&b);
    list.Give(nullptr);
    EXPECT_EQ(list.UseCount(), -2);
    EXPECT_EQ(list.Head(), &b);
    EXPECT_EQ(list.Take(), &b);
    EXPECT_EQ(list.Take(), &a);
    EXPECT_EQ(list.Take(), nullptr);
    EXPECT_EQ(list.UseCount(), 0);
    struct Counted {
        explicit Counted(int* n) : count(n) {}
        virtual ~Counted() { ++*count; }
        int* count;
    };
    int destroyed = 0;
    // Destroy has to run the object's destructor, which the counter proves, and has to accept null
    // without touching anything.
    NodeFreeList::Destroy(new Counted(&destroyed));
    NodeFreeList::Destroy(static_cast<Counted*>(nullptr));
    EXPECT_EQ(destroyed, 1);
}

TEST(RenderRecords, PendingFlags)
{
    // With any at 0 only the first flag counts, so {0, 1} gives 0. With any at 1 either flag is
    // enough, so the same pair gives 1. A null attachment gives 0 in both modes.
    struct Case {
        uint8_t first, second;
        int any;
        int expected;
    } cases[] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        ePendingAttachment a;
        a.flags[0] = c.first;
        a.flags[1] = c.second;
        EXPECT_EQ(HasPendingFlags(&a, c.any), c.expected) << int(c.first) << int(c.second) << c.any;
    }
    EXPECT_EQ(HasPendingFlags(nullptr, 0), 0);
    EXPECT_EQ(HasPendingFlags(nullptr, 1), 0);
}

TEST(RenderRecords, ViewPlaneCopiesAndClears)
{
    // All twelve values differ, so a swapped row or component would show up in the comparisons.
    const eViewCameraRecord camera{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {10, 11, 12}};
    bMatrix4 m;
    // The -1 fill makes elements that a copy does not write stand out from those it sets to 0.
    for (int i = 0; i < 16; ++i)
        m.Elements()[i] = -1.0f;
    ViewPlaneRecordCopyAxes(camera, &m);
    // Each axis fills one matrix row and its fourth element is set to 0. Only these twelve floats
    // are compared, since the axes-only copy does not write the last row.
    const float axes[12] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    EXPECT_EQ(std::memcmp(m.Elements(), axes, sizeof axes), 0);
    EXPECT_EQ(m.At(3, 0), -1.0f) << "the position row is left alone";
    ViewPlaneRecordCopyWithPosition(camera, &m);
    EXPECT_EQ(m[3].x, 10.0f);
    EXPECT_EQ(m[3].z, 12.0f);
    EXPECT_EQ(m[3].w, 1.0f);

    // One word more than the clear covers, so that a write past the end of the record is caught.
    uint32_t words[12];
    std::memset(words, 0xAB, sizeof words);
    ClearViewDrawStateRecord(words);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(words[i], 0u);
    EXPECT_EQ(words[11], 0xABABABABu) << "only eleven words";
    uint32_t section[5] = {1, 2, 3, 4, 5};
    // Only word 3 belongs to this clear; the neighbours on both sides must keep their values.
    ClearSectionRecordWord(section);
    EXPECT_EQ(section[3], 0u);
    EXPECT_EQ(section[2], 3u);
    EXPECT_EQ(section[4], 5u);
    eValueFlagRecord r{2.5f, true, 7};
    ClearValueFlagRecord(&r);
    EXPECT_EQ(r.value, 0.0f);
    EXPECT_FALSE(r.flag);
    EXPECT_EQ(r.count, 0);
    eRenderRecord rr;
    // The non-zero fill proves that the clear writes every checked field. The index goes to -1
    // rather than 0, so a plain memset to zero would not be an equal replacement.
    std::memset(&rr, 0x5A, sizeof rr);
    ClearRenderRecord(&rr);
    EXPECT_EQ(rr.index, -1);
    EXPECT_EQ(rr.final, 0u);
    EXPECT_EQ(rr.blocks[1][63], 0);
    EXPECT_EQ(rr.words[3], 0u);
    eParamHandleRecord ph;
    // Filled with a byte pattern to show what the clear leaves alone (the record's handles are
    // plain words underneath).
    std::memset(static_cast<void*>(&ph), 0x11, sizeof ph);
    // An unset handle has index 0xFFFF, not 0. This clear also nulls the pointers but leaves the
    // extra word alone; the second variant clears that as well.
    ClearParamHandles(&ph);
    EXPECT_FALSE(ph.handles[5].IsSet());
    EXPECT_EQ(ph.handles[0].index, 0xFFFF);
    EXPECT_EQ(ph.pointers[2], nullptr);
    EXPECT_EQ(ph.extra, 0x11111111u);
    ClearParamHandlesAndExtra(&ph);
    EXPECT_EQ(ph.extra, 0u);
}

TEST(RenderRecords, DrawRecordReleaseAndRenderGlobalsFlag)
{
    // These are static because the release callback is a lambda without captures, which can still
    // use variables of static storage.
    static int released = 0;
    static void* seen = nullptr;
    int scope = 0;
    eDrawRecordScope r{[](void* s) { ++released; seen = s; }, &scope};
    DrawRecordRelease(&r);
    // A null record and a record without a callback are both ignored, so the count stays at 1.
    DrawRecordRelease(nullptr);
    eDrawRecordScope none;
    DrawRecordRelease(&none);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(seen, &scope);
    // The flag outlives the test, so its value is saved here and put back at the end.
    const uint8_t before = GetRenderGlobalsFlag();
    SetRenderGlobalsFlag(3);
    EXPECT_EQ(GetRenderGlobalsFlag(), 3);
    SetRenderGlobalsFlag(before);
}

TEST(RenderRecords, QuadCornersStopAtTheCapacityAndWhenDisabled)
{
    // The list only points at these arrays; the vectors own the storage and must outlive its use.
    std::vector<eQuadCornerEntry> frame0(2), frame1(2);
    eQuadCornerList list;
    list.capacity = 2;
    list.arrays[0] = frame0.data();
    list.arrays[1] = frame1.data();
    eQuadCornerEntry q{};
    q.corners[2].colour = 0xFF00FF00u;
    q.corners[3].v = 1.0f;
    EXPECT_FALSE(AppendQuadCorners(&list, q)) << "disabled";
    list.enabled = true;
    EXPECT_TRUE(AppendQuadCorners(&list, q));
    EXPECT_TRUE(AppendQuadCorners(&list, q));
    EXPECT_FALSE(AppendQuadCorners(&list, q)) << "full";
    EXPECT_EQ(list.counts[0], 2u);
    EXPECT_EQ(frame0[1].corners[2].colour, 0xFF00FF00u);
    // Capacity and count apply to each frame separately: frame 0 is full at 2 entries, yet frame 1
    // still accepts its first. Only frames 0 and 1 exist, so 2 is refused.
    list.frame = 1;
    EXPECT_TRUE(AppendQuadCorners(&list, q));
    EXPECT_EQ(list.counts[1], 1u);
    list.frame = 2;
    EXPECT_FALSE(AppendQuadCorners(&list, q)) << "no such frame";
    list.frame = 0;
    list.arrays[0] = nullptr;
    // The count is set back to 0 so that the missing array, and not a full list, is what makes the
    // append fail.
    list.counts[0] = 0;
    EXPECT_FALSE(AppendQuadCorners(&list, q)) << "no array";
    EXPECT_FALSE(AppendQuadCorners(nullptr, q));
}

TEST(RenderRecords, AttribRefsAndParamsOfAMissingCollection)
{
    AttribRef byKeys = AttribRef::FromKeys(0x11u, 0x22u);
    EXPECT_EQ(byKeys.spec.GetClassKey(), 0x11u);
    EXPECT_EQ(byKeys.spec.GetCollectionKey(), 0x22u);
    AttribRef byName = AttribRef::FromName("default", 0x11u);
    // The name "default" maps to a reserved key, and a null name gives key 0.
    EXPECT_EQ(byName.spec.GetCollectionKey(), Attrib::kDefaultCollectionKey);
    EXPECT_EQ(AttribRef::FromName(nullptr, 0x11u).spec.GetCollectionKey(), 0u);
    AttribRefHolder holder;
    holder.refs[0] = byKeys;
    holder.flag = 1;
    holder.pointer = &holder;
    // Reset clears just the references; the flag and the pointer survive until ResetAll.
    holder.Reset();
    EXPECT_EQ(holder.refs[0].spec.GetClassKey(), 0u);
    EXPECT_EQ(holder.flag, 1);
    holder.ResetAll();
    EXPECT_EQ(holder.flag, 0);
    EXPECT_EQ(holder.pointer, nullptr);
    // No collection: nothing built.
    eAttribParams params;
    // A missing collection is reported as false and leaves the description without entries, so
    // callers can tell it from a successful build.
    EXPECT_FALSE(BuildParamsFromAttribClass(byKeys.spec, &params));
    EXPECT_TRUE(params.description.Entries().empty());
    // Eleven characters hold "0x", eight hex digits and the terminating null.
    char name[11];
    AttribParamName(0x6d261bdeu, name);
    EXPECT_STREQ(name, "0x6d261bde");
    // The sky-light accessor reads 100 zero bytes without a collection.
    const Attrib::Gen::Accessor sky = SkyLightAttributes(0x33u);
    EXPECT_EQ(sky.GetLayoutSize(), 100u);
    EXPECT_EQ(sky.GetFixedClassKey(), kSkyLightClassKey);
    // Offset 96 is the last 32-bit field that fits into 100 bytes, so this read reaches the end of
    // the zero block.
    EXPECT_EQ(sky.Field<uint32_t>(96), 0u);
    EXPECT_EQ(SamplerStateAttributes(0x33u).GetCollection(), nullptr);
}

TEST(RenderRecords, ParamsFollowTheAttributeClassTypes)
{
    using Attrib::StringToKey;
    attribtest::OwnDatabaseScope database;
    nrtools::VaultWriter w("db");
    w.AddDatabase(8, 64,
                  {{"Attrib::Types::Vector4", 16}, {"bxm::fpu::cMatrix44", 64}, {"Qv::Reflection::Float", 4},
                   {"Qv::Reflection::Text", 4}});
    const uint32_t classKey = StringToKey("render_params_probe");
    nrtools::VaultClass c;
    c.key = classKey;
    c.collectionSlots = 4;
    // Keys chosen in ascending order, so the class keeps this order.
    c.definitions = {{0x10u, StringToKey("Attrib::Types::Vector4"), 0, 16, 3, 0x01},
                     {0x20u, StringToKey("Qv::Reflection::Text"), 0, 4, 0, 0},
                     {0x30u, StringToKey("bxm::fpu::cMatrix44"), 0, 64, 0, 0},
                     {0x40u, StringToKey("Qv::Reflection::Float"), 0, 4, 0, 0},
                     {0x50u, StringToKey("Attrib::Types::Vector4"), 0, 16, 0, 0}};
    w.AddClass(c);
    // "probe" has a float of its own; its parent "base" has the same float and a vector.
    auto floatBits = [](float f) {
        uint32_t u;
        // Copying the bytes yields the float's bit pattern as a word without breaking the aliasing
        // rules.
        std::memcpy(&u, &f, 4);
        return u;
    };
    const float vector[4] = {1, 2, 3, 4};
    // A vector does not fit into a node's single word, so it goes into the vault's data area and
    // the node stores its position. The floats are stored in their nodes directly.
    const uint32_t vectorAt = w.AddData(vector, sizeof vector);
    nrtools::VaultCollection base;
    base.key = StringToKey("base");
    base.classKey = classKey;
    base.nodes = {{0x40u, floatBits(9.0f), StringToKey("Qv::Reflection::Float"), 0x40},
                  {0x50u, vectorAt, StringToKey("Attrib::Types::Vector4"), 0x00}};
    w.AddCollection(base);
    nrtools::VaultCollection collection;
    collection.key = StringToKey("probe");
    collection.classKey = classKey;
    // The parent link lets "probe" supply attributes that it does not define itself: 0x50 exists
    // only in "base".
    collection.parentKey = base.key;
    collection.nodes = {{0x40u, floatBits(2.5f), StringToKey("Qv::Reflection::Float"), 0x40}};
    w.AddCollection(collection);
    ASSERT_TRUE(database.Load(nrtools::WriteVaultPack({{"db", w.Build()}})));

    eAttribParams params;
    ASSERT_TRUE(BuildParamsFromAttribClass(Attrib::RefSpec(classKey, StringToKey("probe")), &params));
    const auto& e = params.description.Entries();
    // Five definitions give four entries, because the text attribute has no parameter kind and is
    // left out.
    ASSERT_EQ(e.size(), 4u);
    // A register holds one 16-byte vector: three vectors take 3, a 64-byte matrix takes 4 and is
    // treated as a vector parameter, and a float takes 1. Each entry is named after its attribute
    // key in hex.
    struct Expected {
        const char* name;
        uint8_t kind;
        uint16_t registers;
    } expected[] = {{"0x00000010", kScopeVector, 3}, {"0x00000030", kScopeVector, 4},
                    {"0x00000040", kScopeFloat, 1}, {"0x00000050", kScopeVector, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(e[i].name, expected[i].name);
        EXPECT_EQ(e[i].kind, expected[i].kind) << i;
        EXPECT_EQ(e[i].registers, expected[i].registers) << i;
    }
    // The key is a CRC over four words for each entry: kind, attribute key, register count and 0.
    // Changing the order, the kinds or the counts therefore changes the key.
    const uint32_t words[16] = {kScopeVector, 0x10, 3, 0, kScopeVector, 0x30, 4, 0,
                                kScopeFloat,  0x40, 1, 0, kScopeVector, 0x50, 1, 0};
    EXPECT_EQ(params.key, UCrc32::HashBuffer(words, sizeof words));

    // The scope of those parameters takes the nearest collection's value of each attribute.
    eScopeFactory::cSchemaHandle schemaHandle;
    const eScopeFactory::cScopeSchema* schema =
        eScopeFactory::BuildNamedSchema("render params probe", params.description, &schemaHandle);
    ASSERT_NE(schema, nullptr);
    cParameterScope* scope = eScopeFactory::CreatePersistentScope(schema);
    ASSERT_NE(scope, nullptr);
    // Two of the four parameters have a value in "probe" or its parent. The float is 2.5 because
    // the child's node hides the parent's 9.0, while the vector comes from "base".
    EXPECT_EQ(BindScopeFromAttributes(scope, Attrib::RefSpec(classKey, StringToKey("probe"))), 2u);
    const auto* f = static_cast<const float*>(eScopeFactory::SlotOf(scope, schema->FindFloat("0x00000040")));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(*f, 2.5f);
    const auto* v = static_cast<const float*>(eScopeFactory::SlotOf(scope, schema->FindVector("0x00000050")));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[3], 4.0f);
    // Attribute 0x10 is defined by the class but has no value in either collection, so its slot
    // stays null.
    EXPECT_EQ(eScopeFactory::SlotOf(scope, schema->FindVector("0x00000010")), nullptr);
    EXPECT_EQ(BindScopeFromAttributes(nullptr, Attrib::RefSpec(classKey, StringToKey("probe"))), 0u);
    eScopeFactory::DestroyPersistentScope(scope);
}

TEST(RenderRecords, CaptureCallbackCopiesOnlyWhenEnabledAndResourcesAreReleased)
{
    using namespace host::d3d9;
    eResourceTestDevice device;
    ASSERT_TRUE(device.Ok());
    // The code under test draws through the global device, so the test device is swapped in here
    // and the previous one restored as the last step.
    IDirect3DDevice9* previous = gD3DDevice;
    gD3DDevice = device.device;
    IDirect3DSurface9* kept = nullptr;
    ASSERT_EQ(device.device->CreateRenderTarget(64, 64, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &kept), 0);
    IDirect3DTexture9* capture = nullptr;
    ASSERT_EQ(device.device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &capture),
              0);
    // The copy counter is not reset between runs, so the checks look at its change and not at its
    // value.
    const uint32_t copies = eCaptureCopies();
    eCaptureCallbackRecord r;
    r.keptColour = kept;
    r.captureTexture = capture;
    RunCaptureCallback(r);
    EXPECT_EQ(eCaptureCopies(), copies);
    r.enable = 1;
    RunCaptureCallback(r);
    EXPECT_EQ(eCaptureCopies(), copies + 1);
    EXPECT_GE(eCapturedFrameMilliseconds(), 0.0f);
    EXPECT_EQ(device.NewErrors(), 0u) << device.control->LastValidationMessage();

    // The record's present resources are released and cleared; the device keeps none of them.
    const size_t live = device.control->LiveResources();
    // Slots 0 and 10 are filled and the rest stay empty, so the release has to pass over the gaps.
    // The live count falling by 2 shows that these were the last references; the capture record
    // still holds both raw pointers and must not be run after this point.
    eDeviceResourceRecord resources;
    resources.slots[0].resource = kept;
    resources.slots[10].resource = capture;
    ReleaseDeviceResources(&resources);
    EXPECT_EQ(resources.slots[0].resource, nullptr);
    EXPECT_EQ(resources.slots[10].resource, nullptr);
    EXPECT_EQ(device.control->LiveResources(), live - 2);
    gD3DDevice = previous;
}

} // namespace
