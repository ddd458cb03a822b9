// The damage memory image: a system built from source, written by the image walk and read back,
// equals the source-built system record for record and snapshot for snapshot; malformed images are
// refused with the system left unloaded.
#include "game/damage/DamageImage.h"

#include "formats/damage/MemImageWriter.h"
#include "game/core/math/Curve.h"
#include "game/damage/DamageGeometry.h"
#include "game/damage/DamageSystem.h"
#include "game/damage/NameKey.h"
#include "game/damage/PartBuilder.h"
#include "game/damage/PartTreeUpdate.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/engine/events/EventSys.h"
#include "tests/game/damage/GeometryPanels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using damagetest::Face;
using damagetest::Panel;



// Car slot 3 is named HOOD and slot 9 SPOILER; no other slot has a name.
uint32_t SlotKeys(int slot)
{
    return slot == 3 ? MakeNameKey("HOOD") : slot == 9 ? MakeNameKey("SPOILER") : 0;
}

// A generated car built by the source path: a body with a hood held by a hinge and a latch (linked
// by BreakAfter, DamageTarget and LinkDamageLevel), two doors with a zone record and its mirror, a
// settings entry on a slot, and a socket with a fitted part and limits.
void BuildSourceCar(AttachSystemInPhysics& system)
{
    DamageGeometry geometry;
    geometry.nodes.push_back(Panel("BODY_CAR", -1));
    geometry.nodes.push_back(Panel("BODY_HOOD", 1));
    geometry.nodes.push_back(Panel("FFD_DOOR_LEFT", 1));
    geometry.nodes.push_back(Panel("FFD_DOOR_RIGHT", -2));
    geometry.nodes.push_back(Panel("MORPH_DOOR_LEFT_T2", 1, 0.25f));
    auto hinge = Panel("ATTACHMENT_RIGID_HINGE", 0);
    hinge->pivot[3] = bVector4{1.1f, 0.05f, 0.0f, 1.0f};
    hinge->hasProperties = true;
    hinge->properties =
        "Attach = CAR HOOD\nBreakAfter = RIGID_LATCH\nDamageTarget = RIGID_LATCH\nLinkDamageLevel = RIGID_LATCH\n";
    geometry.nodes.push_back(std::move(hinge));
    auto latch = Panel("ATTACHMENT_RIGID_LATCH", 0);
    latch->pivot[3] = bVector4{2.0f, 0.9f, 0.0f, 1.0f};
    latch->hasProperties = true;
    latch->properties = "Attach = CAR HOOD\n";
    geometry.nodes.push_back(std::move(latch));
    auto plane = Panel("COLLISION_MORPH_PLANE_2", 5);
    geometry.nodes.push_back(std::move(plane));

    ASSERT_TRUE(BuildPartsFromGeometry(geometry, {}, system.Tree(), &system.Zone(0)));
    SocketTable& table = system.Sockets();
    table.SetSlotKeySource(&SlotKeys);
    SocketSettingsEntry* settings = table.SettingsEntry("HOOD_PANEL", nullptr);
    settings->settings.kr = 3.5f;
    SlotEntry& slot = table.AddSlot(MakeNameKey("HOOD"), MakeNameKey("HOOD"));
    slot.slotId = 3;
    slot.settings = settings;
    slot.extraModelKey = 77;
    slot.extraValue = -3;
    AttachSocket& socket = table.AddSocket(MakeNameKey("CAR"), MakeNameKey("SPOILER"), "SPOILER_A");
    socket.slotId = 9;
    socket.partIndex = system.Tree().FindPart(MakeNameKey("DOOR_LEFT"), kLookupDeformable);
    socket.socketPartIndex = 0;
    socket.state = 1;
    socket.flags = kSocketLimitFlag;
    socket.contacts[0] = 2;
    socket.rest = IdentityMatrix();
    socket.rest.At(3, 1) = 0.75f;
    socket.limits[1][2] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    table.AssignCarSlots(system.Tree());
    system.WidenBoundsForVehicle();
    system.FinishLoad();
}

std::vector<uint8_t> WriteImage(AttachSystemInPhysics& system)
{
    MemImageWriter writer;
    EXPECT_TRUE(TransferDamageSystem(system, writer));
    return writer.Finish();
}

