/*
 * Checks lists of constraint atoms, typed records packed one after another, by walking them with
 * hkpCollectAtomInfo and comparing the schema bytes, solver results and temps it sums up. The
 * lists are structs or byte buffers that start out zeroed, so that the gaps between atoms read as
 * zero. Where error reports matter, a recording hkError is installed around the walk. The later
 * tests turn to modifiers: chains linked through m_child adjust the figures of a finished list,
 * and a begin and an end call bracket a collision response, with the caller holding the saved
 * state between them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/base/system/hkError.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"

namespace {

// Installs itself as the global error handler for its scope and keeps the ids it is sent.
// Instances must end in the reverse order of their creation, since each puts back the handler it
// found.
class Reports : public hkError {
public:
    std::vector<int> ids;
    hkError* previous;
    // The old handler is read in the initializer list, before the body overwrites s_instance; the
    // other way round, the destructor would restore a pointer to this object.
    Reports() : previous(hkError::s_instance) { hkError::s_instance = this; }
    ~Reports() override { hkError::s_instance = previous; }
    int message(int, int id, const char*, const char*, int) override
    {
        ids.push_back(id);
        return 0;
    }
    void setEnabled(int, bool) override {}
    bool isEnabled(int) override { return true; }
    void enableAll() override {}
    void sectionBegin(int, const char*) override {}
    void sectionEnd() override {}
};

struct HingeAtoms {
    hkpSetLocalTransformsConstraintAtom m_transforms;
    hkp2dAngConstraintAtom m_2dAng;
    hkpBallSocketConstraintAtom m_ballSocket;

    HingeAtoms()
    {
        // Clearing comes before the types are set, because it also wipes whatever the member
        // constructors wrote. It covers the padding too, which assigning the members would leave
        // undefined.
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        m_transforms.m_type = hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS;
        m_2dAng.m_type = hkpConstraintAtom::TYPE_2D_ANG;
        m_ballSocket.m_type = hkpConstraintAtom::TYPE_BALL_SOCKET;
    }
    // Ends at the last atom's own end and so leaves out the tail padding: the ball socket starts
    // at 148 and takes 2 bytes, giving 150, while sizeof rounds up to 160.
    static int length() { return int(offsetof(HingeAtoms, m_ballSocket) + sizeof(hkpBallSocketConstraintAtom)); }
};

// Takes the schema total before the largest schema, the reverse of the member order in
// hkpConstraintInfo. The checks don't stop the test, so one wrong list shows all its wrong figures
// at once.
void expectInfo(const hkpConstraintInfo& info, int schema, int maxSchema, int results, int temps)
{
    EXPECT_EQ(info.m_sizeOfSchemas, schema);
    EXPECT_EQ(info.m_maxSizeOfSchema, maxSchema);
    EXPECT_EQ(info.m_numSolverResults, results);
    EXPECT_EQ(info.m_numSolverElemTemps, temps);
}

TEST(ConstraintAtoms, HingeListReportsItsSchemaBytesResultsAndTemps)
{
    HingeAtoms hinge;
    EXPECT_EQ(HingeAtoms::length(), 150);
    EXPECT_EQ(sizeof(HingeAtoms), 160u);
    hkpConstraintAtomListInfo info;
    hkpCollectAtomInfo(&hinge, HingeAtoms::length(), info);
    // Header 16, the 2d angular atom 96 with 2 results and the ball socket 144 with 3; the
    // transforms atom adds nothing.
    expectInfo(info, 16 + 96 + 144, 0, 5, 5);
    // The info points at the caller's list and holds no copy, so the list has to outlive any use
    // of m_atoms.
    EXPECT_EQ(info.m_atoms, &hinge);
    EXPECT_EQ(info.m_sizeOfAllAtoms, 150);
}

TEST(ConstraintAtoms, ContactListFiguresFollowThePointCount)
{
    struct Case {
        int points, schema, maxSchema, results, temps;
    };
    // Results are the points plus 2, and one more from two points on: 1 point gives 3, 2 points
    // give 5. Temps stay one above the results. The largest schema exceeds the total by 32 bytes
    // for 0 and 1 points and equals it after that.
    const Case cases[] = {{0, 144, 176, 2, 3}, {1, 192, 224, 3, 4}, {2, 288, 288, 5, 6}, {3, 336, 336, 6, 7},
                          {4, 400, 400, 7, 8}};
    for (const Case& c : cases) {
        hkpSimpleContactConstraintAtom atom{};
        atom.m_type = hkpConstraintAtom::TYPE_CONTACT;
        atom.m_numContactPoints = uint16_t(c.points);
        hkpConstraintAtomListInfo info;
        hkpCollectAtomInfo(&atom, 48 + 32 * c.points, info);
        SCOPED_TRACE(c.points);
        expectInfo(info, c.schema, c.maxSchema, c.results, c.temps);
    }
}

TEST(ConstraintAtoms, EveryRowAtomCountsAndIsSteppedOverByItsSize)
{
    // A list of every row atom type, packed as a data would pack them.
    alignas(16) uint8_t buf[1024] = {};
    size_t pos = 0;
    // Appends one atom at the next multiple of align, which must be a power of two. After the
    // 2-byte atom of type 5, pos is 306 and the next atom goes to (306 + 3) & ~3 = 308. The list
    // ends at byte 648; further atoms must keep pos within buf.
    auto put = [&](int type, size_t size, size_t align, auto init) {
        pos = (pos + align - 1) & ~(align - 1);
        auto* a = reinterpret_cast<hkpConstraintAtom*>(buf + pos);
        a->m_type = uint16_t(type);
        // Runs after the type is written, so that it can fill in the axis counts on which an
        // atom's share depends.
        init(buf + pos);
        EXPECT_EQ(int(size), hkpConstraintAtom::getAtomSize(type)) << type;
        pos += size;
    };
    auto none = [](uint8_t*) {};
    put(2, 144, 16, none);
    put(3, 48, 16, none);
    put(4, 112, 16, none);
    put(5, 2, 2, none);
    put(6, 8, 4, none);
    put(7, 4, 2, none);
    put(8, 12, 4, none);
    put(9, 12, 4, none);
    put(10, 8, 4, none);
    put(11, 24, 8, none);
    put(12, 4, 2, none);
    // An atom with no constrained axes has no rows but still takes up its 4 bytes. The next one,
    // with 2 axes, adds 96 schema bytes, 2 results and 2 temps.
    put(13, 4, 2, [](uint8_t* p) { reinterpret_cast<hkpAngConstraintAtom*>(p)->m_numConstrainedAxes = 0; });
    put(13, 4, 2, [](uint8_t* p) { reinterpret_cast<hkpAngConstraintAtom*>(p)->m_numConstrainedAxes = 2; });
    put(14, 16, 4, none);
    put(15, 20, 4, none);
    put(16, 20, 4, none);
    put(17, 12, 4, [](uint8_t* p) { reinterpret_cast<hkpAngFrictionConstraintAtom*>(p)->m_numFrictionAxes = 3; });
    put(18, 24, 8, none);
    put(19, 96, 16, none);
    put(20, 64, 16, none);
    put(21, 4, 2, none);  // overwrite pivot: stepped over, contributes nothing
    put(7, 4, 2, none);
    // Installed only after the packing, so ids holds what the walk itself reports.
    Reports reports;
    hkpConstraintAtomListInfo info;
    hkpCollectAtomInfo(buf, int(pos), info);
    // The terms follow the order of the put calls, after 16 for the header. Types 2, 3, 4 and 21
    // have no term, and the 0 belongs to the atom without axes. The three friction axes of type 17
    // make 144 bytes, 3 results and 6 temps.
    const int schema = 16 + 144 + 48 + 48 + 64 + 64 + 64 + 80 + 96 + 0 + 96 + 48 + 48 + 48 + 144 + 64 + 192 + 64 + 48;
    const int results = 3 + 1 + 1 + 1 + 1 + 1 + 1 + 2 + 0 + 2 + 1 + 1 + 1 + 3 + 1 + 3 + 1 + 1;
    const int temps = 3 + 1 + 1 + 1 + 1 + 2 + 3 + 2 + 0 + 2 + 1 + 1 + 1 + 6 + 3 + 9 + 1 + 1;
    expectInfo(info, schema, 0, results, temps);
    EXPECT_TRUE(reports.ids.empty());
}

TEST(ConstraintAtoms, BridgeListAndPaddingAndWalkStops)
{
    hkpBridgeConstraintAtom bridge{};
    bridge.m_type = hkpConstraintAtom::TYPE_BRIDGE;
    hkpConstraintAtomListInfo info;
    hkpCollectAtomInfo(&bridge, int(sizeof(bridge)), info);
    expectInfo(info, 16, 0, 0, 0);

    // Zero bytes before an aligned atom are stepped over, also when they start on a boundary.
    alignas(16) uint8_t buf[64] = {};
    reinterpret_cast<hkpConstraintAtom*>(buf)->m_type = hkpConstraintAtom::TYPE_LIN;
    reinterpret_cast<hkpConstraintAtom*>(buf + 32)->m_type = hkpConstraintAtom::TYPE_STIFF_SPRING;
    // The info still holds the bridge's 16 bytes here; the expected 112 shows that each call
    // starts its sums afresh.
    hkpCollectAtomInfo(buf, 40, info);  // lin at 0, zero at 4 -> 16, zero at 16 -> 32, spring
    expectInfo(info, 16 + 48 + 48, 0, 2, 2);

    struct Case {
        uint16_t type;
        bool reported;
    };
    // Each of these types ends the walk, but only 22, 29 and 300 raise a report; 23 and 27 end it
    // silently.
    for (const Case& c : {Case{22, true}, Case{29, true}, Case{300, true}, Case{23, false}, Case{27, false}}) {
        alignas(16) uint8_t list[64] = {};
        reinterpret_cast<hkpConstraintAtom*>(list)->m_type = hkpConstraintAtom::TYPE_LIN;
        reinterpret_cast<hkpConstraintAtom*>(list + 4)->m_type = c.type;
        // A marker behind the stopping atom: if the walk went on to count it, the figures would be
        // 112 bytes and 2 results instead of 64 and 1.
        reinterpret_cast<hkpConstraintAtom*>(list + 52)->m_type = hkpConstraintAtom::TYPE_LIN;
        Reports reports;
        hkpCollectAtomInfo(list, 56, info);
        expectInfo(info, 16 + 48, 0, 1, 1);  // the walk stops at the atom and does not hang
        EXPECT_EQ(!reports.ids.empty(), c.reported) << c.type;
    }
}

TEST(ConstraintAtoms, ContactPropertiesStridingCountsUserDatas)
{
    hkpSimpleContactConstraintAtom atom{};
    atom.m_numUserDatasForBodyA = 1;
    // The striding is a stored value, so it has to be updated after either count changes. Going
    // from 1 user data to 4 raises it from 24 to 36, 4 bytes for each.
    atom.updatePropertiesStriding();
    EXPECT_EQ(atom.m_contactPointPropertiesStriding, 24);
    atom.m_numUserDatasForBodyB = 3;
    atom.updatePropertiesStriding();
    EXPECT_EQ(atom.m_contactPointPropertiesStriding, 36);
}

TEST(ConstraintAtoms, NativeLayoutsKeepPointerFreeOffsetsAndPlaceChildAt24)
{
    hkpMassChangerModifierConstraintAtom m{};
    const auto* base = reinterpret_cast<const uint8_t*>(&m);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&m.m_modifierAtomSize) - base, 16);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&m.m_childSize) - base, 18);
    // The child size at 18 ends at 20, and the 4 bytes after it align the 8-byte pointer. The
    // fields of the derived modifiers can then start at 32.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&m.m_child) - base, 24);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&m.m_factorA) - base, 32);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&m.m_factorB) - base, 36);
    hkpSoftContactModifierConstraintAtom s{};
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&s.m_maxAcceleration) - reinterpret_cast<const uint8_t*>(&s), 36);
    hkpMovingSurfaceModifierConstraintAtom v{};
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&v.m_velocity) - reinterpret_cast<const uint8_t*>(&v), 32);
}

TEST(ConstraintAtoms, ModifierChainsAddTheirSharesAndIgnoreTakesTheListOut)
{
    HingeAtoms hinge;
    hkpIgnoreModifierConstraintAtom ignore{};
    ignore.m_type = hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT;
    ignore.m_child = reinterpret_cast<hkpConstraintAtom*>(&hinge);
    ignore.m_childSize = uint16_t(HingeAtoms::length());
    hkpMassChangerModifierConstraintAtom mass{};
    mass.m_type = hkpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER;
    mass.m_child = reinterpret_cast<hkpConstraintAtom*>(&ignore);
    mass.m_childSize = uint16_t(HingeAtoms::length());
    hkpSoftContactModifierConstraintAtom soft{};
    soft.m_type = hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT;
    // The chain runs from soft through mass and ignore to the hinge list, and the walk is given
    // its outermost modifier.
    soft.m_child = reinterpret_cast<hkpConstraintAtom*>(&mass);

    hkpConstraintAtomListInfo hingeInfo;
    hkpCollectAtomInfo(&hinge, HingeAtoms::length(), hingeInfo);
    hkpConstraintInfo info = hingeInfo;
    EXPECT_EQ(hkpModifierConstraintAtom::addChainToConstraintInfo(&ignore, info), 0);
    expectInfo(info, 0, 0, 0, 0);  // 256 bytes (header included), 5 results, 5 temps taken out

    // The chain call changes the info in place, so each run starts from a new copy of the hinge's
    // figures.
    info = hingeInfo;
    EXPECT_EQ(hkpModifierConstraintAtom::addChainToConstraintInfo(&soft, info),
              hkpConstraintAtom::CALLBACK_REQUEST_SETUP_PPU_ONLY);
    // The soft contact and mass changer modifiers add 80 bytes between them, while the ignore
    // modifier takes out the hinge's 256.
    expectInfo(info, 256 + 80 - 256, 0, 0, 0);

    // On a contact list or a bridge the ignore modifier changes nothing.
    hkpSimpleContactConstraintAtom contact{};
    contact.m_type = hkpConstraintAtom::TYPE_CONTACT;
    hkpBridgeConstraintAtom bridge{};
    bridge.m_type = hkpConstraintAtom::TYPE_BRIDGE;
    for (hkpConstraintAtom* child :
         {reinterpret_cast<hkpConstraintAtom*>(&contact), reinterpret_cast<hkpConstraintAtom*>(&bridge)}) {
        ignore.m_child = child;
        // The largest schema comes first in this struct, then the schema total. Four different
        // numbers make a swapped field show up.
        hkpConstraintInfo same{1, 100, 7, 9};
        hkpModifierConstraintAtom::addChainToConstraintInfo(&ignore, same);
        expectInfo(same, 100, 1, 7, 9);
    }
}

TEST(ConstraintAtoms, SoftContactResponsesKeepTheirOwnSavedVelocitiesWhenInterleaved)
{
    hkpSoftContactModifierConstraintAtom soft{};
    soft.m_type = hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT;
    soft.m_tau = 0.25f;
    const hkVector4 n(0, 1, 0, 0);
    hkpModifierResponseMass mass{};
    hkpModifierResponseVelocity a1{hkVector4(1, 0, 0, 0), hkVector4(0, 0, 0, 0)};
    hkpModifierResponseVelocity b1{hkVector4(0, 0, 0, 0), hkVector4(0, 0, 2, 0)};
    hkpModifierResponseVelocity a2{hkVector4(8, 0, 0, 0), hkVector4(0, 0, 0, 0)};
    hkpModifierResponseVelocity b2{hkVector4(0, 0, 0, 0), hkVector4(0, 0, 0, 0)};
    hkpModifierResponseSaved saved1, saved2;
    hkpModifierCollisionResponseBegin(soft, n, mass, a1, mass, b1, saved1);
    // Begins before the first response has ended. If both shared one saved velocity, a1 would
    // blend with 8 instead of 1 and end at 7.25 instead of 2.
    hkpModifierCollisionResponseBegin(soft, n, mass, a2, mass, b2, saved2);  // a second response begins
    a1.m_linearVelocity.set(5, 0, 0, 0);
    b1.m_angularVelocity.set(0, 0, 6, 0);
    a2.m_linearVelocity.set(4, 0, 0, 0);
    hkpModifierCollisionResponseEnd(soft, n, a1, b1, saved1);
    hkpModifierCollisionResponseEnd(soft, n, a2, b2, saved2);
    // The end call keeps tau of the new velocity and 1 - tau of the saved one: 1.25 + 0.75 = 2.
    EXPECT_FLOAT_EQ(a1.m_linearVelocity.v[0], 0.25f * 5 + 0.75f * 1);
    EXPECT_FLOAT_EQ(b1.m_angularVelocity.v[2], 0.25f * 6 + 0.75f * 2);
    EXPECT_FLOAT_EQ(a2.m_linearVelocity.v[0], 0.25f * 4 + 0.75f * 8);
}

TEST(ConstraintAtoms, MassChangerScalesMassesAndMovingSurfaceAddsItsTangentialVelocity)
{
    hkpMassChangerModifierConstraintAtom mc{};
    mc.m_type = hkpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER;
    mc.m_factorA = 2.0f;
    mc.m_factorB = 0.5f;
    hkpModifierResponseMass ma{}, mb{};
    ma.m_inverseMass = 1.0f;
    ma.m_inverseInertiaWorld.setDiagonal(1, 2, 3);
    mb.m_inverseMass = 4.0f;
    mb.m_inverseInertiaWorld.setDiagonal(4, 4, 4);
    hkpModifierResponseVelocity va{}, vb{};
    hkpModifierResponseSaved saved;
    const hkVector4 n(0, 1, 0, 0);
    hkpModifierCollisionResponseBegin(mc, n, ma, va, mb, vb, saved);
    // The factors multiply the inverse mass and inertia, so a factor above 1 makes a body lighter:
    // A goes from 1 to 2, B from 4 to 2.
    EXPECT_FLOAT_EQ(ma.m_inverseMass, 2.0f);
    EXPECT_FLOAT_EQ(ma.m_inverseInertiaWorld(2, 2), 6.0f);
    EXPECT_FLOAT_EQ(mb.m_inverseMass, 2.0f);
    EXPECT_FLOAT_EQ(mb.m_inverseInertiaWorld(0, 0), 2.0f);

    hkpMovingSurfaceModifierConstraintAtom ms{};
    ms.m_type = hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE;
    ms.m_velocity.set(3, 5, 0, 0);
    // With the normal along y, the 5 in the surface velocity drops out and body B gains (3, 0, 0).
    hkpModifierCollisionResponseBegin(ms, n, ma, va, mb, vb, saved);
    // Only the surface velocity's part along the contact plane is added.
    EXPECT_FLOAT_EQ(vb.m_linearVelocity.v[0], 3.0f);
    EXPECT_FLOAT_EQ(vb.m_linearVelocity.v[1], 0.0f);
    hkpModifierCollisionResponseEnd(ms, n, va, vb, saved);
    // The end call takes the surface velocity out again; as nothing changed B in between, it is
    // back at 0.
    EXPECT_FLOAT_EQ(vb.m_linearVelocity.v[0], 0.0f);
}

} // namespace
