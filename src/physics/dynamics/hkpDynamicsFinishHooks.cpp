#include "physics/dynamics/hkpDynamicsFinishHooks.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/serialize/hkLoadedObjectCheck.h"
#include "physics/dynamics/action/hkpAction.h"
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
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/constraint/hkpConstraintLoadChecks.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/entity/hkpRigidBodyDeactivator.h"
#include "physics/dynamics/motion/hkpMotion.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"
#include "physics/dynamics/world/hkpSimulation.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldCinfo.h"

namespace hkpDynamicsFinishHooks {

void restoreStoredMembers(void* object, const void* image, const hkClass& klass)
{
    char* out = static_cast<char*>(object);
    const char* in = static_cast<const char*>(image);
    for (int i = 0, n = klass.getNumMembers(); i < n; ++i) {
        const hkClassMember& m = klass.getMember(i);
        if (m.getFlags() & hkClassMember::SERIALIZE_IGNORED) {
            continue;
        }
        const int offset = m.getOffset();
        if (m.getType() == hkClassMember::TYPE_STRUCT && m.getClass()) {
            // Embedded records may hold members that are not stored (owner offsets, runtime
            // pointers): those keep what the finishing constructor gave them.
            const int count = m.m_cArraySize > 0 ? m.m_cArraySize : 1;
            const int stride = m.getClass()->getObjectSize();
            for (int k = 0; k < count; ++k) {
                restoreStoredMembers(out + offset + k * stride, in + offset + k * stride, *m.getClass());
            }
        } else {
            std::memcpy(out + offset, in + offset, size_t(m.getSizeInBytes()));
        }
    }
}

void normaliseStoredBools(void* object, const hkClass& klass, int depth)
{
    if (depth > 16) {
        return;
    }
    char* out = static_cast<char*>(object);
    for (int i = 0, n = klass.getNumMembers(); i < n; ++i) {
        const hkClassMember& m = klass.getMember(i);
        if (m.getFlags() & hkClassMember::SERIALIZE_IGNORED) {
            continue;
        }
        char* at = out + m.getOffset();
        const int count = m.m_cArraySize > 0 ? m.m_cArraySize : 1;
        switch (m.getType()) {
        case hkClassMember::TYPE_BOOL:
            for (int k = 0; k < count; ++k) {
                at[k] = at[k] != 0 ? 1 : 0;
            }
            break;
        case hkClassMember::TYPE_STRUCT:
            if (m.getClass()) {
                for (int k = 0; k < count; ++k) {
                    normaliseStoredBools(at + k * m.getClass()->getObjectSize(), *m.getClass(), depth + 1);
                }
            }
            break;
        case hkClassMember::TYPE_ARRAY:
        case hkClassMember::TYPE_SIMPLEARRAY: {
            // The load checks have found the elements inside the loaded data.
            char* data;
            int32_t size;
            std::memcpy(&data, at, sizeof(data));
            std::memcpy(&size, at + sizeof(void*), sizeof(size));
            if (!data || size <= 0) {
                break;
            }
            if (m.m_subtype == hkClassMember::TYPE_BOOL) {
                for (int k = 0; k < size; ++k) {
                    data[k] = data[k] != 0 ? 1 : 0;
                }
            } else if (m.m_subtype == hkClassMember::TYPE_STRUCT && m.getClass()) {
                for (int k = 0; k < size; ++k) {
                    normaliseStoredBools(data + int64_t(k) * m.getClass()->getObjectSize(), *m.getClass(),
                                         depth + 1);
                }
            }
            break;
        }
        default:
            break;
        }
    }
}

} // namespace hkpDynamicsFinishHooks