template <typename T>
bool Same(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

int IndexOf(PartTree& tree, const AttachPart* p)
{
    for (int i = 0; i < tree.PartCount(); ++i)
        if (&tree.Part(i) == p)
            return i;
    return -1;
}

int IndexOf(PartTree& tree, const AttachmentRecord* a)
{
    for (std::size_t i = 0; i < tree.Attachments().size(); ++i)
        if (&tree.Attachments()[i] == a)
            return int(i);
    return -1;
}

void ExpectSameLattice(const DeformLattice& a, const DeformLattice& b)
{
    ASSERT_EQ(a.ParticleCount(), b.ParticleCount());
    ASSERT_EQ(a.EdgeCount(), b.EdgeCount());
    EXPECT_EQ(a.Integrator(), b.Integrator());
    EXPECT_EQ(a.ChangeStamp(), b.ChangeStamp());
    EXPECT_EQ(a.SnapshotPending(), b.SnapshotPending());
    EXPECT_TRUE(Same(a.Settings(), b.Settings()));
    for (int i = 0; i < a.ParticleCount(); ++i) {
        EXPECT_TRUE(Same(a.Particles()[i], b.Particles()[i])) << i;
        EXPECT_TRUE(Same(a.RestParticles()[i], b.RestParticles()[i])) << i;
    }
    for (int i = 0; i < a.EdgeCount(); ++i)
        EXPECT_TRUE(Same(a.Edges()[i], b.Edges()[i])) << i;
}

// Every part, lattice, attachment, zone, skin and socket of two systems, links compared by index.
void ExpectSameSystem(AttachSystemInPhysics& a, AttachSystemInPhysics& b)
{
    PartTree& ta = a.Tree();
    PartTree& tb = b.Tree();
    ASSERT_EQ(ta.PartCount(), tb.PartCount());
    EXPECT_STREQ(a.CarName(), b.CarName());
    EXPECT_EQ(a.IsLoaded(), b.IsLoaded());
    EXPECT_EQ(a.IsActive(), b.IsActive());
    float la[3], ha[3], lb[3], hb[3];
    a.GetBounds(la, ha);
    b.GetBounds(lb, hb);
    EXPECT_TRUE(Same(la, lb) && Same(ha, hb));
    for (int z = 0; z < kDamageZoneCount; ++z)
        EXPECT_TRUE(Same(a.Zone(z), b.Zone(z))) << "zone shape " << z;
    for (int i = 0; i < ta.PartCount(); ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        AttachPart& p = ta.Part(i);
        AttachPart& q = tb.Part(i);
        EXPECT_EQ(p.flags, q.flags);
        EXPECT_EQ(p.nameKey, q.nameKey);
        EXPECT_EQ(p.renderModel, q.renderModel);
        EXPECT_EQ(p.partId, q.partId);
        EXPECT_TRUE(Same(p.own, q.own) && Same(p.worldCache, q.worldCache) && Same(p.restPose, q.restPose) &&
                    Same(p.local, q.local));
        EXPECT_TRUE(Same(p.anchor, q.anchor) && Same(p.lastTranslation, q.lastTranslation));
        EXPECT_TRUE(Same(p.frameBinding, q.frameBinding));
        EXPECT_EQ(p.boxLow, q.boxLow);
        EXPECT_EQ(p.boxHigh, q.boxHigh);
        EXPECT_EQ(IndexOf(ta, p.parent), IndexOf(tb, q.parent));
        EXPECT_EQ(IndexOf(ta, p.attachedTo), IndexOf(tb, q.attachedTo));
        ASSERT_EQ(p.children.size(), q.children.size());
        for (std::size_t k = 0; k < p.children.size(); ++k)
            EXPECT_EQ(IndexOf(ta, p.children[k]), IndexOf(tb, q.children[k]));
        ASSERT_EQ(p.attachments.size(), q.attachments.size());
        for (std::size_t k = 0; k < p.attachments.size(); ++k)
            EXPECT_EQ(IndexOf(ta, p.attachments[k]), IndexOf(tb, q.attachments[k]));
        ASSERT_EQ(p.lattice != nullptr, q.lattice != nullptr);
        if (p.lattice)
            ExpectSameLattice(*p.lattice, *q.lattice);
        ASSERT_EQ(p.zones.size(), q.zones.size());
        for (std::size_t z = 0; z < p.zones.size(); ++z) {
            ASSERT_EQ(p.zones[z] != nullptr, q.zones[z] != nullptr) << z;
            if (p.zones[z]) {
                EXPECT_EQ(p.zones[z]->key, q.zones[z]->key);
                EXPECT_EQ(p.zones[z]->damage, q.zones[z]->damage);
                EXPECT_EQ(p.zones[z]->generated, q.zones[z]->generated);
                EXPECT_EQ(p.zones[z]->directions, q.zones[z]->directions);
            }
        }
        ASSERT_EQ(p.skin != nullptr, q.skin != nullptr);
        if (p.skin) {
            EXPECT_EQ(p.skin->faces, q.skin->faces);
            ASSERT_EQ(p.skin->restInverse.size(), q.skin->restInverse.size());
            for (std::size_t k = 0; k < p.skin->restInverse.size(); ++k)
                EXPECT_TRUE(Same(p.skin->restInverse[k], q.skin->restInverse[k]) &&
                            Same(p.skin->faceMatrices[k], q.skin->faceMatrices[k]));
            EXPECT_EQ(p.skin->faceDamage, q.skin->faceDamage);
            EXPECT_TRUE(Same(p.skin->boundsMin, q.skin->boundsMin) && Same(p.skin->boundsMax, q.skin->boundsMax));
            EXPECT_EQ(p.skin->stamp, q.skin->stamp);
        }
    }
    ASSERT_EQ(ta.Attachments().size(), tb.Attachments().size());
    for (std::size_t i = 0; i < ta.Attachments().size(); ++i) {
        SCOPED_TRACE("attachment " + std::to_string(i));
        AttachmentRecord& x = ta.Attachments()[i];
        AttachmentRecord& y = tb.Attachments()[i];
        EXPECT_EQ(x.nameKey, y.nameKey);
        EXPECT_TRUE(Same(x.constraints, y.constraints));
        EXPECT_EQ(x.anchorParticle, y.anchorParticle);
        EXPECT_EQ(x.extraParticles, y.extraParticles);
        EXPECT_EQ(x.restAngles, y.restAngles);
        EXPECT_TRUE(Same(x.transform, y.transform) && Same(x.restTransform, y.restTransform) &&
                    Same(x.inverseTransform, y.inverseTransform) && Same(x.localTransform, y.localTransform));
        EXPECT_TRUE(Same(x.frameBinding, y.frameBinding));
        EXPECT_TRUE(Same(x.anchorPoint, y.anchorPoint) && Same(x.anchorRestPosition, y.anchorRestPosition));
        EXPECT_EQ(x.flags, y.flags);
        EXPECT_EQ(x.damageLevelMul, y.damageLevelMul);
        EXPECT_EQ(IndexOf(ta, x.heldPart), IndexOf(tb, y.heldPart));
        EXPECT_EQ(IndexOf(ta, x.anchorPart), IndexOf(tb, y.anchorPart));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(IndexOf(ta, x.linked[k]), IndexOf(tb, y.linked[k]));
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(IndexOf(ta, x.breakAfter[k]), IndexOf(tb, y.breakAfter[k]));
        EXPECT_EQ(IndexOf(ta, x.linkDamageLevel), IndexOf(tb, y.linkDamageLevel));
    }
    const auto& sa = a.Sockets().Sockets();
    const auto& sb = b.Sockets().Sockets();
    ASSERT_EQ(sa.size(), sb.size());
    for (std::size_t i = 0; i < sa.size(); ++i) {
        EXPECT_EQ(sa[i].socketPartKey, sb[i].socketPartKey);
        EXPECT_EQ(sa[i].slotKey, sb[i].slotKey);
        EXPECT_EQ(sa[i].slotId, sb[i].slotId);
        EXPECT_EQ(sa[i].modelName, sb[i].modelName);
        EXPECT_TRUE(Same(sa[i].contacts, sb[i].contacts));
        EXPECT_EQ(sa[i].partIndex, sb[i].partIndex);
        EXPECT_EQ(sa[i].socketPartIndex, sb[i].socketPartIndex);
        EXPECT_EQ(sa[i].linkedSocket, sb[i].linkedSocket);
        EXPECT_EQ(sa[i].flags, sb[i].flags);
        EXPECT_EQ(sa[i].state, sb[i].state);
        EXPECT_TRUE(Same(sa[i].rest, sb[i].rest));
        EXPECT_EQ(sa[i].limits, sb[i].limits);
    }
    EXPECT_EQ(a.Sockets().SettingsEntryCount(), b.Sockets().SettingsEntryCount());
    // The snapshots agree byte for byte.
    std::vector<uint8_t> snapA(a.WriteDamageState(nullptr, 0)), snapB(b.WriteDamageState(nullptr, 0));
    ASSERT_FALSE(snapA.empty());
    ASSERT_EQ(a.WriteDamageState(snapA.data(), snapA.size()), snapA.size());
    ASSERT_EQ(b.WriteDamageState(snapB.data(), snapB.size()), snapB.size());
    EXPECT_EQ(snapA, snapB);
}

// Damage rises linearly with speed: 1.0 at 100 mph.
struct LinearCurve {
    float x[2], y[2], y2[2];
    Curve curve;
    LinearCurve()
    {
        const float values[2] = {0.0f, 1.0f}, positions[2] = {0.0f, 100.0f};
        bCurveRange range{};
        bCurveFromPoints(values, positions, 2, &range, x, y, y2, 2);
        curve.Attach(range, x, y, y2, 2);
    }
};

struct MallocAllocator : EventSys::IAllocator {
    void* Allocate(std::size_t size, const char*) override { return std::malloc(size); }
    void Free(void* p, std::size_t, const char*) override { std::free(p); }
};

uint32_t Word(const std::vector<uint8_t>& b, std::size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

} // namespace

// A source-built car and the car loaded from its image, hit alike.
class DamageImageRoundTrip : public testing::Test {
protected:
    void SetUp() override
    {
        EventSys::Config config;
        config.allocator = &allocator;
        for (uint32_t& size : config.queueSize)
            size = 4096;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        for (int z = 0; z < 14; ++z) {
            collection.curves[z] = &curve.curve;
            collection.records[z][0] = 10.0f;
            collection.records[z][1] = 40.0f;
            collection.records[z][2] = 80.0f;
        }
    }
    void TearDown() override { EventSys::Shutdown(); }

    MallocAllocator allocator;
    LinearCurve curve;
    DamageCollection collection;
};

TEST_F(DamageImageRoundTrip, AnImageOfASourceBuiltCarReadsBackAsTheSameSystemAndStaysTheSameUnderImpacts)
{
    AttachSystemInPhysics source(nullptr);
    BuildSourceCar(source);
    ASSERT_EQ(source.Tree().Attachments().size(), 2u);
    const auto image = WriteImage(source);

    // The file's frame: chunk id and size, the data-block size, the two blocks, then the data.
    ASSERT_GT(image.size(), 2704u);
    EXPECT_EQ(Word(image, 0), kDamageImageChunkId);
    EXPECT_EQ(Word(image, 4) + 8, image.size());
    EXPECT_LE(2704 + std::size_t(Word(image, 12)), image.size());
    EXPECT_EQ((image.size() - 2704 - Word(image, 12)) % 4, 0u);

    AttachSystemInPhysics loaded(nullptr);
    loaded.Sockets().SetSlotKeySource(&SlotKeys);
    ASSERT_TRUE(LoadDamageImage(loaded, image.data(), image.size()));
    EXPECT_TRUE(loaded.IsLoaded());
    ExpectSameSystem(source, loaded);
    // Written again, the loaded system gives the same image.
    EXPECT_EQ(WriteImage(loaded), image);

    // The same seeded impacts keep them equal, and they do change the car.
    source.SetDamageCollection(&collection);
    loaded.SetDamageCollection(&collection);
    std::vector<uint8_t> before(source.WriteDamageState(nullptr, 0));
    source.WriteDamageState(before.data(), before.size());
    std::mt19937 random(52);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const bMatrix4 body = IdentityMatrix();
    for (int hit = 0; hit < 12; ++hit) {
        ImpactRecord r;
        r.kind = 2;
        r.contact[0] = 2.0f * unit(random);
        r.contact[1] = 0.5f + 0.5f * unit(random);
        r.contact[2] = 2.0f * unit(random);
        r.normal[2] = unit(random) < 0 ? -1.0f : 1.0f;
        r.relativeVelocity[2] = 25.0f * unit(random);
        r.sideVector[0][2] = 60.0f * unit(random);
        r.sideScalar[0] = 40.0f;
        r.otherBox.centre[0] = r.contact[0];
        r.otherBox.centre[2] = r.contact[2];
        r.otherBox.half[0] = r.otherBox.half[1] = r.otherBox.half[2] = 1.0f;
        EXPECT_EQ(source.ApplyImpact(r, body), loaded.ApplyImpact(r, body)) << hit;
        source.Update(body, 1.0f / 30.0f, false);
        loaded.Update(body, 1.0f / 30.0f, false);
    }
    std::vector<uint8_t> after(source.WriteDamageState(nullptr, 0));
    source.WriteDamageState(after.data(), after.size());
    EXPECT_NE(before, after);
    ExpectSameSystem(source, loaded);
}

TEST(DamageImage, CarSlotIdsCallbacksAndFragmentsAfterLoading)
{
    AttachSystemInPhysics source(nullptr);
    BuildSourceCar(source);
    source.Tree().Part(0).fragment = 1234;
    source.Tree().Part(0).flags |= kPartLatched;
    const auto image = WriteImage(source);

    AttachSystemInPhysics loaded(nullptr);
    loaded.Sockets().SetSlotKeySource(&SlotKeys);
    static int calls;
    calls = 0;
    EXPECT_EQ(loaded.CallWhenLoaded([](AttachSystemInPhysics& s, void*) { return ++calls + (s.IsLoaded() ? 10 : 0); },
                                    nullptr),
              -1);
    ASSERT_TRUE(LoadDamageImage(loaded, image.data(), image.size()));
    EXPECT_EQ(calls, 1); // run once, after the restore
    PartTree& tree = loaded.Tree();
    EXPECT_EQ(tree.Part(0).fragment, 0u);
    EXPECT_EQ(tree.Part(0).flags & kPartLatched, 0u);
    // HOOD is car slot 3; the body's name is no car slot: 115; the door at the socket has no
    // slot either, and being the part at a socket it ends with -1.
    const int hood = tree.FindPart(MakeNameKey("HOOD"), kLookupRigid);
    const int door = tree.FindPart(MakeNameKey("DOOR_LEFT"), kLookupDeformable);
    ASSERT_GE(hood, 0);
    ASSERT_EQ(door, loaded.Sockets().Sockets()[0].partIndex);
    EXPECT_EQ(tree.Part(hood).renderModel, 3);
    EXPECT_EQ(tree.Part(0).renderModel, kNoCarSlot);
    EXPECT_EQ(tree.Part(door).renderModel, 0xFFFF);
}

TEST(DamageImage, ASystemWithoutPartsStillTakesEveryFixedWord)
{
    AttachSystemInPhysics empty(nullptr);
    empty.FinishLoad();
    const auto image = WriteImage(empty);
    // Words: root, deforming, part list, free list, carried list, attachment list, bounds, holder,
    // query, slot entries, settings list, sockets, then the holder's two lists.
    EXPECT_EQ(image.size() - 2704 - Word(image, 12), 14u * 4);
    AttachSystemInPhysics loaded(nullptr);
    ASSERT_TRUE(LoadDamageImage(loaded, image.data(), image.size()));
    EXPECT_TRUE(loaded.IsLoaded());
    EXPECT_EQ(loaded.Tree().PartCount(), 0);
}

TEST(DamageImage, MalformedImagesAreRefusedAndLeaveTheSystemUnloaded)
{
    AttachSystemInPhysics source(nullptr);
    BuildSourceCar(source);
    const auto image = WriteImage(source);
    const std::size_t data = 2704, words = data + Word(image, 12);
    struct Case {
        const char* what;
        std::size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"wrong chunk id", 0, 0x3460E},
        {"chunk past the file", 4, uint32_t(image.size())},
        {"data block past the chunk", 12, uint32_t(image.size())},
        {"part count past the words", 20 + 992 + 24, 1000000},
        {"attachment count past the words", 20 + 992 + 40, 70000},
        {"root word outside the data block", words, 0xFFFFFFF0u},
        {"root not the first part", words, Word(image, words + 8) + 1},
        {"part word naming a record that runs past the data block", words + 12, Word(image, 12) - 100},
    };
    for (const Case& c : cases) {
        auto bad = image;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        AttachSystemInPhysics loaded(nullptr);
        EXPECT_FALSE(LoadDamageImage(loaded, bad.data(), bad.size())) << c.what;
        EXPECT_FALSE(loaded.IsLoaded()) << c.what;
        EXPECT_EQ(loaded.Tree().PartCount(), 0) << c.what;
    }
    for (std::size_t cut : {std::size_t(0), std::size_t(19), std::size_t(1000), data, words + 4, image.size() - 1}) {
        AttachSystemInPhysics loaded(nullptr);
        EXPECT_FALSE(LoadDamageImage(loaded, image.data(), cut)) << cut;
        EXPECT_FALSE(loaded.IsLoaded());
    }
    // Any one word of the image spoilt: loading either refuses it or yields a system whose links
    // stay inside it (the sanitizers watch every read). One system takes every load in turn.
    AttachSystemInPhysics loaded(nullptr);
    for (std::size_t at = 0; at + 4 <= image.size(); at += 4)
        for (uint32_t value : {0xFFFFFFFFu, 0x101u}) {
            auto bad = image;
            std::memcpy(bad.data() + at, &value, 4);
            if (LoadDamageImage(loaded, bad.data(), bad.size())) {
                bMatrix4 body = IdentityMatrix();
                loaded.Update(body, 1.0f / 60.0f, false);
            }
        }
}

