#pragma once
// The integer paths of Add2, Less2, Increment and Decrement and the float path of Add2, shared by
// the dispatch loop (which runs them without a handler call) and the actions themselves. Each
// answers false, changing nothing, when its operands are not of its kinds (valid integers; for
// the float path valid numbers, at least one a float).
//
// A result replaces an integer operand in place when the stack holds that operand's only
// reference: no counted holder (register, member, constant) can see the change, and a number's
// identity is never observable by a script, so the result is the same value a new integer
// would be.
#include "packages/mox/script/MoxActionStack.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxValue.h"

#include <cstdint>

namespace MoxFastPath {

inline MoxInteger* PlainInteger(MoxValue* v) { return v->isInteger() ? static_cast<MoxInteger*>(v) : nullptr; }

// True when the stack's reference is the integer's only one.
inline bool SoleOwner(const MoxValue* v) { return v->getRefCount() == 1 && !v->IsRefCountPinned(); }

// A valid number's value in single precision, as the number conversion gives it.
inline float NumberValue(const MoxValue* v)
{
    return v->isFloat() ? static_cast<const MoxFloat*>(v)->GetValue()
                        : float(static_cast<const MoxInteger*>(v)->GetValue());
}

inline int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

} // namespace MoxFastPath

inline bool MoxAddIntegersOnStack(MoxBasePtrStack& s)
{
    if (s.GetSize() < 2)
        return false;
    MoxInteger* a = MoxFastPath::PlainInteger(s.Peek(1));
    MoxInteger* b = a ? MoxFastPath::PlainInteger(s.Peek(0)) : nullptr;
    if (!b)
        return false;
    const int32_t sum = MoxFastPath::Wrap(int64_t(a->GetValue()) + b->GetValue());
    if (MoxFastPath::SoleOwner(a)) {
        a->SetValue(sum);
        s.Pop();
    } else {
        s.ReplaceTop(2, MoxInteger::Create(sum));
    }
    return true;
}

// Add2 of two numbers of which at least one is a float: the single-precision sum of both as
// numbers, a float (in place of the first operand when it is a float the stack solely holds).
inline bool MoxAddFloatsOnStack(MoxBasePtrStack& s)
{
    if (s.GetSize() < 2)
        return false;
    MoxValue* a = s.Peek(1);
    MoxValue* b = s.Peek(0);
    const bool aFloat = a->isFloat();
    const bool bFloat = b->isFloat();
    if (!(aFloat || bFloat) || !(aFloat || a->isInteger()) || !(bFloat || b->isInteger()))
        return false;
    const float sum = MoxFastPath::NumberValue(a) + MoxFastPath::NumberValue(b);
    if (aFloat && MoxFastPath::SoleOwner(a)) {
        static_cast<MoxFloat*>(a)->SetValue(sum);
        s.Pop();
    } else {
        s.ReplaceTop(2, MoxFloat::Create(sum));
    }
    return true;
}

inline bool MoxLessIntegersOnStack(MoxBasePtrStack& s)
{
    if (s.GetSize() < 2)
        return false;
    MoxInteger* a = MoxFastPath::PlainInteger(s.Peek(1));
    MoxInteger* b = a ? MoxFastPath::PlainInteger(s.Peek(0)) : nullptr;
    if (!b)
        return false;
    s.ReplaceTop(2, MoxBoolean::Get(a->GetValue() < b->GetValue() ? 1 : 0));
    return true;
}

inline bool MoxStepIntegerOnStack(MoxBasePtrStack& s, int32_t step)
{
    if (s.GetSize() < 1)
        return false;
    MoxInteger* b = MoxFastPath::PlainInteger(s.Peek(0));
    if (!b)
        return false;
    const int32_t next = MoxFastPath::Wrap(int64_t(b->GetValue()) + step);
    if (MoxFastPath::SoleOwner(b))
        b->SetValue(next);
    else
        s.ReplaceTop(1, MoxInteger::Create(next));
    return true;
}
