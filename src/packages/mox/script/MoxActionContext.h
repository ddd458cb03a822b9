#pragma once
// The state of one Execute as every action handler sees it, and the handlers defined outside
// the dispatch loop's own file (calls and construction, control flow and exceptions).
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxPreparedStream.h"

#include <cstdint>

class MoxValue;

struct MoxLocalContext {
    const MoxPreparedStream* pStream;
    uint32_t nInstruction; // index of the next action
    MoxValue* pCurrentContext;
    MoxValue* pOwnerAnim;
    bool bStop;
    bool bHalted; // stopped by a fault (full stack, an action not available)
    MoxValue* pCurWith = nullptr;  // the with or tell-target object (a counted reference)
    uint32_t nRemoveWithAt = ~0u;  // action index where a with block's object is released
};

using MoxActionHandler = void (*)(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);

// Stops the run in progress: this Execute and every one around it.
inline void MoxHaltRun(MoxActionInterpreter& in, MoxLocalContext& c)
{
    c.bStop = true;
    c.bHalted = true;
    in.AbortRun();
}

namespace MoxActionHandlers {
// Functions, calls and construction.
void DefineFunction(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void CallFunction(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void CallMethod(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void CallFunctionPop(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
// CallFunction (and, with `pop`, CallFunctionPop) right after a push whose last two values are
// the argument count and the name: the call those actions make, with the count and the name
// handed over instead of pushed and popped again. `site` (the push) keeps the answer of a plain
// name's look-up for the next call from the same place.
void CallFunctionPushed(MoxActionInterpreter&, MoxLocalContext&, const void* site, MoxValue* name, int32_t requested,
                        bool pop);
// CallMethod `a` right after a push whose last value is the method's name (a string value of
// the running stream's constants), handed over instead of pushed: true when it was a built-in
// method's call, made as CallMethod makes it; false, with nothing done, for any other call
// (the name is then pushed and CallMethod runs).
bool CallMethodPushed(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction& a, MoxValue* name);
// `Push ..., count, name; GetVariable; Push method; CallMethod` with the read's value handed
// over as the receiver (the stack holding the count on top): the quick call of a Math member
// whose arguments are numbers; false, with nothing done, for any other call.
bool CallMethodOfRead(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction& a, MoxValue* receiver,
                      MoxValue* name);
void CallFunctionSet(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void CallMethodPop(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void CallMethodSet(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void CallFunctionConstantPop(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void CallFunctionConstantSet(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void CallMethodConstantPop(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void CallMethodConstantSet(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void NewObject(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void NewMethod(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void InitArray(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void InitObject(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void Extends(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void ImplementsOp(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void InstanceOf(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void CastOp(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void DiscardArguments(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
// Control flow and exceptions.
void Return(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void Jump(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void If(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void IfFalse(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void Throw(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void Try(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
// Host requests, clock and random numbers.
void ToggleQuality(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void Nothing(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void Trace(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void GetTime(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void RandomNumber(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void GetURL(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
void GetURL2(MoxActionInterpreter&, MoxLocalContext&, const MoxPreparedAction&);
} // namespace MoxActionHandlers

// True when the object's class chain reaches `constructor`'s prototype (instance handles and
// plain objects through their __proto__ chain, plain objects also through their interface
// lists); for values without a property hash, true when both values have the same kind (but
// never for script functions and plain objects).
bool MoxInstanceOf(MoxValue* object, MoxValue* constructor);
// True for MovieClip.prototype and for values whose __proto__ chain reaches it before
// Object.prototype.
bool MoxInheritsMovieClip(MoxValue* value);