// A rest angle outside a turn either way (or not a number) is refused when the image is read;
// one within a turn loads.
TEST(DamageImage, RestAnglesOutsideATurnAreRefusedOnLoad)
{
    const struct {
        float angle;
        bool loads;
    } cases[] = {{8.59e9f, false}, {-7.0f, false}, {std::nanf(""), false}, {HUGE_VALF, false},
                 {3.1415926f, true}, {-6.28f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        AttachSystemInPhysics source(nullptr);
        BuildSourceCar(source);
        ASSERT_FALSE(source.Tree().Attachments().empty());
        AttachmentRecord& a = source.Tree().Attachments()[0];
        TakeRestAngles(a);
        ASSERT_FALSE(a.restAngles.empty());
        a.restAngles[0][1] = c.angle;
        const auto image = WriteImage(source);
        AttachSystemInPhysics loaded(nullptr);
        EXPECT_EQ(LoadDamageImage(loaded, image.data(), image.size()), c.loads);
        EXPECT_EQ(loaded.IsLoaded(), c.loads);
        if (c.loads) {
            bMatrix4 body = IdentityMatrix();
            loaded.Update(body, 1.0f / 60.0f, false); // and the first update ends
        }
    }
}

// ---- through the file layer: the source path and the queued read of the image ----

#include "demo/DemoDamage.h"
#include "demo/DemoDamageCar.h"
#include "formats/damage/SocketDefaultsWriter.h"
#include "game/core/file/bFile.h"
#include "game/damage/DamageSettings.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

namespace {

class DamageImageFiles : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
        SetDamageSettingsDirectory("CARS\\Damage\\");
        const auto nodes = nrtools::DemoDamageNodes();
        Write("CARS/DEMO/DEMO_KIT00_DAMAGE.HVG", HvgWriter::File({}, nodes));
        const std::string defaults = nrtools::DemoSocketDefaults();
        Write("CARS/Damage/SocketDefaults.txt", std::vector<uint8_t>(defaults.begin(), defaults.end()));
    }
    void TearDown() override
    {
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
};

} // namespace

