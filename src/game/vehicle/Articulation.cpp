/*
 * Keeps pairs of bodies joined at a point and holds their relative turn within limits. CreateJoint
 * or AttachByMountPoints puts a joint in one shared list, AddConstraint hangs turn limits on it,
 * and SolveAll works through the list. For a joint, Solve picks a common target point, moves the
 * bodies so that their anchors meet there, cancels the speed difference at that point and then
 * applies the limits. Poses go to the entities at once, while velocity changes gather in a
 * BodyState until they are written back. The solver measures angles in turns; AddConstraint takes
 * degrees.
 */
#include "game/vehicle/Articulation.h"

#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/physics/PhysicsIntegration.h"
#include "game/physics/scgTypes.h"

#include <algorithm>
#include <cmath>

namespace Dynamics {

namespace {

constexpr float kTurnsPerRadian = 0.15915494f;
constexpr float kTurnsPerDegree = 0.00277778f;
constexpr float kRadiansPerTurn = 6.2831855f;
constexpr int kIterations = 32;

float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bVector3 Cross(const bVector3& a, const bVector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const bVector3& v) { return std::sqrt(Dot(v, v)); }
bVector3 Row(const bMatrix4& m, int r) { return {m[r].x, m[r].y, m[r].z}; }

// Body space to world axes with the rotation rows of a transform (no translation).
bVector3 Rotate(const bMatrix4& m, const bVector3& p) { return Row(m, 0) * p.x + Row(m, 1) * p.y + Row(m, 2) * p.z; }
// World axes to body space.
bVector3 Unrotate(const bMatrix4& m, const bVector3& v) { return {Dot(v, Row(m, 0)), Dot(v, Row(m, 1)), Dot(v, Row(m, 2))}; }
bVector3 Apply(const bMatrix4& w, const bVector3& v) { return Rotate(w, v); } // symmetric matrices

// Hamilton product. Used through QRotate, the result turns by b first and by a second, so the
// factors can't be swapped.
bVector4 QMul(const bVector4& a, const bVector4& b)
{
    return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
            a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}
bVector4 QConj(const bVector4& q) { return {-q.x, -q.y, -q.z, q.w}; }
// q v q^-1.
bVector3 QRotate(const bVector4& q, const bVector3& v)
{
    const bVector4 r = QMul(QMul(q, bVector4{v.x, v.y, v.z, 0.0f}), QConj(q));
    return {r.x, r.y, r.z};
}
// A rotation of `turns` about a unit axis.
bVector4 AxisTurns(const bVector3& axis, float turns)
{
    // A quaternion holds half the angle: a quarter turn gives 0.785 rad here, so sine and cosine
    // are both 0.707.
    const float half = turns * 0.5f * kRadiansPerTurn;
    const float s = std::sin(half);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

// The rotation matrix (rows = images of the axes) of a unit quaternion.
bMatrix4 MatrixOf(const bVector4& q)
{
    bMatrix4 m{};
    const bVector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; ++k) {
        const bVector3 a = QRotate(q, axes[k]);
        m[k] = bVector4{a.x, a.y, a.z, 0.0f};
    }
    m.v3 = bVector4{0, 0, 0, 1};
    return m;
}

// The quaternion of a rotation given by its rows (the images of the axes).
bVector4 QuaternionOf(const bMatrix4& r)
{
    // Column matrix element (i, j) is row j's component i.
    auto m = [&](int i, int j) { return r[j][i]; };
    // Each branch divides by four times the component it expects to be large, which keeps the
    // divisor away from zero. A half turn about x has the diagonal (1, -1, -1) and trace -1: the
    // second branch gets s = 4 and x = 1, where the first would have taken the root of 0.
    const float trace = m(0, 0) + m(1, 1) + m(2, 2);
    bVector4 q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m(2, 1) - m(1, 2)) / s, (m(0, 2) - m(2, 0)) / s, (m(1, 0) - m(0, 1)) / s, 0.25f * s};
    } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
        const float s = std::sqrt(1.0f + m(0, 0) - m(1, 1) - m(2, 2)) * 2.0f;
        q = {0.25f * s, (m(0, 1) + m(1, 0)) / s, (m(0, 2) + m(2, 0)) / s, (m(2, 1) - m(1, 2)) / s};
    } else if (m(1, 1) > m(2, 2)) {
        const float s = std::sqrt(1.0f + m(1, 1) - m(0, 0) - m(2, 2)) * 2.0f;
        q = {(m(0, 1) + m(1, 0)) / s, 0.25f * s, (m(1, 2) + m(2, 1)) / s, (m(0, 2) - m(2, 0)) / s};
    } else {
        const float s = std::sqrt(1.0f + m(2, 2) - m(0, 0) - m(1, 1)) * 2.0f;
        q = {(m(0, 2) + m(2, 0)) / s, (m(1, 2) + m(2, 1)) / s, 0.25f * s, (m(1, 0) - m(0, 1)) / s};
    }
    NormalizeQuaternion(&q);
    return q;
}

