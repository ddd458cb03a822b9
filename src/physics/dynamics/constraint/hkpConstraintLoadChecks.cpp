/*
 * Decides whether a constraint object read from a file may be used, by looking up its class name
 * in one of two tables and running the function found there. The first table reads only stored
 * values: atom types, axes, runtime offsets, motor types and the bodies of an instance. The second
 * runs once objects are finished, because it calls virtual methods to compare an instance with its
 * data and to measure sizes. Both go through the same lookup, which refuses a null name or object
 * and passes a class that has no row. Fixed kinds share one template, which tests every listed
 * type before it uses any field.
 */
#include "physics/dynamics/constraint/hkpConstraintLoadChecks.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/string/hkString.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPointToPlaneConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPrismaticConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPulleyConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpRotationalConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpStiffSpringConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpWheelConstraintData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"

namespace {

using Atom = hkpConstraintAtom;

// ---- atoms -----------------------------------------------------------------------------------

// The type each atom record is written with.
template <class A>
constexpr uint16_t typeOfAtom()
{
    // Just one branch is compiled for each A, so the mapping costs nothing at run time. A new atom
    // class needs its own branch here and an atomSound overload before a kind can list it.
    if constexpr (std::is_same_v<A, hkpSetLocalTransformsConstraintAtom>) {
        return Atom::TYPE_SET_LOCAL_TRANSFORMS;
    } else if constexpr (std::is_same_v<A, hkpSetLocalTranslationsConstraintAtom>) {
        return Atom::TYPE_SET_LOCAL_TRANSLATIONS;
    } else if constexpr (std::is_same_v<A, hkpSetLocalRotationsConstraintAtom>) {
        return Atom::TYPE_SET_LOCAL_ROTATIONS;
    } else if constexpr (std::is_same_v<A, hkpBallSocketConstraintAtom>) {
        return Atom::TYPE_BALL_SOCKET;
    } else if constexpr (std::is_same_v<A, hkpStiffSpringConstraintAtom>) {
        return Atom::TYPE_STIFF_SPRING;
    } else if constexpr (std::is_same_v<A, hkpLinConstraintAtom>) {
        return Atom::TYPE_LIN;
    } else if constexpr (std::is_same_v<A, hkpLinSoftConstraintAtom>) {
        return Atom::TYPE_LIN_SOFT;
    } else if constexpr (std::is_same_v<A, hkpLinLimitConstraintAtom>) {
        return Atom::TYPE_LIN_LIMIT;
    } else if constexpr (std::is_same_v<A, hkpLinFrictionConstraintAtom>) {
        return Atom::TYPE_LIN_FRICTION;
    } else if constexpr (std::is_same_v<A, hkpLinMotorConstraintAtom>) {
        return Atom::TYPE_LIN_MOTOR;
    } else if constexpr (std::is_same_v<A, hkp2dAngConstraintAtom>) {
        return Atom::TYPE_2D_ANG;
    } else if constexpr (std::is_same_v<A, hkpAngConstraintAtom>) {
        return Atom::TYPE_ANG;
    } else if constexpr (std::is_same_v<A, hkpAngLimitConstraintAtom>) {
        return Atom::TYPE_ANG_LIMIT;
    } else if constexpr (std::is_same_v<A, hkpTwistLimitConstraintAtom>) {
        return Atom::TYPE_TWIST_LIMIT;
    } else if constexpr (std::is_same_v<A, hkpConeLimitConstraintAtom>) {
        return Atom::TYPE_CONE_LIMIT;
    } else if constexpr (std::is_same_v<A, hkpAngFrictionConstraintAtom>) {
        return Atom::TYPE_ANG_FRICTION;
    } else if constexpr (std::is_same_v<A, hkpAngMotorConstraintAtom>) {
        return Atom::TYPE_ANG_MOTOR;
    } else if constexpr (std::is_same_v<A, hkpRagdollMotorConstraintAtom>) {
        return Atom::TYPE_RAGDOLL_MOTOR;
    } else {
        // Reached by whatever no branch above named. The assertion stops compilation for an
        // unknown atom, which would otherwise silently be given the pulley type.
        static_assert(std::is_same_v<A, hkpPulleyConstraintAtom>, "atom without a stored type");
        return Atom::TYPE_PULLEY;
    }
}

// Where an atom's runtime lies: the solver results before it take 8 bytes each, and the atom
// addresses its own state from there.
struct RuntimePlace {
    // Also the position of this atom's own results, since results are packed from the start of the
    // block.
    int resultsBefore; // bytes of the results of the atoms before this one
    int runtimeSize;   // the kind's whole runtime block