TEST_F(DamageImageFiles, TheDemoCarBuiltFromItsSourceFilesAndLoadedFromItsImageFileAreTheSame)
{
    AttachSystemInPhysics source(nullptr);
    ASSERT_TRUE(source.LoadDamageModel("DEMO"));
    EXPECT_GE(source.Tree().PartCount(), 5);
    EXPECT_EQ(source.Tree().Attachments().size(), 2u);
    MemImageWriter writer;
    ASSERT_TRUE(TransferDamageSystem(source, writer));
    Write("CARS/Damage/DEMO.damage", writer.Finish());

    // The image arrives through a queued read and is restored when the read's completion runs.
    AttachSystemInPhysics loaded(nullptr);
    ASSERT_TRUE(QueueDamageImageRead(loaded, "CARS\\Damage\\DEMO.damage"));
    EXPECT_FALSE(QueueDamageImageRead(loaded, "CARS\\Damage\\DEMO.damage")); // one read per system
    EXPECT_FALSE(loaded.IsLoaded());
    bWaitForReads(nullptr);
    ASSERT_TRUE(loaded.IsLoaded());
    ExpectSameSystem(source, loaded);

    // A missing image queues nothing; a system going away while its read is in flight drops it.
    AttachSystemInPhysics missing(nullptr);
    EXPECT_FALSE(QueueDamageImageRead(missing, "CARS\\Damage\\NOSUCH.damage"));
    {
        AttachSystemInPhysics leaving(nullptr);
        ASSERT_TRUE(QueueDamageImageRead(leaving, "CARS\\Damage\\DEMO.damage"));
    }
    bWaitForReads(nullptr);
}