namespace {

// Objects finished with their stored members put back are at most this large.
constexpr int MAX_RESTORED_SIZE = 1024;

// Runs the finishing constructor, puts back the stored members its default initialisers
// replaced, then completes what depends on them (the motion kind, owner offsets, bounds cache).
template <class T, const hkClass& K>
void finishRestoring(void* p)
{
    static_assert(sizeof(T) <= MAX_RESTORED_SIZE, "image buffer too small");
    if (!p) {
        return;
    }
    alignas(16) unsigned char image[MAX_RESTORED_SIZE];
    std::memcpy(image, p, sizeof(T));
    hkReferencedObject::finishLoaded<T>(p);
    T* object = static_cast<T*>(p);
    hkpDynamicsFinishHooks::restoreStoredMembers(object, image, K);
    hkpDynamicsFinishHooks::normaliseStoredBools(object, K, 0);
    if constexpr (std::is_base_of_v<hkpEntity, T>) {
        object->completeLoadedEntity();
    } else if constexpr (std::is_base_of_v<hkpPhantom, T>) {
        object->completeLoadedPhantom();
        if constexpr (std::is_same_v<T, hkpAabbPhantom>) {
            object->m_overlappingCollidables.reserve(4);
        }
    }
}

// The primary table of the class, from a temporary finished in zeroed storage. Its destructor is
// not run: the temporary owns nothing, and an entity's motion storage holds no motion yet.
template <class T>
const void* tableOf()
{
    if constexpr (std::is_same_v<T, hkpWorldCinfo>) {
        // The record's finishing constructor checks the values it holds, and reports zeroed ones:
        // a default record, whose values are sound, gives the table instead.
        hkpWorldCinfo defaults;
        return hkVtableOf(&defaults);
    }
    alignas(T) unsigned char buffer[sizeof(T)] = {};
    T* temp = new (buffer) T(hkFinishLoadedObjectFlag{});
    return hkVtableOf(temp);
}

template <class T>
void setHooks(const char* name, hkTypeInfo::FinishLoadedObjectFunction finish)
{
    if (hkTypeInfo* info = hkBuiltinClasses::getTypeInfo(name)) {
        info->m_finishLoadedObjectFunction = finish;
        info->m_cleanupLoadedObjectFunction = &hkCleanupLoadedObject<T>;
        info->m_vtable = tableOf<T>();
    }
}

// The finishing constructor of a class that keeps every stored member as it is.
template <class T, const hkClass& K>
void finishKeeping(void* p)
{
    if (!p) {
        return;
    }
    hkReferencedObject::finishLoaded<T>(p);
    hkpDynamicsFinishHooks::normaliseStoredBools(p, K, 0);
}

template <class T, const hkClass& K>
void plain(const char* name)
{
    setHooks<T>(name, &finishKeeping<T, K>);
}

// Classes whose members start with defaults: the stored ones are put back after construction.
template <class T, const hkClass& K>
void restoring(const char* name)
{
    setHooks<T>(name, &finishRestoring<T, K>);
}

// A loaded world owns nothing: the helpers its destructor tears down (islands, broadphase and
// its listeners, dispatcher, locks, operation queue, collision input) are never stored, and the
// objects it names are loaded ones that no reference release frees. Running the destructor
// would walk the missing fixed island, so the clean-up leaves the loaded bytes alone.
void cleanupLoadedWorld(void*) {}

} // namespace

