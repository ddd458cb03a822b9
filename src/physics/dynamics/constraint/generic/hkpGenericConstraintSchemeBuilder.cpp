/*
 * Grows a constraint program as parallel lists inside the scheme: integers for codes and
 * arguments, vectors for parameters, pointers for motors and modifiers. The integer list holds no
 * index into the vector list, so the two match by order alone, and a command's vectors must be
 * appended before the next command. The calls run from begin, which sets the scheme the appending
 * methods write through, to end. Private helpers do most of the appending and add a command's
 * figures to the scheme's running account, which computeSchemeInfo can total again from a command
 * list.
 */
#include "physics/dynamics/constraint/generic/hkpGenericConstraintSchemeBuilder.h"

#include <cmath>

#include "physics/dynamics/constraint/generic/hkpGenericConstraintData.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/dynamics/entity/hkpRigidBody.h"

using Scheme = hkpGenericConstraintDataScheme;

// Adds on top of what info already holds, so a caller who wants a fresh total must pass zeroed
// figures.
void hkpGenericConstraintSchemeBuilder::computeSchemeInfo(const hkArray<int>& commands,
                                                          hkpGenericConstraintDataSchemeConstraintInfo& info)
{
    const int n = commands.getSize();
    int pc = 0;
    while (pc < n) {
        const int code = commands[pc++];
        if (code == Scheme::COMMAND_END) {
            return;
        }
        const Scheme::CommandFigures f = Scheme::getCommandFigures(code);
        // Without this step an argument's value would be read as a code. For COMMAND_LINEAR, 2,
        // COMMAND_END the code is read at 0, its one argument moves pc from 1 to 2, and the end
        // code there stops the walk.
        pc += f.numArguments;
        info.m_sizeOfSchemas += f.schemaBytes;
        info.m_numSolverResults += f.results;
        info.m_numSolverElemTemps += f.temps;
    }
}

void hkpGenericConstraintSchemeBuilder::begin(hkpGenericConstraintData* data)
{
    // Only plain pointers are kept and no reference is taken, so the data must stay alive while
    // the builder is in use.
    m_constraintData = data;
    m_scheme = data->getScheme();
}

void hkpGenericConstraintSchemeBuilder::account(int code)
{
    const Scheme::CommandFigures f = Scheme::getCommandFigures(code);
    m_scheme->m_info.m_sizeOfSchemas += f.schemaBytes;
    m_scheme->m_info.m_numSolverResults += f.results;
    m_scheme->m_info.m_numSolverElemTemps += f.temps;
}

void hkpGenericConstraintSchemeBuilder::command(int code)
{
    m_scheme->m_commands.pushBack(code);
    account(code);
}

void hkpGenericConstraintSchemeBuilder::command(int code, int argument)
{
    m_scheme->m_commands.pushBack(code);
    m_scheme->m_commands.pushBack(argument);
    account(code);
}

int hkpGenericConstraintSchemeBuilder::vector(const hkVector4& v)
{
    m_scheme->m_data.pushBack(v);
    // An index keeps its meaning while the list grows, whereas a pointer into the array could be
    // left behind by a reallocation.
    return m_scheme->m_data.getSize() - 1;
}

int hkpGenericConstraintSchemeBuilder::setPivotA(const hkVector4& pivot)
{
    command(Scheme::COMMAND_PIVOT_A);
    return vector(pivot);
}

int hkpGenericConstraintSchemeBuilder::setPivotB(const hkVector4& pivot)
{
    command(Scheme::COMMAND_PIVOT_B);
    return vector(pivot);
}

int hkpGenericConstraintSchemeBuilder::setPivotsFromWorld(const hkpRigidBody* bodyA, const hkpRigidBody* bodyB,
                                                          const hkVector4& worldPivot)
{
    hkVector4 a, b;
    a.setTransformedInversePos(bodyA->getTransform(), worldPivot);
    a.v[3] = 0.0f;
    b.setTransformedInversePos(bodyB->getTransform(), worldPivot);
    b.v[3] = 0.0f;
    // A is written before B and each takes one vector, so the returned index is A's and B's pivot
    // sits at index + 1.
    const int index = setPivotA(a);
    setPivotB(b);
    return index;
}

int hkpGenericConstraintSchemeBuilder::setAxisFromA(const hkVector4& axis, int k)
{
    command(Scheme::COMMAND_AXIS_FROM_A, k);
    return vector(axis);
}

int hkpGenericConstraintSchemeBuilder::setAxisFromB(const hkVector4& axis, int k)
{
    command(Scheme::COMMAND_AXIS_FROM_B, k);
    return vector(axis);
}

int hkpGenericConstraintSchemeBuilder::setAxisWorld(const hkVector4& axis, int k)
{
    command(Scheme::COMMAND_AXIS_WORLD, k);
    return vector(axis);
}

void hkpGenericConstraintSchemeBuilder::constrainLinear(int k)
{
    command(Scheme::COMMAND_LINEAR, k);
}

void hkpGenericConstraintSchemeBuilder::constrainAllLinear()
{
    command(Scheme::COMMAND_ALL_LINEAR);
}