// The demo car driven head on into a wall at 20 m/s: the collision record as the barrier contact
// handler fills it (contact on the front of the car's bounds, normal from the wall into the car,
// closing velocity along it, side A's velocity and velocity change) reaches the system through
// its collision entry, and the next sub-step dents the front particles.
TEST_F(DamageImageFiles, AWallHitThroughTheCollisionRecordDentsTheDemoCarsFront)
{
    AttachSystemInPhysics car(nullptr);
    ASSERT_TRUE(car.LoadDamageModel("DEMO"));
    ASSERT_TRUE(car.IsLoaded());
    float low[3], high[3];
    ASSERT_TRUE(car.GetBounds(low, high));
    bMatrix4 body = IdentityMatrix();
    car.Update(body, 1.0f / 60.0f, false);
    auto damaged = [&] {
        int n = 0;
        for (int i = 0; i < car.Tree().PartCount(); ++i)
            if (const DeformLattice* l = car.Tree().Part(i).lattice.get())
                for (int q = 0; q < l->ParticleCount(); ++q)
                    n += l->Particles()[q].damage > 0.0f ? 1 : 0;
        return n;
    };
    ASSERT_EQ(damaged(), 0);

    const float speed = 20.0f, mass = 1400.0f;
    Sim::Collision::Info record{};
    record.kindFlags = 2 | 0x8; // barrier, side B immovable
    record.contactPoint = bVector3{0.5f * (low[0] + high[0]), 0.5f * (low[1] + high[1]), high[2]};
    record.normal = bVector3{0.0f, 0.0f, -1.0f};
    const float closing[3] = {0.0f, 0.0f, -speed};
    for (int k = 0; k < 3; ++k)
        record.unread0[k] = std::bit_cast<uint32_t>(closing[k]);
    record.impact = mass * speed;
    record.velocity1 = bVector3{0.0f, 0.0f, speed};
    record.velocityPad = std::bit_cast<uint32_t>(speed);
    car.OnCollision(record);
    car.Update(body, 1.0f / 60.0f, false);
    EXPECT_GT(damaged(), 0);
}

