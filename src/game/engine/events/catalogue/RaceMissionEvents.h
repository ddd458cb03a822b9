/*
 * Declares final classes derived from EventSys::Event whose public fields, if any, hold the
 * arguments of one request. Three local macros stamp out the classes that carry nothing, one text
 * or two texts; classes with numbers or mixed payloads are written out by hand. Every class
 * contains NIGHTRUN_EVENT, but NIGHTRUN_EVENT_CREATE only where the body or macro argument says
 * so. The descriptor array and its count at the end expose the types as one table.
 */
#pragma once
// Events that steer the running race or mission: abandon, restart or end it, report results and
// style points, set mission legs, constraints, difficulty and traffic, engage or drop the route
// guidance and its minimap target, and give scripted opponents goals, waypoints and markers.
#include "game/engine/events/catalogue/CatalogueSupport.h"

#include <cstdint>

// The second argument is pasted into the class body as it stands. Pass NIGHTRUN_EVENT_CREATE to
// get the creation declaration, or leave it empty, as EAbandonRace does, to leave that declaration
// out.
#define NIGHTRUN_MISSION_EVENT_0(Name, create)     \
    class Name final : public EventSys::Event {    \
    public:                                        \
        Name();                                    \
        NIGHTRUN_EVENT(Name)                       \
        create                                     \
    };
// One copied text.
#define NIGHTRUN_MISSION_EVENT_T(Name, field)      \
    class Name final : public EventSys::Event {    \
    public:                                        \
        explicit Name(const char* text);           \
        NIGHTRUN_EVENT(Name)                       \
        NIGHTRUN_EVENT_CREATE                      \
        const char* field;                         \
    };
// Two copied texts.
#define NIGHTRUN_MISSION_EVENT_TT(Name, field1, field2) \
    class Name final : public EventSys::Event {         \
    public:                                             \
        Name(const char* text1, const char* text2);     \
        NIGHTRUN_EVENT(Name)                            \
        NIGHTRUN_EVENT_CREATE                           \
        const char* field1;                             \
        const char* field2;                             \
    };

// Watch the argument order in the two-text classes: EEngageGPS takes the target first and the
// opponent second, while the ESetOpponent classes take the opponent first. Both parameters are
// const char*, so the compiler accepts swapped names.
NIGHTRUN_MISSION_EVENT_0(EAbandonRace, )
NIGHTRUN_MISSION_EVENT_0(EEndMission, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_MISSION_EVENT_0(ERestartRace, )
NIGHTRUN_MISSION_EVENT_0(ERestartMission, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_MISSION_EVENT_0(EMissionIsLoaded, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_MISSION_EVENT_0(EDisengageGPS, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_MISSION_EVENT_0(EGPSPathFound, )
NIGHTRUN_MISSION_EVENT_0(EGPSPathRemoved, )
NIGHTRUN_MISSION_EVENT_0(EHideMinimapTarget, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_MISSION_EVENT_T(ESetMissionLeg, fLegName)
NIGHTRUN_MISSION_EVENT_T(ESetMissionTrafficPattern, fPatternName)
NIGHTRUN_MISSION_EVENT_T(EShowMinimapTarget, fTargetName)
NIGHTRUN_MISSION_EVENT_T(EDespawnAIVehicle, fOpponentName)
NIGHTRUN_MISSION_EVENT_T(EClearOpponentWaypoints, fOpponentName)
NIGHTRUN_MISSION_EVENT_TT(EEngageGPS, fTargetName, fOpponentName)
NIGHTRUN_MISSION_EVENT_TT(ESetOpponentGoal, fOpponentName, fGoalName)
NIGHTRUN_MISSION_EVENT_TT(ESetOpponentTargetMarker, fOpponentName, fMarkerName)
NIGHTRUN_MISSION_EVENT_TT(ESetOpponentWaypoints, fOpponentName, fWaypointSetName)

#undef NIGHTRUN_MISSION_EVENT_0
#undef NIGHTRUN_MISSION_EVENT_T
#undef NIGHTRUN_MISSION_EVENT_TT

class EProcessResults final : public EventSys::Event {
public:
    explicit EProcessResults(uint8_t won);
    NIGHTRUN_EVENT(EProcessResults)
    NIGHTRUN_EVENT_CREATE
    uint8_t fWon;
};

class EAwardStylePoints final : public EventSys::Event {
public:
    // The base class cannot know the size of the derived object, so it is told here. When this
    // class is used as a pattern for another, the sizeof must name the new class.
    EAwardStylePoints(uint32_t target, float points, uint32_t value1, uint32_t value2)
        : EventSys::Event(sizeof(EAwardStylePoints)), fTarget(target), fPoints(points), fValue1(value1), fValue2(value2)
    {
    }
    NIGHTRUN_EVENT(EAwardStylePoints)
    uint32_t fTarget;
    float fPoints;
    uint32_t fValue1;
    uint32_t fValue2;
};

class ESetMissionDifficulty final : public EventSys::Event {
public:
    // Groups the payload so that the constructor takes one argument instead of nine values that
    // convert into each other silently. flag1 is a single byte followed by a float, so the struct
    // contains padding; compare it member by member, not as raw memory.
    struct Fields {
        const char* name;
        uint32_t key1;
        float value1;
        uint32_t key2;
        uint8_t flag1;
        float value2;
        uint32_t key3;
        uint32_t flag2;
        float value3;
    };
    // Assigning Fields as a whole copies only the name pointer, so the text needs a copying step
    // of its own.
    explicit ESetMissionDifficulty(const Fields& fields);
    NIGHTRUN_EVENT(ESetMissionDifficulty)
    NIGHTRUN_EVENT_CREATE
    Fields fFields; // the name copied into the queue
};

class ESetMissionHighwayTrafficParameters final : public EventSys::Event {
public:
    ESetMissionHighwayTrafficParameters(uint32_t count, const char* patternName);
    NIGHTRUN_EVENT(ESetMissionHighwayTrafficParameters)
    NIGHTRUN_EVENT_CREATE
    uint32_t fCount;
    const char* fPatternName;
};

class ESetMissionTrafficDensity final : public EventSys::Event {
public:
    explicit ESetMissionTrafficDensity(uint32_t density) : EventSys::Event(sizeof(ESetMissionTrafficDensity)), fDensity(density) {}
    NIGHTRUN_EVENT(ESetMissionTrafficDensity)
    NIGHTRUN_EVENT_CREATE
    uint32_t fDensity;
};

class EToggleConstraint final : public EventSys::Event {
public:
    EToggleConstraint(const char* name, uint8_t on);
    NIGHTRUN_EVENT(EToggleConstraint)
    NIGHTRUN_EVENT_CREATE
    const char* fConstraintName;
    uint8_t fOn;
};

class ESetAIVehicleDriverSubclass final : public EventSys::Event {
public:
    ESetAIVehicleDriverSubclass(const char* opponentName, uint32_t subclass);
    NIGHTRUN_EVENT(ESetAIVehicleDriverSubclass)
    NIGHTRUN_EVENT_CREATE
    const char* fOpponentName;
    uint32_t fSubclass;
};

namespace Catalogue {
// The array has no bound in this declaration, so sizeof cannot be used on it by includers; loops
// need the count below.
extern const EventSys::EventTypeDescriptor kRaceMissionEventTypes[];
extern const uint32_t kRaceMissionEventTypeCount;
// constexpr gives these constants internal linkage, so several sources can include the header
// without duplicate definitions.
constexpr uint32_t kDefaultTrafficPattern = 0xEEC2271A;
constexpr uint32_t kWaypointListAttribute = 0xAC01C925;
} // namespace Catalogue