    // [offset, offset + bytes) from this atom's results lies inside the block.
    bool holds(int offset, int bytes) const
    {
        // Widened to 64 bits before adding, so that a huge stored offset cannot overflow int and
        // wrap into range. With 16 bytes of results before, a block of 64 and 4 bytes wanted,
        // offset 44 gives 60 and ends exactly at 64, which passes, while 45 ends at 65 and fails.
        // An offset of -16 gives 0 and still lies inside the block; -17 does not.
        const int64_t from = int64_t(resultsBefore) + offset;
        return from >= 0 && from + bytes <= runtimeSize;
    }
};

// Taking the index as unsigned makes a single comparison enough: a negative value would arrive as
// a very large one and fail.
bool isAxis(unsigned axis)
{
    return axis <= 2;
}

// An axis range [first, first + count) of the three axes, at least one.
bool isAxisRange(unsigned first, unsigned count)
{
    // First 1 with count 2 reaches 3 and passes; first 2 with count 2 reaches 4 and fails. A count
    // of 0 is refused even when first is a valid axis.
    return count >= 1 && first + count <= 3;
}

// What the solver reads of each atom besides its type.
bool atomSound(const hkpSetLocalTransformsConstraintAtom&, const RuntimePlace&)
{
    // This atom and the five after it have no index or offset tested here. They still need
    // overloads, because checkFixedKind calls atomSound for every atom a kind lists.
    return true;
}
bool atomSound(const hkpSetLocalTranslationsConstraintAtom&, const RuntimePlace&)
{
    return true;
}
bool atomSound(const hkpSetLocalRotationsConstraintAtom&, const RuntimePlace&)
{
    return true;
}
bool atomSound(const hkpBallSocketConstraintAtom&, const RuntimePlace&)
{
    return true;
}
bool atomSound(const hkpStiffSpringConstraintAtom&, const RuntimePlace&)
{
    return true;
}
bool atomSound(const hkpPulleyConstraintAtom&, const RuntimePlace&)
{
    return true;
}
bool atomSound(const hkpLinConstraintAtom& a, const RuntimePlace&)
{
    return isAxis(a.m_axisIndex);
}
bool atomSound(const hkpLinSoftConstraintAtom& a, const RuntimePlace&)
{
    return isAxis(a.m_axisIndex);
}
bool atomSound(const hkpLinLimitConstraintAtom& a, const RuntimePlace&)
{
    return isAxis(a.m_axisIndex);
}
bool atomSound(const hkpLinFrictionConstraintAtom& a, const RuntimePlace&)
{
    return isAxis(a.m_frictionAxis);
}
bool atomSound(const hkp2dAngConstraintAtom& a, const RuntimePlace&)
{
    return isAxis(a.m_freeRotationAxis);
}
bool atomSound(const hkpAngConstraintAtom& a, const RuntimePlace&)
{
    // The first axis and the count are judged together, since each can be within bounds alone
    // while their sum runs past the third axis.
    return isAxisRange(a.m_firstConstrainedAxis, a.m_numConstrainedAxes);
}
bool atomSound(const hkpAngLimitConstraintAtom& a, const RuntimePlace&)
{
    return isAxis(a.m_limitAxis);
}
bool atomSound(const hkpTwistLimitConstraintAtom& a, const RuntimePlace&)
{
    return isAxis(a.m_twistAxis) && isAxis(a.m_refAxis);
}
// The mode is compared with a named enumerator because it selects a way of measuring and is no
// index. For the offset, 0 and 1 pass without looking at the runtime block. With 24 bytes of
// results before, an offset of 16 names bytes 40 to 43, so the block must be at least 44 bytes
// long.
bool atomSound(const hkpConeLimitConstraintAtom& a, const RuntimePlace& place)
{
    // offsets 0 and 1 turn the stabilisation off; others name a float of the runtime
    return isAxis(a.m_twistAxisInA) && isAxis(a.m_refAxisInB) &&
           a.m_angleMeasurementMode <= hkpConeLimitConstraintAtom::ZERO_WHEN_VECTORS_PERPENDICULAR &&
           (a.m_memOffsetToAngleOffset <= 1 || place.holds(a.m_memOffsetToAngleOffset, 4));
}
bool atomSound(const hkpAngFrictionConstraintAtom& a, const RuntimePlace&)
{
    return isAxisRange(a.m_firstFrictionAxis, a.m_numFrictionAxes);
}
// Both offsets count from this atom's own results: one byte for the initialized flag, four for the
// previous target position.
bool atomSound(const hkpLinMotorConstraintAtom& a, const RuntimePlace& place)
{
    return isAxis(a.m_motorAxis) && place.holds(a.m_initializedOffset, 1) &&
           place.holds(a.m_previousTargetPositionOffset, 4);
}
// Here 0 means that no limit is named, so it skips the last test. Any other value must leave room
// for one whole 8-byte solver result, the same size that RuntimePlace counts per result.
bool atomSound(const hkpAngMotorConstraintAtom& a, const RuntimePlace& place)
{
    // the corresponding limit's result (impulse and residual) when one is named
    return isAxis(a.m_motorAxis) && place.holds(a.m_initializedOffset, 1) &&
           place.holds(a.m_previousTargetAngleOffset, 4) &&
           (a.m_correspondingAngLimitSolverResultOffset == 0 ||
            place.holds(a.m_correspondingAngLimitSolverResultOffset, 8));
}
bool atomSound(const hkpRagdollMotorConstraintAtom& a, const RuntimePlace& place)
{
    // three motors: a flag byte and a previous target float each
    return place.holds(a.m_initializedOffset, 3) && place.holds(a.m_previousTargetAnglesOffset, 12);
}

// The runtime block a kind asks for (the same for every instance of the kind's fixed atoms), from
// a data of the kind built on the stack (it owns nothing and needs no memory).
template <class T>
int runtimeSizeOf()
{
    // Evaluated on the first call for each T and then reused. A fresh probe is asked instead of
    // the loaded object, because getRuntimeInfo is virtual and the loaded object is not yet
    // finished at this stage.
    static const int size = [] {
        const T probe;
        hkpConstraintData::RuntimeInfo info;
        probe.getRuntimeInfo(true, info);
        return info.m_sizeOfExternalRuntime;
    }();
    return size;
}

// A kind of fixed atoms: every atom member holds its record's type, then each atom's fields are
// sound with its place in the runtime (the results of the atoms before it counted as the solver
// counts them).
template <class T, auto... ATOMS>
HK_READS_LOADED_OBJECT bool checkFixedKind(const void* p)
{
    // The cast is unchecked: p has to point at a T, which rests on the table pairing the class
    // name with the right template argument.
    const T& data = *static_cast<const T*>(p);
    const auto& atoms = data.m_atoms;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&atoms);
    // The fold stops at the first wrong type. It has to finish before the next step, because
    // hkpCollectAtomInfo gets only raw bytes and a length, so the stored types are what tells it
    // which atoms it is walking over.
    const bool typed =
        (((atoms.*ATOMS).m_type == typeOfAtom<std::remove_cvref_t<decltype(atoms.*ATOMS)>>()) && ...);
    if (!typed) {
        return false;
    }
    const int runtimeSize = runtimeSizeOf<T>();
    auto sound = [&](const auto& atom) {
        // A new count for each atom, taken over the bytes from the start of the atoms up to this
        // one. It depends on the atom's address, so the order of the template arguments does not
        // change it. If the atoms before yield 3 results, resultsBefore is 24 and a stored offset
        // of 8 means byte 32 of the runtime.
        hkpConstraintAtomListInfo prefix;
        hkpCollectAtomInfo(base, int(reinterpret_cast<const uint8_t*>(&atom) - base), prefix);
        return atomSound(atom, RuntimePlace{8 * prefix.m_numSolverResults, runtimeSize});
    };
    // Only the members named in ATOMS are visited, so an atom added to a kind must be added to its
    // table row as well.
    return (sound(atoms.*ATOMS) && ...);
}

