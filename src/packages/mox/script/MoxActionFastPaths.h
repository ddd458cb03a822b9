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
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxRegisterBlock.h"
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

// The register updates of a loop's counter and sum: `PushRegister r; Increment (or Decrement,
// or Add2 with a number below); StoreRegister r; Pop`, run on the number the register holds
// when the register holds its only reference. The four actions leave the register holding the
// result and the stack without the Add2's other operand; their own paths would make a new
// number, count it into the register and let the old one go, and since no other holder can see
// the number (and a number's identity is never observable by a script), changing the
// register's number in place gives the same state. `seq` are the three actions after the
// PushRegister, `reg` the register's value, `base` the run's stack base. False, changing
// nothing, when the actions or the operands are not of these kinds (the actions then run one
// by one).
inline bool MoxUpdateRegisterInPlace(MoxBasePtrStack& s, int32_t base, int32_t r, MoxValue* reg,
                                     const MoxPreparedAction* seq)
{
    if (seq[1].nOpcode != 0x87 || seq[1].nValue != r || seq[2].nOpcode != 0x17 || !MoxFastPath::SoleOwner(reg))
        return false;
    const uint8_t op = seq[0].nOpcode;
    if (op == 0x50 || op == 0x51) {
        MoxInteger* n = MoxFastPath::PlainInteger(reg);
        if (!n)
            return false;
        n->SetValue(MoxFastPath::Wrap(int64_t(n->GetValue()) + (op == 0x50 ? 1 : -1)));
        return true;
    }
    if (op != 0x47 || s.GetSize() <= base)
        return false;
    // Add2 of the value below (the first operand) and the register's number (the second).
    MoxValue* a = s.Peek(0);
    if (MoxInteger* n = MoxFastPath::PlainInteger(reg)) {
        MoxInteger* x = MoxFastPath::PlainInteger(a);
        if (!x)
            return false; // a float sum cannot stay in the register's integer
        n->SetValue(MoxFastPath::Wrap(int64_t(x->GetValue()) + n->GetValue()));
    } else if (reg->isFloat() && (a->isFloat() || a->isInteger())) {
        MoxFloat* f = static_cast<MoxFloat*>(reg);
        f->SetValue(MoxFastPath::NumberValue(a) + f->GetValue());
    } else {
        return false;
    }
    s.Pop();
    return true;
}

// `PushRegister a; PushRegister b; Less2; If or IfFalse` on two integer registers: the branch
// taken on their comparison with nothing left on the stack, as the four actions leave it (the
// boolean they push is popped by the branch). `seq` are the three actions after the first
// PushRegister, `ra` register a's value. Answers -1 when the actions or operands are not of
// these kinds (nothing changed), else whether the branch is taken.
inline int MoxCompareRegistersAndBranch(MoxValue* ra, const MoxPreparedAction* seq)
{
    if (seq[0].nOpcode != 0xB9 || seq[1].nOpcode != 0x48 || (seq[2].nOpcode != 0x9D && seq[2].nOpcode != 0xB8))
        return -1;
    MoxInteger* a = MoxFastPath::PlainInteger(ra);
    if (!a)
        return -1;
    MoxValue* rb = MoxRegisterBlock::GetQuiet(seq[0].nValue);
    MoxInteger* b = rb ? MoxFastPath::PlainInteger(rb) : nullptr;
    if (!b)
        return -1;
    const bool less = a->GetValue() < b->GetValue();
    return less == (seq[2].nOpcode == 0x9D) ? 1 : 0;
}

// `PushRegister a; PushRegister b; Add2` on two numbers: the sum pushed, as the three actions
// leave it. Both registers keep their numbers (the stack never holds a register's only
// reference, so Add2 makes a new number, as here): two integers give their wrapped integer
// sum, two numbers of which one is a float the single-precision float sum. `seq` are the two
// actions after the first PushRegister, `ra` register a's value. False, changing nothing,
// when the actions or operands are not of these kinds or the stack has no room.
inline bool MoxPushSumOfRegisters(MoxBasePtrStack& s, MoxValue* ra, const MoxPreparedAction* seq)
{
    if (seq[0].nOpcode != 0xB9 || seq[1].nOpcode != 0x47 || s.GetSize() >= s.GetCapacity())
        return false;
    MoxValue* rb = MoxRegisterBlock::GetQuiet(seq[0].nValue);
    if (!rb)
        return false;
    MoxValue* sum;
    if (ra->isInteger() && rb->isInteger()) {
        sum = MoxInteger::Create(MoxFastPath::Wrap(int64_t(static_cast<MoxInteger*>(ra)->GetValue()) +
                                                   static_cast<MoxInteger*>(rb)->GetValue()));
    } else if ((ra->isFloat() || ra->isInteger()) && (rb->isFloat() || rb->isInteger())) {
        sum = MoxFloat::Create(MoxFastPath::NumberValue(ra) + MoxFastPath::NumberValue(rb));
    } else {
        return false;
    }
    return sum && s.Push(sum);
}
