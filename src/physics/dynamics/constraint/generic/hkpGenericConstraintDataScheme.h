#pragma once
// The program of a generic constraint: a stream of commands with integer arguments, the
// parameter vectors they consume in order, the modifier objects and motors they name, and the
// size account of the rows the program emits. The interpreter's state is visible to modifier
// objects, which a COMMAND_MODIFIER hands it to.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkTransform.h"
#include "physics/solver/hkpBodyAccumulator.h"

class hkpConstraintMotor;
struct hkpGenericConstraintDataInterpreterState;

// An application object a program calls in the middle of a build; the operation may read and
// change the interpreter's registers and its local build input.
class hkpGenericConstraintDataModifier {
public:
    virtual ~hkpGenericConstraintDataModifier() = default;
    virtual void modify(hkpGenericConstraintDataInterpreterState& state, int argument) = 0;
};

// The scheme's size account: the figures an island adds for it (the 16-byte header included).
struct hkpGenericConstraintDataSchemeConstraintInfo {
    int m_maxSizeOfSchema = 0;
    int m_sizeOfSchemas = 16;
    int m_numSolverResults = 0;
    int m_numSolverElemTemps = 0;
};

class hkpGenericConstraintDataScheme {
public:
    enum CommandType : int {
        COMMAND_END = 0,
        COMMAND_PIVOT_A = 1,
        COMMAND_PIVOT_B = 2,
        COMMAND_AXIS_FROM_A = 3,
        COMMAND_AXIS_FROM_B = 4,
        COMMAND_AXIS_WORLD = 5,
        COMMAND_LINEAR = 6,
        COMMAND_ALL_LINEAR = 7,
        COMMAND_BASIS_A = 8,
        COMMAND_BASIS_B = 9,
        COMMAND_BASIS_A_BODY = 10,
        COMMAND_BASIS_B_BODY = 11,
        COMMAND_ALIGN_AXIS = 12,
        COMMAND_ALL_ANGULAR = 13,
        COMMAND_ANGULAR_MOTOR = 14,
        COMMAND_LINEAR_MOTOR = 15,
        COMMAND_LINEAR_LIMIT = 16,
        COMMAND_ANGULAR_LIMIT = 17,
        COMMAND_CONE_LIMIT = 18,
        COMMAND_TWIST_LIMIT = 19,
        COMMAND_ANGULAR_FRICTION = 20,
        COMMAND_LINEAR_FRICTION = 21,
        COMMAND_SCALE_DAMPING = 22,
        COMMAND_RESTORE_DAMPING = 23,
        COMMAND_MODIFIER = 24,
    };

    // What one command adds to the size account, and how many integer arguments and parameter
    // vectors it takes. Unknown codes take nothing and add nothing.
    struct CommandFigures {
        int numArguments;
        int numVectors;
        int schemaBytes;
        int results;
        int temps;
    };
    static CommandFigures getCommandFigures(int code);

    using ConstraintInfo = hkpGenericConstraintDataSchemeConstraintInfo;

    hkpGenericConstraintDataScheme() = default;
    // A scheme loaded in place keeps its stored arrays; modifiers are never stored.
    explicit hkpGenericConstraintDataScheme(hkFinishLoadedObjectFlag f) : m_data(f), m_commands(f), m_motors(f) {}
    hkpGenericConstraintDataScheme(const hkpGenericConstraintDataScheme&) = delete;
    hkpGenericConstraintDataScheme& operator=(const hkpGenericConstraintDataScheme&) = delete;

    ConstraintInfo m_info;
    hkArray<hkVector4> m_data;
    hkArray<int> m_commands;
    hkArray<hkpGenericConstraintDataModifier*> m_modifiers;  // not counted, not stored in files
    hkArray<hkpConstraintMotor*> m_motors;                    // one reference each
};

// One build's registers. Pivots are world points, axes world vectors, bases three world columns.
struct hkpGenericConstraintDataInterpreterState {
    const hkTransform* m_transformA;
    const hkTransform* m_transformB;
    hkVector4 m_pivotA;
    hkVector4 m_pivotB;
    hkVector4 m_axes[3];
    hkRotation m_basisA;
    hkRotation m_basisB;
    // Solver results accounted for so far; the previous result of the next row is at
    // runtime + 8 x this.
    int m_solverResultCounter;
    hkpJacobianBuildInput m_input;
};