// ---- chains, motors, instances ---------------------------------------------------------------

template <class T>
HK_READS_LOADED_OBJECT bool checkChainData(const void* p)
{
    const T& data = *static_cast<const T*>(p);
    // At least one link is needed; together with the later rule of one body more than links, that
    // gives a chain two bodies or more. The link entries themselves are not examined.
    return data.m_atoms.m_type == Atom::TYPE_BRIDGE && data.m_infos.getSize() >= 1;
}

template <int TYPE>
HK_READS_LOADED_OBJECT bool checkMotor(const void* p)
{
    // This must see the stored value, so it belongs before finishing: the finishing constructors
    // of the motors overwrite m_type with the type of their class, after which a mismatch no
    // longer shows.
    return static_cast<const hkpConstraintMotor*>(p)->m_type == TYPE;
}

HK_READS_LOADED_OBJECT bool checkInstance(const void* p)
{
    const hkpConstraintInstance& c = *static_cast<const hkpConstraintInstance*>(p);
    // One slot may be null, but the two must differ: (A, null) passes, while (A, A) and (null,
    // null) fail. Pointers are only compared here, never followed, as the objects behind them may
    // not be finished.
    const bool entities = (c.m_entities[0] || c.m_entities[1]) && c.m_entities[0] != c.m_entities[1];
    return c.m_data && entities && c.m_priority >= hkpConstraintInstance::PRIORITY_PSI &&
           c.m_priority <= hkpConstraintInstance::PRIORITY_TOI_FORCED;
}

