// The atom walk: a constraint's atom list becomes its jacobian schemas. The walk keeps the two
// constraint frames the set-local atoms define and the solver-result cursor, hands each atom to
// its row builder, and lets modifiers wrap the build of the atoms below them.
#include <cstring>

#include "physics/base/math/hkMathSse.h"
#include "physics/base/system/hkError.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/solver/hkpJacobianBuilder.h"

using namespace hkpJacobianSchema;

// Preset to buildContactJacobians. With a null pointer here, buildContact reports a warning and
// returns false.
hkpJacobianBuilder::ContactBuilder hkpJacobianBuilder::s_contactBuilder = hkpJacobianBuilder::buildContactJacobians;

namespace {

constexpr int ERROR_ID_ATOM_NOT_BUILT = 0x3b2c1a30;
constexpr int ERROR_ID_NO_CONTACT_BUILDER = 0x3b2c1a32;

// Contact point records are 32 bytes (position, then the separating normal whose w is the
// distance); a point's properties keep the solver's separating distance at byte 16.
constexpr int CONTACT_POINT_SIZE = 32;
constexpr int PROPERTIES_SEPARATING_DISTANCE = 16;

template <class T>
const T& atomAs(const uint8_t* p)
{
    return *reinterpret_cast<const T*>(p);
}

// The plain copy has to come before encodeFirstWord, which alters the first word inside the
// buffer. The caller's struct stays unencoded, so the mass changer and the moving surface can
// refill the same one and emit it twice.
template <class T>
void emit(const T& record, int8_t type, uint8_t*& cursor)
{
    std::memcpy(cursor, &record, sizeof(T));
    encodeFirstWord(cursor, type);
    cursor += sizeof(T);
}

// Moves the cursor back over the header just written (and takes back its table entry).
void dropHeader(const hkpJacobianBuildInput& in, uint8_t*& cursor)
{
    // The cursor goes back by exactly sizeof(Header), so the header must still be the last record
    // in the buffer: no row-building atom may come before a modifier or bridge in the same list.
    // The bytes remain in place after the move, which is why the table index can still be read
    // from them.
    cursor -= sizeof(Header);
    if (in.m_headerTable != nullptr) {
        uint32_t index;
        std::memcpy(&index, cursor + offsetof(Header, m_headerIndex), 4);
        in.m_headerTable->dropLast(index);
    }
}

// Moves both result cursors past the slots an atom owns, 8 bytes each: 3 results move them by 24.
// A null cursor stays null, so later null tests still work.
void advanceResults(hkpJacobianBuildInput& in, int count)
{
    if (in.m_runtime != nullptr) {
        in.m_runtime = static_cast<uint8_t*>(in.m_runtime) + 8 * count;
    }
    if (in.m_runtimeCopy != nullptr) {
        in.m_runtimeCopy = static_cast<uint8_t*>(in.m_runtimeCopy) + 8 * count;
    }
}

const hkpSolverResult* resultsAt(const hkpJacobianBuildInput& in)
{
    return static_cast<const hkpSolverResult*>(in.m_runtime);
}

// r x v as packed SSE (setRotatedDir's formula; the result is a new vector, never a column of r).
hkVector4 rotate(const hkRotation& r, const hkVector4& v)
{
    using hkMathSse::load;
    hkVector4 o;
    hkMathSse::store(o, hkMathSse::rotate(load(r.m_col0), load(r.m_col1), load(r.m_col2), load(v)));
    return o;
}

// Frame columns = R x the local columns (w = 0).
void setRotation(hkpConstraintFrame& frame, const hkRotation& body, const hkRotation& local)
{
    // body must not be frame.m_rotation itself: column 0 is overwritten first, and the other
    // columns would then be rotated by a half-updated matrix.
    for (int k = 0; k < 3; ++k) {
        frame.m_rotation.getColumn(k) = rotate(body, local.getColumn(k));
        frame.m_rotation.getColumn(k).v[3] = 0.0f;
    }
}

// The contact atom below a chain of modifiers (null when the chain ends elsewhere).
hkpSimpleContactConstraintAtom* findContact(const hkpModifierConstraintAtom& modifier)
{
    hkpConstraintAtom* child = modifier.m_child;
    // Relies on the enumeration placing the modifiers from TYPE_MODIFIER_SOFT_CONTACT upwards, so
    // that a child of such a type can be read as hkpModifierConstraintAtom.
    while (child != nullptr && child->m_type >= hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT) {
        child = reinterpret_cast<hkpModifierConstraintAtom*>(child)->m_child;
    }
    if (child == nullptr || child->m_type != hkpConstraintAtom::TYPE_CONTACT) {
        return nullptr;
    }
    return reinterpret_cast<hkpSimpleContactConstraintAtom*>(child);
}

uint8_t* contactPoints(hkpSimpleContactConstraintAtom* atom)
{
    return reinterpret_cast<uint8_t*>(atom) + sizeof(hkpSimpleContactConstraintAtom);
}

uint8_t* contactProperties(hkpSimpleContactConstraintAtom* atom)
{
    // The properties start after the reserved points, not the used ones, so their place doesn't
    // shift as points come and go. With 4 reserved points they begin 128 bytes after the first
    // point.
    return contactPoints(atom) + CONTACT_POINT_SIZE * atom->m_numReservedContactPoints;
}

bool buildContact(const hkpSimpleContactConstraintAtom* atom, const hkpJacobianBuildInput& in, bool writeHeader,
                  uint8_t*& cursor)
{
    if (hkpJacobianBuilder::s_contactBuilder == nullptr) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_NO_CONTACT_BUILDER,
                        "contact list met without a contact jacobian builder: not built", __FILE__, __LINE__);
        return false;
    }
    hkpJacobianBuilder::s_contactBuilder(atom, in, writeHeader, cursor);
    return true;
}