// The demo car's front zone is a plane across its nose whose normal faces out of the car: the
// normal lies across the plane (square to both of its edges) and points from the car's centre
// towards the plane, so a hit from ahead is met by the zone (an upward normal on the upright
// plane never was: no hit damaged any zone).
TEST_F(DamageImageFiles, TheDemoCarsFrontZoneFacesOutOfItsNose)
{
    AttachSystemInPhysics car(nullptr);
    ASSERT_TRUE(car.LoadDamageModel("DEMO"));
    float low[3], high[3];
    ASSERT_TRUE(car.GetBounds(low, high));
    const DamageZone& front = car.Zone(3);
    const float* n = front.normal;
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    ASSERT_GT(length, 0.5f);
    float centre[3] = {};
    for (const auto& corner : front.corners)
        for (int k = 0; k < 3; ++k)
            centre[k] += 0.25f * corner[k];
    for (int edge : {1, 3}) {
        float along = 0.0f, span = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float e = front.corners[edge][k] - front.corners[0][k];
            along += e * n[k];
            span += e * e;
        }
        ASSERT_GT(span, 0.01f) << edge;
        EXPECT_NEAR(along / (length * std::sqrt(span)), 0.0f, 0.01f) << "the normal runs along edge " << edge;
    }
    float out = 0.0f;
    for (int k = 0; k < 3; ++k)
        out += (centre[k] - 0.5f * (low[k] + high[k])) * n[k];
    EXPECT_GT(out, 0.0f) << "the front zone faces into the car";
    // Its mirror partner (none for the middle zone) and the zones without a plane stay flat.
    EXPECT_EQ(car.Zone(7).normal[0] + car.Zone(7).normal[1] + car.Zone(7).normal[2], 0.0f);
}