HK_READS_LOADED_OBJECT bool checkChainInstance(const void* p)
{
    // A chain instance must first meet the rules of a plain instance, since the table runs only
    // the one function its name selects.
    if (!checkInstance(p)) {
        return false;
    }
    const hkpConstraintChainInstance& c = *static_cast<const hkpConstraintChainInstance*>(p);
    for (const hkpEntity* e : c.m_chainedEntities) {
        if (!e) {
            return false;
        }
    }
    // An empty list skips the loop and is refused here, as is a single body.
    return c.m_chainedEntities.getSize() >= 2;
}

// One row of a table. The check takes an untyped pointer, so nothing but the name ties the object
// to the type the function casts to; a wrong pairing would read the object with another class's
// layout.
struct ConstraintCheck {
    const char* name;
    bool (*check)(const void*);
};

using Ball = hkpBallAndSocketConstraintData;
using Hinge = hkpHingeConstraintData;
using HingeLimits = hkpHingeLimitsData;
using LimitedHinge = hkpLimitedHingeConstraintData;
using PointToPlane = hkpPointToPlaneConstraintData;
using Prismatic = hkpPrismaticConstraintData;
using Pulley = hkpPulleyConstraintData;
using Ragdoll = hkpRagdollConstraintData;
using RagdollLimits = hkpRagdollLimitsData;
using Rotational = hkpRotationalConstraintData;
using StiffSpring = hkpStiffSpringConstraintData;
using Wheel = hkpWheelConstraintData;