// The shortest turn from unit u to unit v.
bVector4 ShortestArc(const bVector3& u, const bVector3& v)
{
    const float d = Dot(u, v);
    if (d >= 1.0f)
        return {0, 0, 0, 1};
    const bVector3 k = Cross(u, v);
    // Close to opposite vectors, 1 + d is too small to divide by, so the normalised cross product
    // serves as the axis of a half turn. Exactly opposite vectors have no such axis; the zero
    // quaternion returned for them adds nothing in MoveLeverToward, which then keeps the old
    // orientation.
    if (d < -0.99999f) {
        const float len = Length(k);
        if (len == 0.0f)
            return {0, 0, 0, 0};
        return {k.x / len, k.y / len, k.z / len, 0.0f};
    }
    // Half-angle form without trigonometry: at 90 degrees d is 0, s is 1.414 and the w component
    // 0.707.
    const float s = std::sqrt(2.0f * (d + 1.0f));
    return {k.x / s, k.y / s, k.z / s, s * 0.5f};
}

// A body as one solve sees it.
struct BodyState {
    bMatrix4 rotation{};
    bVector3 inertia{0, 0, 0};
    bVector3 centerOfMass{0, 0, 0};
    bVector3 linear{0, 0, 0};
    bVector3 angular{0, 0, 0};
    bVector3 position{0, 0, 0};
    bVector3 scale{1, 1, 1};
    bool immovable = false;
    float mass = 0.0f;
    float inverseMass = 0.0f;
    // Push gathers its changes here; linear and angular keep the values read at construction.
    bVector3 dLinear{0, 0, 0};
    bVector3 dAngular{0, 0, 0};
    // About the solve's point.
    bVector3 arm{0, 0, 0};
    bMatrix4 inverseInertia{};

    explicit BodyState(const IEntity& e)
    {
        e.GetTransform(&rotation);
        rotation.v3 = bVector4{0, 0, 0, 1};
        e.GetInertia(&inertia);
        e.GetCenterOfMass(&centerOfMass);
        e.GetLinearVelocity(&linear);
        e.GetAngularVelocity(&angular);
        e.GetPosition(&position);
        immovable = e.IsAnchored();
        mass = e.GetMass();
        // A body without a positive mass takes no velocity change.
        inverseMass = mass > 0.0f && std::isfinite(mass) ? 1.0f / mass : 0.0f;
    }

    // Has to run before PointVelocity and Push, which rely on the arm and the inverse inertia set
    // here for this one point.
    void Prepare(const bVector3& point)
    {
        arm = point - (position + Rotate(rotation, centerOfMass));
        const bVector3 r = Unrotate(rotation, arm);
        // Parallel-axis terms: an axis gains the mass times the squared distance of the point from
        // it. With mass 2 and r = (0, 3, 4) the x inertia grows by 50. The sum is made in body
        // space, where the inertia is given per axis, and turned to world axes afterwards.
        const bVector3 about{scale.x * (inertia.x + mass * (r.y * r.y + r.z * r.z)),
                             scale.y * (inertia.y + mass * (r.z * r.z + r.x * r.x)),
                             scale.z * (inertia.z + mass * (r.y * r.y + r.x * r.x))};
        inverseInertia = WorldInverseInertia(about, rotation);
    }
    bVector3 PointVelocity() const { return (linear + dLinear) + Cross(angular + dAngular, arm); }
    void Push(const bVector3& impulse)
    {
        dLinear = dLinear + impulse * inverseMass;
        dAngular = dAngular + Apply(inverseInertia, Cross(arm, impulse));
    }
    void WriteBack(IEntity& e) const
    {
        e.SetLinearVelocity(linear + dLinear);
        e.SetAngularVelocity(angular + dAngular);
    }
};

