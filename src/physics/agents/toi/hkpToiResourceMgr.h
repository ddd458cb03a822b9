#pragma once
// The budget of one time-of-impact solve: before the continuous simulation solves the bodies that
// touch at one time-of-impact event it asks the manager for scratch memory, limits on the bodies
// and constraints the local solve may gather, the lowest constraint priority it considers and
// its iteration counts; the manager is also told when a limit is reached or constraints stay
// violated and answers how the simulation carries on. The interface lives with the narrow phase
// and is called only by the dynamics.
#include <cstdint>

#include "physics/base/object/hkReferencedObject.h"

struct hkpToiEvent;
class hkpConstraintInstance;
struct hkContactPoint;
struct hkpContactPointProperties;

// What one time-of-impact solve may use (all fields 32 bits wide but the scratch pointer).
struct ToiSolverResources {
    enum ConstraintPriority : int32_t {
        PRIORITY_INVALID = 0,
        PRIORITY_PSI = 1,
        PRIORITY_TOI = 2,
        PRIORITY_TOI_HIGHER = 3,
        PRIORITY_TOI_FORCED = 4,
    };
    int32_t m_minConstraintPriority;  // constraints below it are left out of the local solve
    int32_t m_entityLimit;            // bodies in the solve
    int32_t m_movedEntityLimit;       // bodies already moved plus those the event's contacts report
    int32_t m_constraintLimit;        // constraints gathered
    int32_t m_solverIterations;       // passes in which the solve may grow
    int32_t m_finalSolverIterations;  // extra passes while constraints stay violated
    char* m_scratchMemory;
    int32_t m_scratchSize;

    // The continuous simulation's own defaults, in place before the manager is asked.
    void setSimulationDefaults()
    {
        m_minConstraintPriority = PRIORITY_TOI;
        m_entityLimit = m_movedEntityLimit = m_constraintLimit = 1000;
        m_solverIterations = 4;
        m_finalSolverIterations = 4;
        m_scratchMemory = nullptr;
        m_scratchSize = 0;
    }
};

// One constraint still violated after the final passes: for a contact constraint also its
// violated contact point and that point's properties (null for other constraints), and the
// solver's result of its worst row.
struct hkpToiUnsolvedConstraint {
    hkpConstraintInstance* m_constraint;
    hkContactPoint* m_contactPoint;
    hkpContactPointProperties* m_properties;
    float m_worstRowResult;
};

class hkpToiResourceMgr : public hkReferencedObject {
public:
    // The simulation's answers: carry on, skip the event, freeze the event's bodies at the time
    // of impact.
    enum : int { TOI_RESULT_CONTINUE = 0, TOI_RESULT_SKIP = 1, TOI_RESULT_FREEZE = 2 };

    // Before the event is solved: fill resources. 0: solve with them; 1: skip the event (and no
    // releaseToiResources follows).
    virtual int setupToiResources(const hkpToiEvent& event, const hkpToiEvent* otherEvents, int numOtherEvents,
                                  ToiSolverResources& resources) = 0;
    // Constraints of the forced priority still violated after the final passes. 2: freeze the
    // event's bodies at the time of impact; otherwise keep the solution.
    virtual int onUnsolvedConstraints(const hkpToiUnsolvedConstraint* unsolved, int numUnsolved) = 0;
    // Growing the solve would break a limit. 2: freeze the bodies and end the event; otherwise
    // carry on with what was gathered.
    virtual int onResourcesExhausted() = 0;
    // After the event was solved, with setupToiResources' arguments.
    virtual void releaseToiResources(const hkpToiEvent& event, const hkpToiEvent* otherEvents, int numOtherEvents,
                                     ToiSolverResources& resources) = 0;
};

// The manager the continuous simulation creates for itself: 128 KiB of scratch from the calling
// thread's stack per event, limits of 1000, three growing passes and four final ones, constraints
// from the TOI priority up; it never refuses and never freezes.
class hkpDefaultToiResourceMgr : public hkpToiResourceMgr {
public:
    hkpDefaultToiResourceMgr() = default;

    int getAllocationTag() const override { return HK_MEMORY_CLASS_TOI_RESOURCE_MGR; }
    void calcStatistics(hkStatisticsCollector* collector) const override;

    int setupToiResources(const hkpToiEvent& event, const hkpToiEvent* otherEvents, int numOtherEvents,
                          ToiSolverResources& resources) override;
    int onUnsolvedConstraints(const hkpToiUnsolvedConstraint*, int) override { return TOI_RESULT_CONTINUE; }
    int onResourcesExhausted() override { return TOI_RESULT_SKIP; }
    // Hands the scratch block back: the thread stack's top returns to where it was before setup.
    void releaseToiResources(const hkpToiEvent& event, const hkpToiEvent* otherEvents, int numOtherEvents,
                             ToiSolverResources& resources) override;

    enum : int { HK_MEMORY_CLASS_TOI_RESOURCE_MGR = 21 };
    int32_t m_scratchSize = 0x20000;
};