// Names are matched exactly and inheritance plays no part, so a derived class needs its own row,
// as the chain instance has beside the plain one.
const ConstraintCheck g_loadChecks[] = {
    {"hkpBallAndSocketConstraintData",
     &checkFixedKind<Ball, &Ball::Atoms::m_pivots, &Ball::Atoms::m_ballSocket>},
    {"hkpHingeConstraintData",
     &checkFixedKind<Hinge, &Hinge::Atoms::m_transforms, &Hinge::Atoms::m_2dAng, &Hinge::Atoms::m_ballSocket>},
    {"hkpHingeLimitsData", &checkFixedKind<HingeLimits, &HingeLimits::Atoms::m_rotations,
                                           &HingeLimits::Atoms::m_angLimit, &HingeLimits::Atoms::m_2dAng>},
    {"hkpLimitedHingeConstraintData",
     &checkFixedKind<LimitedHinge, &LimitedHinge::Atoms::m_transforms, &LimitedHinge::Atoms::m_angMotor,
                     &LimitedHinge::Atoms::m_angFriction, &LimitedHinge::Atoms::m_angLimit,
                     &LimitedHinge::Atoms::m_2dAng, &LimitedHinge::Atoms::m_ballSocket>},
    {"hkpPointToPlaneConstraintData",
     &checkFixedKind<PointToPlane, &PointToPlane::Atoms::m_transforms, &PointToPlane::Atoms::m_lin>},
    {"hkpPrismaticConstraintData",
     &checkFixedKind<Prismatic, &Prismatic::Atoms::m_transforms, &Prismatic::Atoms::m_motor,
                     &Prismatic::Atoms::m_friction, &Prismatic::Atoms::m_ang, &Prismatic::Atoms::m_lin0,
                     &Prismatic::Atoms::m_lin1, &Prismatic::Atoms::m_linLimit>},
    {"hkpPulleyConstraintData",
     &checkFixedKind<Pulley, &Pulley::Atoms::m_translations, &Pulley::Atoms::m_pulley>},
    {"hkpRagdollConstraintData",
     &checkFixedKind<Ragdoll, &Ragdoll::Atoms::m_transforms, &Ragdoll::Atoms::m_ragdollMotors,
                     &Ragdoll::Atoms::m_angFriction, &Ragdoll::Atoms::m_twistLimit, &Ragdoll::Atoms::m_coneLimit,
                     &Ragdoll::Atoms::m_planesLimit, &Ragdoll::Atoms::m_ballSocket>},
    {"hkpRagdollLimitsData",
     &checkFixedKind<RagdollLimits, &RagdollLimits::Atoms::m_rotations, &RagdollLimits::Atoms::m_twistLimit,
                     &RagdollLimits::Atoms::m_coneLimit, &RagdollLimits::Atoms::m_planesLimit>},
    {"hkpRotationalConstraintData",
     &checkFixedKind<Rotational, &Rotational::Atoms::m_rotations, &Rotational::Atoms::m_ang>},
    {"hkpStiffSpringConstraintData",
     &checkFixedKind<StiffSpring, &StiffSpring::Atoms::m_pivots, &StiffSpring::Atoms::m_spring>},
    {"hkpWheelConstraintData",
     &checkFixedKind<Wheel, &Wheel::Atoms::m_suspensionBase, &Wheel::Atoms::m_lin0Limit, &Wheel::Atoms::m_lin0Soft,
                     &Wheel::Atoms::m_lin1, &Wheel::Atoms::m_lin2, &Wheel::Atoms::m_steeringBase,
                     &Wheel::Atoms::m_2dAng>},
    {"hkpStiffSpringChainData", &checkChainData<hkpStiffSpringChainData>},
    {"hkpBallSocketChainData", &checkChainData<hkpBallSocketChainData>},
    {"hkpPoweredChainData", &checkChainData<hkpPoweredChainData>},
    {"hkpPositionConstraintMotor", &checkMotor<hkpConstraintMotor::TYPE_POSITION>},
    {"hkpVelocityConstraintMotor", &checkMotor<hkpConstraintMotor::TYPE_VELOCITY>},
    {"hkpSpringDamperConstraintMotor", &checkMotor<hkpConstraintMotor::TYPE_SPRING_DAMPER>},
    {"hkpCallbackConstraintMotor", &checkMotor<hkpConstraintMotor::TYPE_CALLBACK>},
    {"hkpConstraintInstance", &checkInstance},
    {"hkpConstraintChainInstance", &checkChainInstance},
};