// A missing child counts as success with nothing built. A contact goes directly to the contact
// builder, because its header must refer to the contact's properties. Another child is walked by
// buildFromAtoms, which writes a header of its own, so nested modifiers each drop the header of
// their own walk.
bool buildChild(const hkpModifierConstraintAtom& modifier, const hkpJacobianBuildInput& in, uint8_t*& cursor)
{
    const hkpConstraintAtom* child = modifier.m_child;
    if (child == nullptr) {
        return true;
    }
    if (child->m_type == hkpConstraintAtom::TYPE_CONTACT) {
        return buildContact(reinterpret_cast<const hkpSimpleContactConstraintAtom*>(child), in, true, cursor);
    }
    return hkpJacobianBuilder::buildFromAtoms(child, modifier.m_childSize, in, cursor);
}

} // namespace

// Set-local atoms change the frames that later atoms read, so the order of the list matters. A
// false return means that the walk stopped early: records built before that stay in the buffer,
// with the cursor behind them.
bool hkpJacobianBuilder::buildFromAtoms(const void* atoms, int sizeOfAllAtoms, const hkpJacobianBuildInput& input,
                                        uint8_t*& cursor)
{
    // A private copy, so advancing the result cursors below leaves the caller's input untouched.
    hkpJacobianBuildInput in = input;
    hkpConstraintFrame frameA = in.m_transformA ? *in.m_transformA : hkTransform::getIdentity();
    hkpConstraintFrame frameB = in.m_transformB ? *in.m_transformB : hkTransform::getIdentity();
    // References, not copies: rA and rB follow later changes of the frames, while bodyRotA and
    // bodyRotB below keep the body rotations as they came in.
    const hkRotation& rA = frameA.m_rotation;
    const hkRotation& rB = frameB.m_rotation;
    const hkRotation bodyRotA = rA;
    const hkRotation bodyRotB = rB;
    const hkVector4 tA = frameA.m_translation;
    const hkVector4 tB = frameB.m_translation;

    // Written before the first atom is looked at, so an empty list still yields a header; its
    // results are 8 bytes apart. Atoms that need another header, or none, take this one back with
    // dropHeader.
    writeHeader(in, in.m_runtime, 8, cursor);
    if (atoms == nullptr || sizeOfAllAtoms <= 0) {
        return true;
    }
    const uint8_t* p = static_cast<const uint8_t*>(atoms);
    const uint8_t* end = p + sizeOfAllAtoms;
    while (p < end) {
        const int type = reinterpret_cast<const hkpConstraintAtom*>(p)->m_type;
        // Number of solver results the atom owns. It must match what the atom's records use, or
        // the atoms after it would read their neighbours' results. Modifiers leave it at 0, as the
        // child walk advances its own copy of the input.
        int results = 0;
        switch (type) {
        case hkpConstraintAtom::TYPE_INVALID:
            p = hkpConstraintAtom::skipPadding(p, end);
            continue;
        case hkpConstraintAtom::TYPE_BRIDGE: {
            const auto& bridge = atomAs<hkpBridgeConstraintAtom>(p);
            // The bridge function starts writing where the header stood and moves the cursor
            // itself. The walk then ends, so atoms after a bridge are not visited.
            dropHeader(in, cursor);
            if (bridge.m_buildJacobianFunc == nullptr) {
                hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_ATOM_NOT_BUILT,
                                "bridge atom without a build function: not built", __FILE__, __LINE__);
                return false;
            }
            bridge.m_buildJacobianFunc(bridge.m_constraintData, in, &cursor);
            return true;
        }
        case hkpConstraintAtom::TYPE_SET_LOCAL_TRANSFORMS: {
            const auto& a = atomAs<hkpSetLocalTransformsConstraintAtom>(p);
            // Both frames are recomputed from the saved body rotations and translations, so a
            // second set-local atom replaces the first instead of adding to it. With an unrotated
            // body at (10, 0, 0), a local pivot of (0, 2, 0) gives (10, 2, 0), and a later one of
            // (0, 3, 0) gives (10, 3, 0).
            setRotation(frameA, bodyRotA, a.m_transformA.m_rotation);
            setRotation(frameB, bodyRotB, a.m_transformB.m_rotation);
            frameA.m_translation = rotate(bodyRotA, a.m_transformA.m_translation);
            frameA.m_translation.add4(tA);
            frameB.m_translation = rotate(bodyRotB, a.m_transformB.m_translation);
            frameB.m_translation.add4(tB);
            break;
        }
        case hkpConstraintAtom::TYPE_SET_LOCAL_TRANSLATIONS: {
            const auto& a = atomAs<hkpSetLocalTranslationsConstraintAtom>(p);
            frameA.m_translation = rotate(bodyRotA, a.m_translationA);
            frameA.m_translation.add4(tA);
            frameA.m_translation.v[3] = 0.0f;
            frameB.m_translation = rotate(bodyRotB, a.m_translationB);
            frameB.m_translation.add4(tB);
            frameB.m_translation.v[3] = 0.0f;
            break;
        }
        case hkpConstraintAtom::TYPE_SET_LOCAL_ROTATIONS: {
            const auto& a = atomAs<hkpSetLocalRotationsConstraintAtom>(p);
            setRotation(frameA, bodyRotA, a.m_rotationA);
            setRotation(frameB, bodyRotB, a.m_rotationB);
            break;
        }
        case hkpConstraintAtom::TYPE_BALL_SOCKET:
            buildBallSocket(frameA, frameB, in, cursor);
            results = 3;
            break;
        case hkpConstraintAtom::TYPE_STIFF_SPRING: {
            const auto& a = atomAs<hkpStiffSpringConstraintAtom>(p);
            hkVector4 d;
            // d runs from B's pivot to A's. The error is rest length minus current distance, so a
            // rest length of 2 at a distance of 3 gives -1. Coinciding pivots have no direction;
            // the x axis is then used to avoid dividing by zero.
            d.setSub4(frameA.m_translation, frameB.m_translation);
            float l = d.length3();
            if (l > 0.0f) {
                d.mul4(1.0f / l);
            } else {
                d.set(1, 0, 0, 0);
                l = 0.0f;
            }
            build1dBilateralWithError(frameA.m_translation, frameB.m_translation, d, a.m_length - l, in, cursor);
            results = 1;
            break;
        }
        case hkpConstraintAtom::TYPE_LIN: {
            const auto& a = atomAs<hkpLinConstraintAtom>(p);
            // rB refers to frameB's rotation, so this is the axis left by the set-local atoms, the
            // same column that the soft and limit cases name directly. The modulo keeps the index
            // inside the three columns.
            build1dBilateral(frameA.m_translation, frameB.m_translation, rB.getColumn(a.m_axisIndex % 3), in, cursor);
            results = 1;
            break;
        }
        case hkpConstraintAtom::TYPE_LIN_SOFT: {
            const auto& a = atomAs<hkpLinSoftConstraintAtom>(p);
            build1dSoft(frameA.m_translation, frameB.m_translation, frameB.m_rotation.getColumn(a.m_axisIndex % 3),
                        a.m_tau, a.m_damping, in, cursor);
            results = 1;
            break;
        }
        case hkpConstraintAtom::TYPE_LIN_LIMIT: {
            const auto& a = atomAs<hkpLinLimitConstraintAtom>(p);
            build1dLinearLimit(frameA.m_translation, frameB.m_translation,
                               frameB.m_rotation.getColumn(a.m_axisIndex % 3), a.m_min, a.m_max, in, cursor);
            results = 1;
            break;
        }
        case hkpConstraintAtom::TYPE_LIN_FRICTION: {
            const auto& a = atomAs<hkpLinFrictionConstraintAtom>(p);
            // The negated comparison also sends a NaN force to the skip. A skipped atom still
            // writes a record for its result, which keeps records and result slots in step.
            if (a.m_isEnabled == 0 || !(a.m_maxFrictionForce > 0.0f)) {
                writeSkipResults(cursor, 1);
            } else {
                const hkpSolverResult none{0.0f, 0.0f};
                const hkpSolverResult* prev = resultsAt(in);
                build1dFriction(frameA.m_translation, frameB.m_rotation.getColumn(a.m_frictionAxis % 3),
                                a.m_maxFrictionForce, prev ? *prev : none, in, cursor);
            }
            results = 1;
            break;
        }
        case hkpConstraintAtom::TYPE_LIN_MOTOR:
            buildLinearMotor(atomAs<hkpLinMotorConstraintAtom>(p), frameA, frameB, in, cursor);
            results = 1;
            break;
        case hkpConstraintAtom::TYPE_2D_ANG: {
            // The two rows hold A's free axis against the other two axes of B: f = 2 picks columns
            // 0 and 1.
            const int f = atomAs<hkp2dAngConstraintAtom>(p).m_freeRotationAxis % 3;
            const hkVector4& af = frameA.m_rotation.getColumn(f);
            const hkVector4& b1 = frameB.m_rotation.getColumn((f + 1) % 3);
            const hkVector4& b2 = frameB.m_rotation.getColumn((f + 2) % 3);
            build2dAngular(af, b1, b2, in, cursor);
            results = 2;
            break;
        }
        case hkpConstraintAtom::TYPE_ANG: {
            const auto& a = atomAs<hkpAngConstraintAtom>(p);
            for (int k = 0; k < a.m_numConstrainedAxes; ++k) {
                // The axes wrap around: first axis 1 with two axes gives i = 1, then i = 2. For i
                // = 2 the row takes columns 0 and 2 of A and column 1 of B.
                const int i = (a.m_firstConstrainedAxis + k) % 3;
                build1dAngular(frameA.m_rotation.getColumn((i + 1) % 3), frameA.m_rotation.getColumn(i),
                               frameB.m_rotation.getColumn((i + 2) % 3), in, cursor);
            }
            results = a.m_numConstrainedAxes;
            break;
        }
        case hkpConstraintAtom::TYPE_ANG_LIMIT: {
            hkpAngularLimitInfo info;
            // A true return selects the skip record in place of a limit row; the atom still owns
            // one result either way.
            if (angLimitInfo(atomAs<hkpAngLimitConstraintAtom>(p), frameA, frameB, in, info)) {
                writeSkipResults(cursor, 1);
            } else {
                build1dAngularLimit(info, in, cursor);
            }
            results = 1;
            break;
        }
        case hkpConstraintAtom::TYPE_TWIST_LIMIT: {
            hkpAngularLimitInfo info;
            twistLimitInfo(atomAs<hkpTwistLimitConstraintAtom>(p), frameA, frameB, in, info);
            build1dAngularLimit(info, in, cursor);
            results = 1;
            break;
        }
        case hkpConstraintAtom::TYPE_CONE_LIMIT: {
            hkpAngularLimitInfo info;
            if (coneLimitInfo(atomAs<hkpConeLimitConstraintAtom>(p), frameA, frameB, in, info)) {
                writeSkipResults(cursor, 1);
            } else {
                build1dAngularLimit(info, in, cursor);
            }
            results = 1;
            break;
        }
        case hkpConstraintAtom::TYPE_ANG_FRICTION: {
            const auto& a = atomAs<hkpAngFrictionConstraintAtom>(p);
            if (a.m_isEnabled == 0 || a.m_maxFrictionTorque == 0.0f) {
                // The skip covers every friction axis, so switching friction off doesn't move the
                // result slots of later atoms.
                writeSkipResults(cursor, a.m_numFrictionAxes);
            } else {
                build1dAngularFriction(frameA, a.m_firstFrictionAxis, resultsAt(in), a.m_maxFrictionTorque,
                                       a.m_numFrictionAxes, in, cursor);
            }
            results = a.m_numFrictionAxes;
            break;
        }
        case hkpConstraintAtom::TYPE_ANG_MOTOR:
            buildAngMotor(atomAs<hkpAngMotorConstraintAtom>(p), frameA, frameB, in, cursor);
            results = 1;
            break;
        case hkpConstraintAtom::TYPE_RAGDOLL_MOTOR:
            // bodyRotB goes along because a set-local atom may already have replaced frameB's
            // rotation.
            buildRagdollMotor(atomAs<hkpRagdollMotorConstraintAtom>(p), frameA, frameB, bodyRotB, in, cursor);
            results = 3;
            break;
        case hkpConstraintAtom::TYPE_PULLEY: {
            const auto& a = atomAs<hkpPulleyConstraintAtom>(p);
            build1dPulley(frameA.m_translation, frameB.m_translation, a.m_fixedPivotAinWorld, a.m_fixedPivotBinWorld,
                          a.m_ropeLength, a.m_leverageOnBodyB, in, cursor);
            results = 1;
            break;
        }
        case hkpConstraintAtom::TYPE_MODIFIER_SOFT_CONTACT: {
            const auto& m = atomAs<hkpSoftContactModifierConstraintAtom>(p);
            dropHeader(in, cursor);
            // The child is built with scaled tau and damping through a copy, so that later atoms
            // in this list see the original values. m_tau is a divisor below and must not be zero.
            hkpJacobianBuildInput copy = in;
            copy.m_damping *= m.m_tau;
            copy.m_tau *= m.m_tau;
            copy.m_dampingCopy *= m.m_tau;
            if (hkpSimpleContactConstraintAtom* contact = findContact(m)) {
                uint8_t* points = contactPoints(contact);
                uint8_t* props = contactProperties(contact);
                // Caps each tracked distance at base plus the current distance, so that distance
                // minus tracked distance, which contactRhs works from, starts no lower than -base.
                // With an acceleration of 10, both time steps 0.01 and tau 0.5, base is 0.002: at
                // distance -0.05 a tracked -0.01 is lowered to -0.048, while -0.06 stays.
                const float base = m.m_maxAcceleration * in.m_microstepDeltaTime * in.m_substepDeltaTime / m.m_tau;
                for (int i = 0; i < contact->m_numContactPoints; ++i) {
                    float distance, separating;
                    std::memcpy(&distance, points + CONTACT_POINT_SIZE * i + 28, 4);
                    uint8_t* slot = props + contact->m_contactPointPropertiesStriding * i + PROPERTIES_SEPARATING_DISTANCE;
                    std::memcpy(&separating, slot, 4);
                    const float value = base + distance;
                    if (separating > value) {
                        std::memcpy(slot, &value, 4);
                    }
                }
            }
            if (!buildChild(m, copy, cursor)) {
                return false;
            }
            break;
        }
        case hkpConstraintAtom::TYPE_MODIFIER_MASS_CHANGER: {
            const auto& m = atomAs<hkpMassChangerModifierConstraintAtom>(p);
            dropHeader(in, cursor);
            hkpJacobianBuildInput copy = in;
            // The first SetMass record comes before the child's own header, so it gets a header
            // without results.
            writeHeader(copy, nullptr, 0, cursor);
            // The child's rows must be computed with the masses the SetMass record puts in force,
            // so it sees scaled local copies. copy points at these locals and must not outlive
            // this case.
            hkpBodyAccumulator scaledA = *in.m_accumulatorA;
            hkpBodyAccumulator scaledB = *in.m_accumulatorB;
            scaledA.m_inverseMasses.mul4(m.m_factorA);
            scaledB.m_inverseMasses.mul4(m.m_factorB);
            copy.m_accumulatorA = &scaledA;
            copy.m_accumulatorB = &scaledB;
            SetMass set;
            set.m_inverseMassesA = scaledA.m_inverseMasses;
            set.m_inverseMassesB = scaledB.m_inverseMasses;
            emit(set, SCHEMA_SET_MASS, cursor);
            if (!buildChild(m, copy, cursor)) {
                return false;
            }
            // The real accumulators were left alone, so they supply the values that end the
            // change; without this record the scaled masses would stay in force.
            set.m_inverseMassesA = in.m_accumulatorA->m_inverseMasses;
            set.m_inverseMassesB = in.m_accumulatorB->m_inverseMasses;
            emit(set, SCHEMA_SET_MASS, cursor);
            break;
        }
        case hkpConstraintAtom::TYPE_MODIFIER_VISCOUS_SURFACE: {
            const auto& m = atomAs<hkpViscousSurfaceModifierConstraintAtom>(p);
            dropHeader(in, cursor);
            if (hkpSimpleContactConstraintAtom* contact = findContact(m)) {
                // The contact builder reads words 2, 4 and 6 as the right-hand sides of the two
                // sliding rows and the rotational row. They have to be cleared before the child is
                // built to make those terms zero in this build.
                contact->m_info.m_data[2] = 0;
                contact->m_info.m_data[4] = 0;
                contact->m_info.m_data[6] = 0;
            }
            if (!buildChild(m, in, cursor)) {
                return false;
            }
            break;
        }
        case hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE: {
            const auto& m = atomAs<hkpMovingSurfaceModifierConstraintAtom>(p);
            dropHeader(in, cursor);
            if (m.m_child == nullptr || m.m_child->m_type != hkpConstraintAtom::TYPE_CONTACT) {
                hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_ATOM_NOT_BUILT,
                                "moving-surface modifier on a constraint that is not a contact: not built", __FILE__,
                                __LINE__);
                return false;
            }
            auto* contact = reinterpret_cast<hkpSimpleContactConstraintAtom*>(m.m_child);
            // The header must precede the added velocity, so it is written here with the contact's
            // properties and stride, and buildContact is told not to write a second one.
            writeHeader(in, contactProperties(contact), contact->m_contactPointPropertiesStriding, cursor);
            hkVector4 v = m.m_velocity;
            uint32_t selector = 0;
            // With index 0 for A the velocity goes to B instead, negated, which gives the same
            // relative velocity.
            if (in.m_accumulatorIndexA == 0) {
                v.v[0] = -v.v[0];
                v.v[1] = -v.v[1];
                v.v[2] = -v.v[2];
                selector = 1;
            }
            hkVector4 n;
            std::memcpy(&n, contactPoints(contact) + 16, sizeof(n));
            const float e = n.dot3(v);
            AddVelocity add{};
            // Removes the part of v along the first point's normal and negates the rest, so the
            // surface motion adds no separating speed. With n = (0, 1, 0) and v = (2, 1, 0), e is
            // 1 and the result is (-2, 0, 0).
            for (int k = 0; k < 4; ++k) {
                add.m_velocity.v[k] = e * n.v[k] - v.v[k];
            }
            add.m_bodyB = selector;
            emit(add, SCHEMA_ADD_VELOCITY, cursor);
            if (!buildContact(contact, in, false, cursor)) {
                return false;
            }
            // The opposite velocity after the contact rows cancels the first one, leaving just
            // what the rows changed.
            add.m_velocity.setNeg4(add.m_velocity);
            emit(add, SCHEMA_ADD_VELOCITY, cursor);
            break;
        }
        case hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT:
            // The child isn't visited, so with the header gone the modifier leaves nothing in the
            // buffer.
            dropHeader(in, cursor);
            break;
        default:
            // Overwrite-pivot atoms, a contact atom inside a list and types past the enumeration
            // have no builder: stop here rather than walk in place.
            hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_ATOM_NOT_BUILT,
                            "atom list holds an atom the jacobian builder cannot build: walk stopped", __FILE__,
                            __LINE__);
            return false;
        }
        // Comes after the builder, so that each builder finds its own atom's results at the
        // cursor.
        advanceResults(in, results);
        const int size = hkpConstraintAtom::getAtomSize(type);
        p += size;
    }
    return true;
}
