#pragma once
// The script language's `Math` object and the runtime's random generator. `Math` is one shared
// object whose eighteen members are numeric functions computed in single precision; it has no
// constants. The generator (MT19937 seeded with 69069 steps) serves `Math.random` and the
// random-number action.
#include "packages/mox/script/MoxObject.h"

#include <cstdint>

class MoxMathObj : public MoxObject {
public:
    MoxMathObj();
    // The eighteen functions by their exact names; a name that differs from one only in letter
    // case is reported and, like every other name, left to the property hash.
    MoxValue* GetMember(const QvString& name) override;
    // The function of that exact name, or null; nothing is reported.
    static MoxValue* FindMethod(const QvString& name);
    static void ReleaseNatives();
};

// The shared `Math` object (null before the built-in objects are made).
extern MoxMathObj* gpMoxMathObject;

// The next generator word. The first draw of the process seeds with 4357; the generator is
// never reseeded, not even by a runtime restart.
uint32_t MoxRandom();

// Single-precision helpers: computed in double precision and rounded to float.
float CeilF(float x);
float LogF(float x);