// Brings the body's velocity at the point towards zero in growing steps. The result says whether
// an impulse was applied, so the caller knows if there is anything to write back.
bool SolveSingle(BodyState& s, const bVector3& point)
{
    s.Prepare(point);
    bool applied = false;
    for (int i = 0; i < kIterations; ++i) {
        // The impulse that would stop the point if the body could not turn. Pushing also turns it,
        // so the remaining velocity is measured afresh on each pass.
        const bVector3 p = s.PointVelocity() * -s.mass;
        if (Dot(p, p) == 0.0f)
            break;
        // Pass 0 would have weight 0 and only tests whether there is anything to cancel. Later
        // passes take i/32 of what is left: ignoring rotation, a speed of 32 drops to 31 after
        // pass 1 and to about 29.06 after pass 2.
        if (i == 0)
            continue;
        applied = true;
        s.Push(p * (float(i) / float(kIterations)));
    }
    return applied;
}

// The effective mass of a pair, honouring one immovable side (both immovable: neither flag counts).
float PairMass(BodyState& a, BodyState& b)
{
    // This changes the caller's bodies, and PushPair reads the same flags, so PairMass has to run
    // before the first push.
    if (a.immovable && b.immovable)
        a.immovable = b.immovable = false;
    if (a.immovable)
        return b.mass;
    if (b.immovable)
        return a.mass;
    // Reduced mass: 1000 and 3000 give 750. If the sum isn't positive the result is 0, which makes
    // the pair's impulses zero.
    const float sum = a.mass + b.mass;
    return sum > 0.0f ? a.mass * b.mass / sum : 0.0f;
}

// The impulses are equal and opposite, so b receives the reaction to what a receives. An immovable
// side gets none.
void PushPair(BodyState& a, BodyState& b, const bVector3& impulse)
{
    if (!a.immovable)
        a.Push(impulse);
    if (!b.immovable)
        b.Push(impulse * -1.0f);
}

// Steps like SolveSingle, but on the velocity of a relative to b at the shared point.
bool SolvePair(BodyState& a, BodyState& b, const bVector3& point)
{
    a.Prepare(point);
    b.Prepare(point);
    const float mu = PairMass(a, b);
    bool applied = false;
    for (int i = 0; i < kIterations; ++i) {
        const bVector3 p = (a.PointVelocity() - b.PointVelocity()) * -mu;
        if (Dot(p, p) == 0.0f)
            break;
        if (i == 0)
            continue;
        applied = true;
        PushPair(a, b, p * (float(i) / float(kIterations)));
    }
    return applied;
}

// As SolvePair against the unit normal n, with the tangential part limited by friction.
bool SolvePairFriction(BodyState& a, BodyState& b, const bVector3& point, const bVector3& n, float staticFriction,
                       float dynamicFriction)
{
    a.Prepare(point);
    b.Prepare(point);
    const float mu = PairMass(a, b);
    bool applied = false;
    for (int i = 0; i < kIterations; ++i) {
        const bVector3 cancel = (a.PointVelocity() - b.PointVelocity()) * -1.0f;
        const float d = Dot(n, cancel);
        // One-sided test: d is negative only while a moves along +n relative to b. At rest or
        // moving the other way the loop ends, so motion back from a limit is left alone.
        if (d >= 0.0f)
            break;
        bVector3 t = cancel - n * d;
        const float tl = Length(t);
        if (tl > staticFriction * d)
            t = tl > 0.0f ? t * (-dynamicFriction * d / tl) : t;
        if (i == 0)
            continue;
        applied = true;
        PushPair(a, b, (n * d + t) * (mu * float(i) / float(kIterations)));
    }
    return applied;
}

// World position of the lever's attachment point, taken from the entity's current pose.
bVector3 Anchor(const Articulation::Lever& lever)
{
    bMatrix4 m;
    lever.entity->GetTransform(&m);
    bVector3 p;
    lever.entity->GetPosition(&p);
    return Rotate(m, lever.localPoint) + p;
}

// Solves "position + turned local point = target" for the position, so the anchor lands on the
// target whatever the orientation.
void PlaceLever(const Articulation::Lever& lever, const bVector4& orientation, const bVector3& target)
{
    lever.entity->SetPosition(target - QRotate(orientation, lever.localPoint));
}

