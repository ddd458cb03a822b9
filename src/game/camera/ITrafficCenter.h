#pragma once
// A traffic centre: a camera action that follows a body offers the traffic around it a centre
// (the followed body's matrix and velocity). Every live one is listed, at most kMax of them in the
// order they were made; one made while the list is full is not listed and says so.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/ListableSet.h"
#include "host/DebugOutput.h"

class ITrafficCenter {
public:
    static constexpr int kMax = 8;
    enum eList { kListAll = 0 };
    using List = UTL::ListableSet<ITrafficCenter, kMax, eList, 1>;

    ITrafficCenter()
    {
        if (!List::Add(kListAll, this))
            host::DebugOutput("ITrafficCenter: the list of traffic centres is full (8); centre not listed\n");
    }
    virtual ~ITrafficCenter() { List::Remove(kListAll, this); }
    ITrafficCenter(const ITrafficCenter&) = delete;
    ITrafficCenter& operator=(const ITrafficCenter&) = delete;

    // The followed body's matrix (rows side, up, forward, position) and its linear velocity; false
    // while the action follows no body.
    virtual bool GetTrafficCenter(bMatrix4* matrix, bVector3* velocity) = 0;

    static int Count() { return List::Count(kListAll); }
    static ITrafficCenter* At(int index) { return List::At(kListAll, index); }
};