int hkpGenericConstraintSchemeBuilder::setBasisA(const hkRotation& rotation)
{
    command(Scheme::COMMAND_BASIS_A);
    // The three columns go in one after another, so column c is found at the returned index + c.
    const int index = vector(rotation.getColumn(0));
    vector(rotation.getColumn(1));
    vector(rotation.getColumn(2));
    return index;
}

int hkpGenericConstraintSchemeBuilder::setBasisB(const hkRotation& rotation)
{
    command(Scheme::COMMAND_BASIS_B);
    const int index = vector(rotation.getColumn(0));
    vector(rotation.getColumn(1));
    vector(rotation.getColumn(2));
    return index;
}

void hkpGenericConstraintSchemeBuilder::setBasisABodyFrame()
{
    command(Scheme::COMMAND_BASIS_A_BODY);
}

void hkpGenericConstraintSchemeBuilder::setBasisBBodyFrame()
{
    command(Scheme::COMMAND_BASIS_B_BODY);
}

void hkpGenericConstraintSchemeBuilder::constrainAxisAlignment(int k)
{
    command(Scheme::COMMAND_ALIGN_AXIS, k);
}

void hkpGenericConstraintSchemeBuilder::constrainAllAngular()
{
    command(Scheme::COMMAND_ALL_ANGULAR);
}

int hkpGenericConstraintSchemeBuilder::motor(int code, int k, hkpConstraintMotor* motor)
{
    command(code, k);
    // The index is taken before the push, so the first motor gets 0. It travels as a float in the
    // first component because the parameter list holds only vectors. A motor passed twice gets two
    // entries and two references.
    const float index = float(m_scheme->m_motors.getSize());
    motor->addReference();
    m_scheme->m_motors.pushBack(motor);
    return vector(hkVector4(index, 0.0f, 0.0f, 0.0f));
}

int hkpGenericConstraintSchemeBuilder::setAngularMotor(int k, hkpConstraintMotor* m)
{
    return motor(Scheme::COMMAND_ANGULAR_MOTOR, k, m);
}

int hkpGenericConstraintSchemeBuilder::setLinearMotor(int k, hkpConstraintMotor* m)
{
    return motor(Scheme::COMMAND_LINEAR_MOTOR, k, m);
}

int hkpGenericConstraintSchemeBuilder::setLinearLimit(int k, float min, float max)
{
    command(Scheme::COMMAND_LINEAR_LIMIT, k);
    return vector(hkVector4(min, max, 0.0f, 0.0f));
}

int hkpGenericConstraintSchemeBuilder::setAngularLimit(int k, float minAngle, float maxAngle)
{
    command(Scheme::COMMAND_ANGULAR_LIMIT, k);
    return vector(hkVector4(minAngle, maxAngle, 0.0f, 0.0f));
}

int hkpGenericConstraintSchemeBuilder::setConeLimit(int k, float angle)
{
    command(Scheme::COMMAND_CONE_LIMIT, k);
    // An angle of 60 degrees (about 1.047 radians) stores 0.5 as the lower bound. The dot product
    // of two unit axes cannot exceed 1, so the upper bound of 100 is never reached.
    return vector(hkVector4(std::cos(angle), 100.0f, 0.0f, 0.0f));
}

int hkpGenericConstraintSchemeBuilder::setTwistLimit(int k, int m, float minAngle, float maxAngle)
{
    // Two arguments fit neither overload of command, so the code, k and m are pushed by hand in
    // that order and accounted for once.
    m_scheme->m_commands.pushBack(Scheme::COMMAND_TWIST_LIMIT);
    m_scheme->m_commands.pushBack(k);
    m_scheme->m_commands.pushBack(m);
    account(Scheme::COMMAND_TWIST_LIMIT);
    return vector(hkVector4(minAngle, maxAngle, 0.0f, 0.0f));
}

int hkpGenericConstraintSchemeBuilder::setAngularFriction(int k, float maxTorque)
{
    command(Scheme::COMMAND_ANGULAR_FRICTION, k);
    return vector(hkVector4(maxTorque, 0.0f, 0.0f, 0.0f));
}

int hkpGenericConstraintSchemeBuilder::setLinearFriction(int k, float maxForce)
{
    command(Scheme::COMMAND_LINEAR_FRICTION, k);
    return vector(hkVector4(maxForce, 0.0f, 0.0f, 0.0f));
}

int hkpGenericConstraintSchemeBuilder::scaleDamping(float factor)
{
    command(Scheme::COMMAND_SCALE_DAMPING);
    return vector(hkVector4(factor, 0.0f, 0.0f, 0.0f));
}

void hkpGenericConstraintSchemeBuilder::restoreDamping()
{
    command(Scheme::COMMAND_RESTORE_DAMPING);
}

void hkpGenericConstraintSchemeBuilder::addModifier(hkpGenericConstraintDataModifier* modifier, int argument)
{
    m_scheme->m_commands.pushBack(Scheme::COMMAND_MODIFIER);
    // The pointer is stored without taking a reference, so the caller keeps the modifier alive. No
    // index is written either: modifiers pair with their commands by order.
    m_scheme->m_modifiers.pushBack(modifier);
    m_scheme->m_commands.pushBack(argument);
}

void hkpGenericConstraintSchemeBuilder::end()
{
    // Call this last, since computeSchemeInfo stops at the first end code and would not count
    // commands placed after it.
    m_scheme->m_commands.pushBack(Scheme::COMMAND_END);
}