// Optionally turns the body so that its anchor points more towards the target, then shifts it so
// that the anchor lies exactly there.
void MoveLeverToward(const Articulation::Lever& lever, const bVector3& target, bool turn)
{
    IEntity& e = *lever.entity;
    bVector4 q;
    e.GetOrientation(&q);
    if (turn) {
        bMatrix4 m;
        e.GetTransform(&m);
        const bVector3 a = Rotate(m, lever.localPoint);
        const float al = Length(a);
        bVector3 position;
        e.GetPosition(&position);
        const bVector3 toward = target - position;
        const float tl = Length(toward);
        // An anchor at the body's origin, or a target at its position, gives no direction to turn
        // to; the body is then only shifted.
        if (al > 0.0f && tl > 0.0f) {
            const bVector4 arc = ShortestArc(a * (1.0f / al), toward * (1.0f / tl));
            const bVector4 step = QMul(arc, q);
            // The normalised sum of the old and the fully turned orientation lies halfway between
            // them, so one call makes half the turn: 20 degrees off becomes a turn of 10.
            bVector4 turned{q.x + step.x, q.y + step.y, q.z + step.z, q.w + step.w};
            NormalizeQuaternion(&turned);
            e.SetOrientation(turned);
            q = turned;
        }
    }
    PlaceLever(lever, q, target);
}

void RotateAboutAxis(const Articulation::Lever& lever, const bVector4& frame, float turns, const bVector3& target)
{
    IEntity& e = *lever.entity;
    bVector4 q;
    e.GetOrientation(&q);
    const bVector4 about = AxisTurns(bVector3{0, 1, 0}, turns);
    // The frame, the turn and the conjugate frame together make a world-space turn about the
    // frame's y axis. It stands left of the current orientation so that it acts after it.
    bVector4 turned = QMul(QMul(QMul(frame, about), QConj(frame)), q);
    NormalizeQuaternion(&turned);
    e.SetOrientation(turned);
    // Turning swings the anchor off the target, so the body is placed again to keep the joint
    // closed.
    PlaceLever(lever, turned, target);
}

// Clears the turn about the frame's y axis of `lever`'s body when it keeps pushing past the limit.
void StopTurning(const Articulation::Lever& lever, const bVector4& frame, float excess, bool otherSide)
{
    bVector3 w;
    lever.entity->GetAngularVelocity(&w);
    bVector3 local = QRotate(QConj(frame), w);
    // The excess is limit minus angle, so it is negative past the maximum. The angle grows when
    // the other body turns by +y or the own body by -y; outward motion therefore gives a negative
    // product for the other body and a positive one for the own body.
    const float product = local.y * excess;
    if (otherSide ? product < 0.0f : product > 0.0f) {
        local.y = 0.0f;
        lever.entity->SetAngularVelocity(QRotate(frame, local));
    }
}

// The excess is the signed turn that brings the angle back to its limit. A pinned side keeps its
// pose and the free side takes all of it, the own body turning the opposite way to the other.
void CorrectLimit(const Articulation::Constraint& c, const bVector3& normal, const bVector3& arm, float excess,
                  const bVector4& frame, const bVector3& target)
{
    if (c.own->pinned) {
        RotateAboutAxis(*c.other, frame, excess, target);
        StopTurning(*c.other, frame, excess, true);
        return;
    }
    if (c.other->pinned) {
        RotateAboutAxis(*c.own, frame, -excess, target);
        StopTurning(*c.own, frame, excess, false);
        return;
    }
    const float ownMass = c.own->entity->GetMass();
    const float sum = ownMass + c.other->entity->GetMass();
    // The heavier body turns less. With own mass 1000 and other mass 3000, e is 0.25, and an
    // excess of -0.04 turns the own body by 0.03 and the other by -0.01.
    const float e = sum > 0.0f ? ownMass / sum : 0.5f;
    RotateAboutAxis(*c.own, frame, -(1.0f - e) * excess, target);
    RotateAboutAxis(*c.other, frame, e * excess, target);
    // Built after both turns, because the constructor reads the poses and these must be the
    // corrected ones.
    BodyState own(*c.own->entity);
    BodyState other(*c.other->entity);
    const bVector3 n = QRotate(frame, normal);
    const bVector3 point = target + QRotate(frame, arm);
    // With both frictions 0 the sliding part is scaled to nothing, so only motion along the normal
    // is taken out.
    if (SolvePairFriction(own, other, point, n, 0.0f, 0.0f)) {
        own.WriteBack(*c.own->entity);
        other.WriteBack(*c.other->entity);
    }
}

