#pragma once
// A contact manager driven by a script: it hands out ids or refuses addContactPoint,
// reserveContactPoints and addToi as told, and logs every call, removals included. Stands in for
// the dynamics' managers in narrow-phase tests.
#include <deque>
#include <string>
#include <vector>

#include "physics/agents/agent/hkpContactMgr.h"

namespace agents_test {

class ScriptedContactMgr : public hkpContactMgr {
public:
    // Scripted answers, consumed one per call; when empty: accept (ids counting up from nextId).
    std::deque<bool> addAnswers;     // true: give an id, false: refuse (0xFFFF)
    std::deque<bool> reserveAnswers; // true: grant
    std::deque<bool> toiAnswers;     // true: accept
    hkContactPointId nextId = 0;

    std::vector<hkContactPointId> added;
    std::vector<hkContactPointId> removed;
    std::vector<const hkpConstraintOwner*> removeOwners;
    int reserveCalls = 0;
    int toiCalls = 0;
    int processContactCalls = 0;
    std::vector<int> processContactPointCounts;
    std::vector<std::pair<const hkpCollidable*, const hkpCollidable*>> processContactPairs;
    int cleanups = 0;

    hkContactPointId addContactPoint(const hkpCdBody&, const hkpCdBody&, const hkpProcessCollisionInput&,
                                     hkpProcessCollisionOutput&, const hkpGskVertexCache*, hkContactPoint&) override
    {
        const bool ok = take(addAnswers);
        if (!ok) {
            return HK_INVALID_CONTACT_POINT;
        }
        added.push_back(nextId);
        return nextId++;
    }
    int reserveContactPoints(int) override
    {
        ++reserveCalls;
        return take(reserveAnswers) ? 0 : 1;
    }
    void removeContactPoint(hkContactPointId id, hkpConstraintOwner* owner) override
    {
        removed.push_back(id);
        removeOwners.push_back(owner);
    }
    void processContact(const hkpCollidable& a, const hkpCollidable& b, const hkpProcessCollisionInput&,
                        hkpProcessCollisionOutput& output) override
    {
        ++processContactCalls;
        processContactPointCounts.push_back(output.getNumContactPoints());
        processContactPairs.emplace_back(&a, &b);
    }
    int addToi(const hkpCdBody&, const hkpCdBody&, const hkpProcessCollisionInput&, hkpProcessCollisionOutput&,
               float time, hkContactPoint& point, const hkpGskVertexCache*, float& velocity,
               hkpContactPointProperties& properties) override
    {
        ++toiCalls;
        const bool ok = take(toiAnswers);
        toiLog.push_back({false, time, velocity, properties, point, nullptr});
        if (ok) {
            properties.m_userData = reinterpret_cast<void*>(uintptr_t(toiCalls)); // names the event
        }
        return ok ? 0 : 1;
    }
    void removeToi(hkpConstraintOwner* owner, hkpContactPointProperties& properties) override
    {
        toiLog.push_back({true, 0.0f, 0.0f, properties, hkContactPoint{}, owner});
    }

    // addToi and removeToi calls in order: the time, velocity and point offered, the properties
    // as given (removeToi: those of the withdrawn event).
    struct ToiCall {
        bool remove;
        float time;
        float velocity;
        hkpContactPointProperties properties;
        hkContactPoint point;
        const hkpConstraintOwner* owner;
    };
    std::vector<ToiCall> toiLog;
    void cleanup() override { ++cleanups; }

private:
    static bool take(std::deque<bool>& q)
    {
        if (q.empty()) {
            return true;
        }
        const bool v = q.front();
        q.pop_front();
        return v;
    }
};

} // namespace agents_test