TEST_F(DamageImageFiles, TheSourceSwitchBuildsFromSourceAndOffByDefault)
{
    EXPECT_FALSE(DamageLoadsFromSource()); // the image is the built-in way
    SetDamageLoadFromSource(true);
    EXPECT_TRUE(DamageLoadsFromSource());
    SetDamageLoadFromSource(false);
}

// A police car rams the demo car's nose corner at 23 m/s, 45 degrees off head on, from either
// side (as the arrest's rams do): its box misses the front zone, and the zone beside it on that
// side (the corner plane, or its mirror) takes the hit, crumples the bumper there and, by the
// demo's glass thresholds, cracks the windscreen (window 1). With the front zone alone, as the
// demo car had, no zone met such a hit and a rammed player's windscreen never cracked.
TEST_F(DamageImageFiles, ARamOnTheDemoCarsNoseCornerMeetsTheCornerZoneAndCracksTheWindscreen)
{
    AttachSystemInPhysics car(nullptr);
    ASSERT_TRUE(car.LoadDamageModel("DEMO"));
    LinearCurve curve; // the demo's curve: full damage at 100 mph
    DamageCollection collection;
    for (auto& c : collection.curves)
        c = &curve.curve;
    DamageZone zones[kDamageZoneCount];
    for (int z = 0; z < kDamageZoneCount; ++z)
        zones[z] = car.Zone(z);
    const bMatrix4 body = IdentityMatrix();
    const struct {
        float side; // the rammer's offset across the nose (physics x)
        int zone;
    } cases[] = {{-0.9f, 2}, {0.9f, 16}};
    for (const auto& c : cases) {
        // Physics axes: z forward, y up. The rammer heads back along the car, turned 45 degrees
        // towards the middle, its nose at the car's nose.
        const float t = 0.785398163f;
        const float heading[3] = {c.side < 0.0f ? std::sin(t) : -std::sin(t), 0.0f, -std::cos(t)};
        ImpactRecord r;
        r.kind = 1;
        const float speed = 23.0f;
        for (int k = 0; k < 3; ++k)
            r.relativeVelocity[k] = r.sideVector[1][k] = speed * heading[k];
        const float across[3] = {-heading[2], 0.0f, heading[0]};
        for (int k = 0; k < 3; ++k) {
            r.otherBox.axes[0][k] = across[k];
            r.otherBox.axes[1][k] = k == 1 ? 1.0f : 0.0f;
            r.otherBox.axes[2][k] = heading[k];
        }
        r.otherBox.half[0] = 0.92f, r.otherBox.half[1] = 0.7f, r.otherBox.half[2] = 2.4f;
        r.otherBox.centre[0] = c.side - 2.3f * heading[0];
        r.otherBox.centre[1] = 0.5f;
        r.otherBox.centre[2] = 2.0f - 2.3f * heading[2];
        float share[kDamageZoneCount];
        bool centred = false;
        float offset = 0.0f;
        ComputeZoneImpacts(r, true, body, zones, collection, false, share, centred, offset);
        EXPECT_EQ(share[3], 0.0f) << c.side << ": the front zone is missed";
        EXPECT_GT(share[c.zone], 0.4f) << c.side;
        for (int z = 0; z < kDamageZoneCount; ++z)
            if (z != c.zone) {
                EXPECT_EQ(share[z], 0.0f) << c.side << " zone " << z;
            }
        const LightGlassDamage glass =
            ZoneLightAndGlassDamage(c.zone, share[c.zone], nrtools::kDemoLightGlassThresholds);
        EXPECT_EQ(glass.windowsCracked & 1u, 1u) << c.side << ": the windscreen cracks";
        EXPECT_EQ(glass.windowsShattered, 0u);
    }
}