void ApplyLimit(const Articulation::Constraint& c, const bVector3& target)
{
    if (c.enabled == 0.0f)
        return;
    IEntity& own = *c.own->entity;
    IEntity& other = *c.other->entity;
    bMatrix4 m;
    other.GetTransform(&m);
    bVector3 otherPosition;
    other.GetPosition(&otherPosition);
    // Once the anchor lies on the target, this is the other body's axis point seen from the joint,
    // in world axes. Its direction within the own body's frame is the angle to be limited.
    const bVector3 v = Rotate(m, c.axisPoint + c.other->localPoint) + otherPosition - target;
    bVector4 ownOrientation;
    own.GetOrientation(&ownOrientation);
    bVector4 frame = QMul(ownOrientation, c.reference);
    if (c.type == Articulation::Constraint::kWithoutX || c.type == Articulation::Constraint::kWithoutXAndZ) {
        const bVector3 w = QRotate(QConj(frame), v);
        // Turning the frame about its x axis brings v into its xz plane, so that tilt doesn't
        // enter the limited angle. For w = (0, 1, 1) the frame turns by -0.125 and v then reads
        // (0, 0, 1.414).
        bVector4 f = AxisTurns(bVector3{1, 0, 0}, -AngleInTurns(w.y, w.z));
        if (c.type == Articulation::Constraint::kWithoutXAndZ)
            f = QMul(AxisTurns(bVector3{0, 0, 1}, AngleInTurns(w.y, w.x)), f);
        frame = QMul(ownOrientation, QMul(c.reference, f));
    }
    // Measured again, since the frame may have been turned above.
    const bVector3 w = QRotate(QConj(frame), v);
    // The angle is 0 along z and grows towards x. The minimum is stored as a positive amount, so
    // limits of 0.1 and 0.1 allow -0.1 to 0.1: an angle of 0.15 gives the excess -0.05, and -0.15
    // gives 0.05.
    const float angle = AngleInTurns(w.x, w.z);
    if (angle > c.maximum)
        CorrectLimit(c, c.maximumNormal, c.maximumArm, c.maximum - angle, frame, target);
    else if (angle < -c.minimum)
        CorrectLimit(c, c.minimumNormal, c.minimumArm, -c.minimum - angle, frame, target);
}

// The steps build on each other: the velocity solve needs the moved poses, and the limits need
// both anchors on the target.
void Solve(Articulation::Joint& joint)
{
    using Articulation::Lever;
    Lever& a = joint.a;
    Lever& b = joint.b;
    if (a.entity == nullptr || b.entity == nullptr || (a.pinned && b.pinned))
        return;
    const bVector3 anchorA = Anchor(a);
    const bVector3 anchorB = Anchor(b);
    float w;
    if (b.pinned) {
        // The target becomes b's own anchor, so placing b there later leaves it where it is. The
        // next branch does the same for a.
        w = 0.0f;
    } else if (a.pinned) {
        w = 1.0f;
    } else {
        const float ma = a.entity->GetMass();
        const float sum = ma + b.entity->GetMass();
        // Masses of 1000 for a and 3000 for b give 0.25, so the target lies three quarters of the
        // way from a's anchor to b's.
        w = sum > 0.0f ? ma / sum : 0.5f;
    }
    // The heavier body moves less.
    const bVector3 target = anchorA * w + anchorB * (1.0f - w);
    MoveLeverToward(a, target, !a.pinned);
    MoveLeverToward(b, target, !b.pinned);

    if (b.pinned || a.pinned) {
        IEntity& e = b.pinned ? *a.entity : *b.entity;
        // Only the free body is solved against the target, as if that point stood still; the
        // pinned body's velocity isn't read.
        BodyState s(e);
        if (SolveSingle(s, target))
            s.WriteBack(e);
    } else {
        BodyState sa(*a.entity);
        BodyState sb(*b.entity);
        if (SolvePair(sa, sb, target)) {
            sa.WriteBack(*a.entity);
            sb.WriteBack(*b.entity);
        }
    }
    // Limits run in the order they were added, each starting from the poses the one before it
    // left.
    for (const Articulation::Constraint* c : joint.constraints)
        ApplyLimit(*c, target);
}

} // namespace

