#pragma once
// Installs a test's implementation behind a seam for the scope, and puts back what was installed
// before (the do-nothing default when nothing was).
#include "game/engine/Seam.h"

template <class Interface>
class ScopedSeam {
public:
    explicit ScopedSeam(Interface* object) : mPrevious(Seam<Interface>::Install(object)) {}
    ~ScopedSeam() { Seam<Interface>::Install(mPrevious); }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;

private:
    Interface* mPrevious;
};
