/*
 * Answers from the interpreter's live debug call stack, whose newest record has the highest index:
 * with three records, position 0 reads index 2. A nameless record gives an empty string.
 */
#include "packages/mox/player/MoxPubDebugCallStack.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionInterpreter.h"

uint32_t MoxGetDebugCallStackSize() { return uint32_t(gMoxActionInterpreter.nDebugCallCount); }

const char* MoxGetDebugCallStackName(uint32_t position)
{
    const uint32_t n = MoxGetDebugCallStackSize();
    if (position >= n) {
        MoxReportAssert("0", __FILE__, __LINE__);
        return nullptr;
    }
    const char* name = gMoxActionInterpreter.pDebugCallStack[n - 1 - position].pName;
    return name ? name : "";
}
