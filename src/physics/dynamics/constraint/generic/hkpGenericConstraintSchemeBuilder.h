#pragma once
// Writes the program of a generic constraint: one method per command, each appending the
// command code, its integer arguments and its parameter vectors, and keeping the scheme's size
// account up to date. The builder owns nothing; a program must be closed with end().
#include "physics/dynamics/constraint/generic/hkpGenericConstraintDataScheme.h"

class hkpGenericConstraintData;
class hkpConstraintMotor;
class hkpRigidBody;

class hkpGenericConstraintSchemeBuilder {
public:
    // Adds to info what every command of the array accounts for, up to COMMAND_END or the array's
    // end; arguments are stepped over.
    static void computeSchemeInfo(const hkArray<int>& commands, hkpGenericConstraintDataSchemeConstraintInfo& info);

    // Binds the data and its scheme; the program is not cleared, so it can be extended.
    void begin(hkpGenericConstraintData* data);

    // The methods that append parameter vectors return the index of their first vector.
    int setPivotA(const hkVector4& pivot);
    int setPivotB(const hkVector4& pivot);
    // A world pivot brought into each body's space by its current transform.
    int setPivotsFromWorld(const hkpRigidBody* bodyA, const hkpRigidBody* bodyB, const hkVector4& worldPivot);
    int setAxisFromA(const hkVector4& axis, int k);
    int setAxisFromB(const hkVector4& axis, int k);
    int setAxisWorld(const hkVector4& axis, int k);
    void constrainLinear(int k);
    void constrainAllLinear();
    int setBasisA(const hkRotation& rotation);
    int setBasisB(const hkRotation& rotation);
    void setBasisABodyFrame();
    void setBasisBBodyFrame();
    void constrainAxisAlignment(int k);
    void constrainAllAngular();
    // The motor (not null) is referenced and appended to the scheme's motors.
    int setAngularMotor(int k, hkpConstraintMotor* motor);
    int setLinearMotor(int k, hkpConstraintMotor* motor);
    int setLinearLimit(int k, float min, float max);
    int setAngularLimit(int k, float minAngle, float maxAngle);
    // Keeps the angle between A_k and B_k at most angle: the lower bound of their dot product
    // is its cosine, the upper bound open.
    int setConeLimit(int k, float angle);
    // The bounds are stored as the angles themselves, in radians.
    int setTwistLimit(int k, int m, float minAngle, float maxAngle);
    int setAngularFriction(int k, float maxTorque);
    int setLinearFriction(int k, float maxForce);
    int scaleDamping(float factor);
    void restoreDamping();
    void addModifier(hkpGenericConstraintDataModifier* modifier, int argument);
    void end();

    hkpGenericConstraintData* m_constraintData = nullptr;
    hkpGenericConstraintDataScheme* m_scheme = nullptr;

private:
    void command(int code);
    void command(int code, int argument);
    int vector(const hkVector4& v);
    void account(int code);
    int motor(int code, int k, hkpConstraintMotor* motor);
};