// Results lie between -0.5 and 0.5: (1, 0) gives 0.25 and (0, 0) gives 0.
float AngleInTurns(float y, float x) { return std::atan2(y, x) * kTurnsPerRadian; }
float AngleInDegrees(float y, float x) { return AngleInTurns(y, x) * 360.0f; }

// Returns the length before scaling. A zero quaternion stays as it is and returns 0.
float NormalizeQuaternion(bVector4* q)
{
    const float length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    if (length > 0.0f) {
        const float inv = 1.0f / length;
        *q = bVector4{q->x * inv, q->y * inv, q->z * inv, q->w * inv};
    }
    return length;
}

bMatrix4 WorldInverseInertia(const bVector3& diagonal, const bMatrix4& rotation)
{
    const float d[3] = {diagonal.x, diagonal.y, diagonal.z};
    // A component of 1e-6 or less is kept instead of inverted, so zero inertia gives no turning
    // about that axis rather than an infinite one.
    float inv[3];
    for (int k = 0; k < 3; ++k)
        inv[k] = d[k] <= 1e-6f ? d[k] : 1.0f / d[k];
    bMatrix4 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The rows of the rotation are the body axes in world space, so summing over them
            // carries the diagonal from body to world axes. The result is symmetric, which Apply
            // depends on.
            float s = 0.0f;
            for (int k = 0; k < 3; ++k)
                s += rotation[k][i] * inv[k] * rotation[k][j];
            out.At(i, j) = s;
        }
    out.v3 = bVector4{0, 0, 0, 1};
    return out;
}

