#pragma once
// The action interpreter's state that native functions share with it: the value stack, whose
// top entries are the arguments of the running native call.
#include "packages/mox/script/MoxActionStack.h"

struct MoxActionInterpreter {
    MoxBasePtrStack stack;

    // Argument i of the running native call (i = 0 is the first), or null when there is none.
    MoxValue* Arg(int32_t i, int32_t argc) const { return i >= 0 && i < argc ? stack.Peek(i) : nullptr; }
};

extern MoxActionInterpreter gMoxActionInterpreter;
