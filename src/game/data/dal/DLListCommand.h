#pragma once
// DLListCommand<T>: the shape of every list command. Execute empties the result vector first, then
// gathers, so running a command again yields the same list rather than a longer one.
#include "game/data/dal/DLCommandObject.h"
#include "game/data/dal/DLResultVector.h"

template <class T>
class DLListCommand : public DLCommandObject {
public:
    void Execute() final
    {
        results.Clear();
        Gather();
    }

    DLResultVector<T> results;

protected:
    // Adds the command's records to `results`.
    virtual void Gather() = 0;
};
