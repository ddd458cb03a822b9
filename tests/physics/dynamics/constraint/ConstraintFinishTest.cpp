/*
 * Checks that a constraint object whose raw bytes were stored and loaded works again after
 * finishing. Loaded copies a live object's bytes into its own buffer, spoils the parts that a file
 * does not carry over, and calls finishLoaded on the result. The tests then compare the finished
 * copy with the object it was taken from: motors first, then constraint datas with their atoms,
 * then a chain. The copy is flat, so an array reached through a pointer is still the source
 * object's, and the source has to stay alive while such a copy is read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpStiffSpringConstraintData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

// The bytes of an object as a packfile leaves them in place: every member as stored, no table,
// a foreign reference count and in-place memory (size 0).
template <class T> struct Loaded {
    // Raw storage aligned for T. No destructor of T runs when a Loaded goes away, so a copy
    // releases nothing that its bytes point to.
    alignas(T) unsigned char bytes[sizeof(T)];
    // The steps depend on their order: the copy comes first, the table pointer and the header are
    // spoilt next, and finishing comes last so that it has to repair both.
    explicit Loaded(const T& original)
    {
        std::memcpy(bytes, static_cast<const void*>(&original), sizeof(T));
        std::memset(bytes, 0, sizeof(void*)); // the table pointer is not stored
        auto* ro = reinterpret_cast<hkReferencedObject*>(static_cast<T*>(static_cast<void*>(bytes)));
        ro->memSizeAndFlags = 0;
        // Puts 7 in the second 16 bits counted from the size field, after the size has been
        // cleared. The tests later read a count of 1, which shows that finishing sets the count
        // and does not keep the stored one.
        reinterpret_cast<int16_t*>(&ro->memSizeAndFlags)[1] = 7;
        hkReferencedObject::finishLoaded<T>(bytes);
    }
    // The buffer was filled as plain bytes and finished in place, so std::launder is used to get a
    // pointer to the object that now lives there.
    T* get() { return std::launder(reinterpret_cast<T*>(bytes)); }
};

// Gives the callback motor below a function pointer that is not null. Without it, finding null
// after loading would prove nothing.
void noMotor(const hkpCallbackConstraintMotor&, const hkpMotorInput&, hkpMotorOutput&) {}

// Fields get values away from their defaults, such as a tau of 0.3 where a new motor has 0.8. If
// finishing ran the default initialisation over the stored bytes, the comparisons would fail.
TEST(ConstraintFinish, LoadedMotorsKeepTheirValuesAndGetTheirClass)
{
    Env env;
    auto* position = hkCreateObject<hkpPositionConstraintMotor>();
    position->m_minForce = -10.0f;
    position->m_maxForce = 100.0f;
    position->m_tau = 0.3f;
    position->m_damping = 0.7f;
    position->m_proportionalRecoveryVelocity = 5.0f;
    position->m_constantRecoveryVelocity = 0.5f;
    {
        Loaded<hkpPositionConstraintMotor> l(*position);
        hkpPositionConstraintMotor* m = l.get();
        // The stored header said 7.
        EXPECT_EQ(m->getReferenceCount(), 1);
        EXPECT_EQ(m->m_type, hkpConstraintMotor::TYPE_POSITION);
        EXPECT_EQ(m->m_minForce, -10.0f);
        EXPECT_EQ(m->m_maxForce, 100.0f);
        EXPECT_EQ(m->m_tau, 0.3f);
        EXPECT_EQ(m->m_damping, 0.7f);
        EXPECT_EQ(m->m_proportionalRecoveryVelocity, 5.0f);
        EXPECT_EQ(m->m_constantRecoveryVelocity, 0.5f);
        // The table works again: a clone copies the loaded values.
        hkpConstraintMotor* c = m->clone();
        EXPECT_EQ(static_cast<hkpPositionConstraintMotor*>(c)->m_tau, 0.3f);
        // The clone is an object of its own and is released here. The loaded motor is in-place
        // memory in the buffer and gets no such call.
        c->removeReference();
    }
    position->removeReference();

    auto* velocity = hkCreateObject<hkpVelocityConstraintMotor>();
    velocity->m_velocityTarget = 3.0f;
    velocity->m_useVelocityTargetFromConstraintTargets = true;
    {
        Loaded<hkpVelocityConstraintMotor> l(*velocity);
        EXPECT_EQ(l.get()->m_type, hkpConstraintMotor::TYPE_VELOCITY);
        EXPECT_EQ(l.get()->m_velocityTarget, 3.0f);
        EXPECT_TRUE(l.get()->m_useVelocityTargetFromConstraintTargets);
    }
    velocity->removeReference();

    // The third argument is one force bound of 50, and the motor keeps its lower limit as -50.
    auto* spring = hkCreateObject<hkpSpringDamperConstraintMotor>(4.0f, 2.0f, 50.0f);
    {
        Loaded<hkpSpringDamperConstraintMotor> l(*spring);
        EXPECT_EQ(l.get()->m_type, hkpConstraintMotor::TYPE_SPRING_DAMPER);
        EXPECT_EQ(l.get()->m_springConstant, 4.0f);
        EXPECT_EQ(l.get()->m_springDamping, 2.0f);
        EXPECT_EQ(l.get()->m_minForce, -50.0f);
    }
    spring->removeReference();

    // The function of a callback motor is not stored: a loaded one has none.
    auto* callback = hkCreateObject<hkpCallbackConstraintMotor>(hkpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_2,
                                                                &noMotor);
    // The type, the user data and the function all go into the copied bytes. The first two must
    // survive finishing, while the function must come back as null.
    callback->m_userData1 = 42;
    {
        Loaded<hkpCallbackConstraintMotor> l(*callback);
        EXPECT_EQ(l.get()->m_type, hkpConstraintMotor::TYPE_CALLBACK);
        EXPECT_EQ(l.get()->m_callbackFunc, nullptr);
        EXPECT_EQ(l.get()->m_callbackType, uint32_t(hkpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_2));
        EXPECT_EQ(l.get()->m_userData1, 42u);
    }
    callback->removeReference();

    // New motors still start from their defaults.
    auto* fresh = hkCreateObject<hkpPositionConstraintMotor>();
    // Finishing leaves stored values alone, but ordinary creation must still fill in the defaults,
    // so a new motor is checked after all the loading.
    EXPECT_EQ(fresh->m_tau, 0.8f);
    EXPECT_EQ(fresh->m_minForce, -1000000.0f);
    fresh->removeReference();
}

TEST(ConstraintFinish, LoadedDatasKeepTheirAtomsAndRedoTheConeStabilisationOffset)
{
    Env env;
    hkTransform identity;
    identity.setIdentity();
    auto* ball = hkCreateObject<hkpBallAndSocketConstraintData>();
    ball->setInBodySpace(hkVector4(1, 2, 3), hkVector4(4, 5, 6));
    ball->m_userData = 77;
    {
        Loaded<hkpBallAndSocketConstraintData> l(*ball);
        EXPECT_EQ(l.get()->getType(), hkpConstraintData::CONSTRAINT_TYPE_BALLANDSOCKET);
        EXPECT_EQ(l.get()->m_atoms.m_pivots.m_translationB.v[2], 6.0f);
        EXPECT_EQ(l.get()->m_userData, 77u);
        EXPECT_EQ(l.get()->getReferenceCount(), 1);
        // The built and the loaded data are asked for the same sizes. A difference would mean that
        // the solver reserves other amounts of schema and result space for the loaded constraint.
        hkpConstraintData::ConstraintInfo a, b;
        ball->getConstraintInfo(a);
        l.get()->getConstraintInfo(b);
        EXPECT_EQ(a.m_sizeOfSchemas, b.m_sizeOfSchemas);
        EXPECT_EQ(a.m_numSolverResults, b.m_numSolverResults);
    }
    ball->removeReference();

    // One row per setting: whether cone stabilisation is on, and the offset written over the built
    // one before the bytes are copied.
    struct Case {
        bool enabled;
        uint8_t stored;
    };
    for (const Case c : {Case{false, 0}, Case{true, 99}}) {
        auto* ragdoll = hkCreateObject<hkpRagdollConstraintData>();
        ragdoll->setConeLimitStabilization(c.enabled);
        // Read before the next line overwrites it, since this is the value that finishing has to
        // arrive at. With stabilisation on, the field goes from 56 to a stored 99 and must be 56
        // again in the loaded copy.
        const uint8_t built = ragdoll->m_atoms.m_coneLimit.m_memOffsetToAngleOffset;
        ragdoll->m_atoms.m_coneLimit.m_memOffsetToAngleOffset = c.stored;
        {
            Loaded<hkpRagdollConstraintData> l(*ragdoll);
            EXPECT_EQ(l.get()->m_atoms.m_coneLimit.m_memOffsetToAngleOffset, built);
        }
        ragdoll->removeReference();

        auto* limits = hkCreateObject<hkpRagdollLimitsData>();
        limits->setConeLimitStabilization(c.enabled);
        const uint8_t builtLimits = limits->m_atoms.m_coneLimit.m_memOffsetToAngleOffset;
        limits->m_atoms.m_coneLimit.m_memOffsetToAngleOffset = c.stored;
        {
            Loaded<hkpRagdollLimitsData> l(*limits);
            EXPECT_EQ(l.get()->m_atoms.m_coneLimit.m_memOffsetToAngleOffset, builtLimits);
        }
        limits->removeReference();
        // Pins the actual offsets as well. Comparing the loaded value with the built one alone
        // would also pass if both were wrong in the same way.
        if (c.enabled) {
            EXPECT_EQ(built, 56);
            EXPECT_EQ(builtLimits, 16);
        }
    }
}

TEST(ConstraintFinish, ALoadedChainKeepsItsLinksAndBridgesToItself)
{
    Env env;
    auto* chain = hkCreateObject<hkpStiffSpringChainData>();
    // The two links differ in length, 2 and 3, so reading back 3 at index 1 shows that the order
    // was kept too.
    chain->addLink(hkVector4(0, 0, 0), hkVector4(1, 0, 0), 2.0f);
    chain->addLink(hkVector4(0, 1, 0), hkVector4(1, 1, 0), 3.0f);
    chain->m_tau = 0.4f;
    // Held on the heap so that the copy can be dropped at a chosen moment, before the chain whose
    // link storage it uses.
    auto* l = new Loaded<hkpStiffSpringChainData>(*chain);
    hkpStiffSpringChainData* loaded = l->get();
    EXPECT_EQ(loaded->getNumConstraintInfos(), 2);
    EXPECT_EQ(loaded->m_infos[1].m_springLength, 3.0f);
    EXPECT_EQ(loaded->m_tau, 0.4f);
    // The atom must point to the loaded chain itself. If it kept an address from the copied bytes,
    // work done through the atom would reach another object.
    EXPECT_EQ(loaded->m_atoms.m_constraintData, loaded);
    EXPECT_NE(loaded->m_atoms.m_buildJacobianFunc, nullptr);
    EXPECT_EQ(loaded->getType(), hkpConstraintData::CONSTRAINT_TYPE_STIFF_SPRING_CHAIN);
    // The loaded copy shares the original's link storage: only the original frees it.
    delete l;
    // Comes after every read of the copy, because this release frees the links.
    chain->removeReference();
}

} // namespace