void hkpDynamicsFinishHooks::install()
{
    // loaded packfiles refuse constraints whose atoms, motors or bodies the solver could not use
    // (beside the collision library's checks: every reader runs all of them)
    hkLoadedObjectCheck::addLoadCheck(&hkpConstraintLoadChecks::checkLoadedObject);
    hkLoadedObjectCheck::addFinishedCheck(&hkpConstraintLoadChecks::checkFinishedObject);

    restoring<hkpRigidBody, hkpRigidBodyClass>("hkpRigidBody");
    restoring<hkpEntity, hkpEntityClass>("hkpEntity");

    restoring<hkpBoxMotion, hkpBoxMotionClass>("hkpBoxMotion");
    restoring<hkpStabilizedBoxMotion, hkpStabilizedBoxMotionClass>("hkpStabilizedBoxMotion");
    restoring<hkpThinBoxMotion, hkpThinBoxMotionClass>("hkpThinBoxMotion");
    restoring<hkpSphereMotion, hkpSphereMotionClass>("hkpSphereMotion");
    restoring<hkpStabilizedSphereMotion, hkpStabilizedSphereMotionClass>("hkpStabilizedSphereMotion");
    restoring<hkpCharacterMotion, hkpCharacterMotionClass>("hkpCharacterMotion");
    restoring<hkpKeyframedRigidMotion, hkpKeyframedRigidMotionClass>("hkpKeyframedRigidMotion");
    restoring<hkpFixedRigidMotion, hkpFixedRigidMotionClass>("hkpFixedRigidMotion");
    restoring<hkpMaxSizeMotion, hkpMaxSizeMotionClass>("hkpMaxSizeMotion");

    plain<hkpSpatialRigidBodyDeactivator, hkpSpatialRigidBodyDeactivatorClass>("hkpSpatialRigidBodyDeactivator");
    plain<hkpFakeRigidBodyDeactivator, hkpFakeRigidBodyDeactivatorClass>("hkpFakeRigidBodyDeactivator");

    restoring<hkpAabbPhantom, hkpAabbPhantomClass>("hkpAabbPhantom");
    restoring<hkpSimpleShapePhantom, hkpSimpleShapePhantomClass>("hkpSimpleShapePhantom");
    restoring<hkpCachingShapePhantom, hkpCachingShapePhantomClass>("hkpCachingShapePhantom");

    restoring<hkpConstraintChainInstanceAction, hkpConstraintChainInstanceActionClass>(
        "hkpConstraintChainInstanceAction");
    restoring<hkpConstraintInstance, hkpConstraintInstanceClass>("hkpConstraintInstance");
    restoring<hkpConstraintChainInstance, hkpConstraintChainInstanceClass>("hkpConstraintChainInstance");

    plain<hkpBallAndSocketConstraintData, hkpBallAndSocketConstraintDataClass>("hkpBallAndSocketConstraintData");
    plain<hkpHingeConstraintData, hkpHingeConstraintDataClass>("hkpHingeConstraintData");
    plain<hkpHingeLimitsData, hkpHingeLimitsDataClass>("hkpHingeLimitsData");
    plain<hkpLimitedHingeConstraintData, hkpLimitedHingeConstraintDataClass>("hkpLimitedHingeConstraintData");
    plain<hkpPointToPlaneConstraintData, hkpPointToPlaneConstraintDataClass>("hkpPointToPlaneConstraintData");
    plain<hkpPrismaticConstraintData, hkpPrismaticConstraintDataClass>("hkpPrismaticConstraintData");
    plain<hkpPulleyConstraintData, hkpPulleyConstraintDataClass>("hkpPulleyConstraintData");
    plain<hkpRagdollConstraintData, hkpRagdollConstraintDataClass>("hkpRagdollConstraintData");
    plain<hkpRagdollLimitsData, hkpRagdollLimitsDataClass>("hkpRagdollLimitsData");
    plain<hkpRotationalConstraintData, hkpRotationalConstraintDataClass>("hkpRotationalConstraintData");
    plain<hkpStiffSpringConstraintData, hkpStiffSpringConstraintDataClass>("hkpStiffSpringConstraintData");
    plain<hkpWheelConstraintData, hkpWheelConstraintDataClass>("hkpWheelConstraintData");
    plain<hkpStiffSpringChainData, hkpStiffSpringChainDataClass>("hkpStiffSpringChainData");
    plain<hkpBallSocketChainData, hkpBallSocketChainDataClass>("hkpBallSocketChainData");
    plain<hkpPoweredChainData, hkpPoweredChainDataClass>("hkpPoweredChainData");

    plain<hkpPositionConstraintMotor, hkpPositionConstraintMotorClass>("hkpPositionConstraintMotor");
    plain<hkpVelocityConstraintMotor, hkpVelocityConstraintMotorClass>("hkpVelocityConstraintMotor");
    plain<hkpSpringDamperConstraintMotor, hkpSpringDamperConstraintMotorClass>("hkpSpringDamperConstraintMotor");
    plain<hkpCallbackConstraintMotor, hkpCallbackConstraintMotorClass>("hkpCallbackConstraintMotor");

    restoring<hkpSimulation, hkpSimulationClass>("hkpSimulation");
    plain<hkpPhysicsSystem, hkpPhysicsSystemClass>("hkpPhysicsSystem");
    plain<hkpPhysicsData, hkpPhysicsDataClass>("hkpPhysicsData");
    plain<hkpWorldCinfo, hkpWorldCinfoClass>("hkpWorldCinfo");
    // The world's finishing constructor sets only its counts, table, empty lists and thread
    // check; every stored member stays as loaded.
    plain<hkpWorld, hkpWorldClass>("hkpWorld");
    if (hkTypeInfo* info = hkBuiltinClasses::getTypeInfo("hkpWorld")) {
        info->m_cleanupLoadedObjectFunction = &cleanupLoadedWorld;
    }
}