namespace Articulation {

namespace {

// Built on first use, so it is ready for callers during static initialisation too. The list owns
// its joints: whoever takes a pointer out must delete it.
std::vector<Joint*>& Joints()
{
    static std::vector<Joint*> joints;
    return joints;
}
// Ids run 1, 5, 9 and so on, which keeps 0 free as CreateJoint's failure result.
int32_t gNextId = 1;

bool Involves(const Joint& j, const IEntity* e) { return j.a.entity == e || j.b.entity == e; }

// The collision model of the object an entity belongs to, or null.
const scgBounds* ModelOf(const IEntity* entity)
{
    // An entity without an owner, or with an owner that isn't boundable, gives null, and
    // AttachByMountPoints then makes no joint.
    CollisionGeometry::IBoundable* boundable = nullptr;
    if (entity == nullptr || entity->GetOwner() == nullptr ||
        !UCOM::QueryInterface(static_cast<const UCOM::Object*>(entity->GetOwner()), &boundable))
        return nullptr;
    return boundable->GetCollisionModel();
}

// A fragment's joint: the two objects' joint points of that name, pinned as `kind` says.
void MakeJointAtNamedPoints(int kind, IEntity* first, IEntity* second, uint32_t jointKey)
{
    // The same key names the mount on both sides, and the kind is passed on as the pin flags. The
    // result is dropped, so a missing mount simply leaves the two unjoined.
    AttachByMountPoints(first, ModelOf(first), jointKey, second, ModelOf(second), jointKey, nullptr, nullptr,
                        uint32_t(kind));
}

// The joint-kill and fragment events reach the joints through the physics integration.
[[maybe_unused]] const bool gRemoverInstalled =
    (SetJointRemover(&RemoveJoints), SetJointMaker(&MakeJointAtNamedPoints), true);

} // namespace

// A joint owns its constraints, which point at its levers and so can't outlive it.
Joint::~Joint()
{
    for (Constraint* c : constraints)
        delete c;
}

// An entity belongs to one joint at a time: earlier joints of either body are deleted first, and
// their ids stop resolving.
int32_t CreateJoint(IEntity* a, const bVector3& pointA, IEntity* b, const bVector3& pointB, uint32_t flags)
{
    if (a == nullptr || b == nullptr)
        return 0;
    RemoveJoints(a);
    RemoveJoints(b);
    // Allocated on its own so that its levers keep their addresses when the list grows;
    // constraints hold pointers to them.
    auto* joint = new Joint;
    joint->a = Lever{pointA, a, uint8_t((flags & kPinA) != 0)};
    joint->b = Lever{pointB, b, uint8_t((flags & kPinB) != 0)};
    joint->id = gNextId;
    gNextId += 4;
    Joints().push_back(joint);
    return joint->id;
}

// Adds a turn limit seen from the entity's side of the joint. An unknown id gives null, and the
// joint keeps ownership of the returned constraint.
Constraint* AddConstraint(int32_t id, IEntity* entity, const bMatrix4& reference, float maximumDegrees,
                          float minimumDegrees, const bVector3& axisPoint, int32_t type)
{
    Joint* joint = FindJoint(id);
    if (joint == nullptr)
        return nullptr;
    auto* c = new Constraint;
    c->reference = QuaternionOf(reference);
    c->maximum = maximumDegrees * kTurnsPerDegree;
    c->minimum = minimumDegrees * kTurnsPerDegree;
    const float arm = Length(axisPoint);
    const float theta = c->maximum * kRadiansPerTurn;
    // Normal and arm are worked out once in the limit's frame, for the pose exactly at the limit.
    // At a maximum of 90 degrees the arm points along +x and the normal along +z; a minimum of 90
    // degrees puts the arm along -x with the same normal.
    c->maximumNormal = {-std::cos(theta), 0.0f, std::sin(theta)};
    c->maximumArm = {std::sin(theta) * arm, 0.0f, std::cos(theta) * arm};
    const float phi = c->minimum * kRadiansPerTurn;
    c->minimumNormal = {std::cos(phi), 0.0f, std::sin(phi)};
    c->minimumArm = {-std::sin(phi) * arm, 0.0f, std::cos(phi) * arm};
    // The limit frame follows the own lever's body. An entity that isn't side a is taken as side
    // b.
    if (entity == joint->a.entity) {
        c->own = &joint->a;
        c->other = &joint->b;
    } else {
        c->own = &joint->b;
        c->other = &joint->a;
    }
    // Given in the other body's axes and measured from that body's anchor, as ApplyLimit adds the
    // anchor's local point to it.
    c->axisPoint = axisPoint;
    c->enabled = 1.0f;
    c->type = type;
    joint->constraints.push_back(c);
    return c;
}

// Linear search; an id whose joint has been removed gives null, so an id can be kept longer than a
// joint pointer.
Joint* FindJoint(int32_t id)
{
    for (Joint* j : Joints())
        if (j->id == id)
            return j;
    return nullptr;
}

void RemoveJoints(IEntity* entity)
{
    if (entity == nullptr)
        return;
    auto& joints = Joints();
    // The stable partition keeps the remaining joints in creation order, which is the order
    // SolveAll works in.
    auto keep = std::stable_partition(joints.begin(), joints.end(), [&](Joint* j) { return !Involves(*j, entity); });
    std::vector<Joint*> gone(keep, joints.end());
    // Taken out of the list before deletion, so the list never holds a dangling pointer.
    joints.erase(keep, joints.end());
    for (Joint* j : gone)
        delete j;
}

bool IsJointed(const IEntity* entity)
{
    if (entity == nullptr)
        return false;
    for (const Joint* j : Joints())
        if (Involves(*j, entity))
            return true;
    return false;
}

// Joints are solved one after another in a single pass, each seeing the poses and velocities left
// by those before it. The list must not change during the pass.
void SolveAll()
{
    for (Joint* j : Joints())
        Solve(*j);
}

// This is the live list, not a copy: creating or removing a joint invalidates iterators into it.
const std::vector<Joint*>& GetJoints() { return Joints(); }

// Restarting the ids makes old ones valid again for new joints, so none may be kept across this
// call.
void ResetForTests()
{
    for (Joint* j : Joints())
        delete j;
    Joints().clear();
    gNextId = 1;
}

namespace {

constexpr uint8_t kMountKind = scgBounds::kBounds_Joint;
constexpr uint8_t kFemale = scgBounds::kBounds_Joint_Female;
constexpr uint8_t kMale = scgBounds::kBounds_Joint_Male;

// A null node, missing child data or a negative size counts as no children, so loops over the
// count need no checks of their own.
int ChildCount(const scgBounds* node)
{
    if (node == nullptr || node->fChildren.data == nullptr)
        return 0;
    return std::max(node->fChildren.size, 0);
}

// The first child of `model` with that name whose kind and sub-kind bytes both share a bit with
// the masks.
const scgBounds* FindMount(const scgBounds* model, uint32_t name, uint8_t kindMask, uint8_t subKindMask)
{
    for (int i = 0; i < ChildCount(model); ++i) {
        const scgBounds* n = model->fChildren.data[i];
        if (n != nullptr && n->fNameHash == name && (n->fType & kindMask) != 0 && (n->fSubType & subKindMask) != 0)
            return n;
    }
    return nullptr;
}

bVector4 OrientationOf(const scgBounds& n)
{
    return {n.fOrientation[0], n.fOrientation[1], n.fOrientation[2], n.fOrientation[3]};
}

// S * R(q) with S = rows (1,0,0), (0,0,-1), (0,1,0): rows x, -z, y of the rotation.
bMatrix4 Swizzled(const bVector4& q)
{
    // Only the rotation rows are rearranged: y takes the negated old z and z takes the old y,
    // which is itself a quarter turn and so keeps the result a rotation.
    const bMatrix4 r = MatrixOf(q);
    bMatrix4 out = r;
    out.v1 = bVector4{-r.v2.x, -r.v2.y, -r.v2.z, 0.0f};
    out.v2 = r.v1;
    return out;
}

} // namespace

// Joins two bodies at matching mounts of their collision models and derives the turn limits from
// the mounts' children. It returns false without touching existing joints if an entity, a model or
// a mount is missing.
bool AttachByMountPoints(IEntity* a, const scgBounds* modelA, uint32_t nameA, IEntity* b, const scgBounds* modelB,
                         uint32_t nameB, bVector3* outA, bVector3* outB, uint32_t flags)
{
    if (a == nullptr || b == nullptr || modelA == nullptr || modelB == nullptr)
        return false;
    // The roles are fixed: a must supply the female mount and b the male one. Swapping the bodies
    // finds nothing unless the models have both.
    const scgBounds* mountB = FindMount(modelB, nameB, kMountKind, kMale);
    const scgBounds* mountA = FindMount(modelA, nameA, kMountKind, kFemale);
    if (mountA == nullptr || mountB == nullptr)
        return false;
    const bVector3 positionA{mountA->fPosition[0], mountA->fPosition[1], mountA->fPosition[2]};
    const bVector3 positionB{mountB->fPosition[0], mountB->fPosition[1], mountB->fPosition[2]};
    // The out points are written only once both mounts are found; on an earlier failure the
    // caller's values stay as they were.
    if (outA != nullptr)
        *outA = positionA;
    if (outB != nullptr)
        *outB = positionB;
    const int32_t id = CreateJoint(a, positionA, b, positionB, flags);
    if (id == 0)
        return false;
    // Each suitable child of a's mount looks for the first child of b's mount with the same name.
    // Children without a partner add no limit, and the joint stands even if none match.
    for (int i = 0; i < ChildCount(mountA); ++i) {
        const scgBounds* na = mountA->fChildren.data[i];
        if (na == nullptr || (na->fSubType & 3) == 0)
            continue;
        const scgBounds* nb = nullptr;
        for (int k = 0; k < ChildCount(mountB) && nb == nullptr; ++k) {
            const scgBounds* candidate = mountB->fChildren.data[k];
            if (candidate != nullptr && candidate->fNameHash == na->fNameHash && (candidate->fSubType & 5) != 0)
                nb = candidate;
        }
        if (nb == nullptr)
            continue;
        // The child's orientation is relative to its mount, so the mount's comes first in the
        // product to give it in body space.
        const bMatrix4 reference = Swizzled(QMul(OrientationOf(*mountA), OrientationOf(*na)));
        // The box's half sizes set the opening angle: 1 and 0.5 give atan2(1, 1), so 45 degrees.
        // The same value serves as maximum and minimum, making the limit symmetric.
        const float limit = AngleInDegrees(na->fHalfDimensions[0], 2.0f * na->fHalfDimensions[1]);
        const bMatrix4 sb = Swizzled(QMul(OrientationOf(*mountB), OrientationOf(*nb)));
        // The point lies along the z row of b's child frame at twice that child's half size, and
        // its length becomes the arm at which the limit acts.
        const bVector3 axisPoint = Row(sb, 2) * (2.0f * nb->fHalfDimensions[1]);
        AddConstraint(id, a, reference, limit, limit, axisPoint,
                      (na->fSubType & 1) != 0 ? Constraint::kWithoutXAndZ : Constraint::kPlain);
    }
    return true;
}

} // namespace Articulation
} // namespace Dynamics