// ---- once finished ---------------------------------------------------------------------------

// The counts the world keeps of a constraint are 16 bits wide.
bool fitsWorldRecord(const hkpConstraintData& data, bool wantRuntime)
{
    hkpConstraintData::ConstraintInfo info;
    data.getConstraintInfo(info);
    hkpConstraintData::RuntimeInfo runtime;
    data.getRuntimeInfo(wantRuntime, runtime);
    // Negative values are refused along with large ones. 65535 passes; 65536 would turn into 0
    // when stored in 16 bits.
    auto fits = [](int v) { return v >= 0 && v <= 0xFFFF; };
    return fits(info.m_sizeOfSchemas) && fits(info.m_maxSizeOfSchema) && fits(info.m_numSolverResults) &&
           fits(info.m_numSolverElemTemps) && fits(info.m_sizeOfAllAtoms) && fits(runtime.m_numSolverResults) &&
           fits(runtime.m_sizeOfExternalRuntime);
}

HK_READS_LOADED_OBJECT bool checkFinishedInstance(const void* p)
{
    const hkpConstraintInstance& c = *static_cast<const hkpConstraintInstance*>(p);
    const hkpConstraintData* data = c.m_data;
    // Comes before the getType calls below, which go through the virtual tables being tested for
    // here.
    if (!data || !hkVtableOf(data) || !hkVtableOf(&c)) {
        return false; // a data of a class that is not finished could not be called
    }
    // Chain kinds are recognised by their place in the enumeration: every type from the begin
    // marker upwards counts as a chain.
    const bool chainData = data->getType() >= hkpConstraintData::BEGIN_CONSTRAINT_CHAIN_TYPES;
    // Both class names lead to this function, so the type of the instance decides whether it may
    // be cast to a chain instance.
    if (c.getType() == hkpConstraintInstance::TYPE_CHAIN) {
        const auto& chain = static_cast<const hkpConstraintChainInstance&>(c);
        // Testing chainData first keeps the cast to hkpConstraintChainData from being applied to
        // another kind. A chain with 3 links needs exactly 4 bodies.
        if (!chainData || static_cast<const hkpConstraintChainData*>(data)->getNumConstraintInfos() + 1 !=
                              chain.m_chainedEntities.getSize()) {
            return false;
        }
    } else if (chainData) {
        return false;
    }
    // Sizes are asked for with and without the runtime, because the answer may depend on that flag
    // and either one has to fit.
    return fitsWorldRecord(*data, true) && fitsWorldRecord(*data, false);
}

const ConstraintCheck g_finishedChecks[] = {
    {"hkpConstraintInstance", &checkFinishedInstance},
    {"hkpConstraintChainInstance", &checkFinishedInstance},
};

// Scans the table in order and lets the first row with an equal name decide.
hkResult runTable(const ConstraintCheck* table, int count, const char* className, const void* object)
{
    if (!className || !object) {
        return HK_FAILURE;
    }
    for (int i = 0; i < count; ++i) {
        if (hkStringCompare(className, table[i].name) == 0) {
            return table[i].check(object) ? HK_SUCCESS : HK_FAILURE;
        }
    }
    // No row means nothing to test, so a caller can pass objects of every class. A hinge data, for
    // example, is tested by the first table and passes straight through the second.
    return HK_SUCCESS;
}

} // namespace

namespace hkpConstraintLoadChecks {

hkResult checkLoadedObject(const char* className, const void* object)
{
    // The count is derived from the array, so adding a row needs no other change.
    return runTable(g_loadChecks, int(sizeof(g_loadChecks) / sizeof(g_loadChecks[0])), className, object);
}

// Call this only after finishing, since its checks make virtual calls on the instance's data.
hkResult checkFinishedObject(const char* className, const void* object)
{
    return runTable(g_finishedChecks, int(sizeof(g_finishedChecks) / sizeof(g_finishedChecks[0])), className,
                    object);
}

} // namespace hkpConstraintLoadChecks
