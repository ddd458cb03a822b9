#pragma once
// The number paths of Add2 and the integer paths of Less2, Modulo, Increment and Decrement, shared by the
// dispatch loop (which runs them without a handler call) and the actions themselves. Each
// answers false, changing nothing, when its operands are not of its kinds (valid numbers for
// Add2, valid integers for the others), held inline or as values.
//
// A result on the stack is held inline (no value is made for it until something asks for one);
// a number's identity is never observable by a script, so it is the same value a new number
// would be.
#include "packages/mox/script/MoxActionStack.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxRegisterBlock.h"
#include "packages/mox/script/MoxValue.h"

#include <cstdint>

// The dispatch loop's steps, inlined into it whatever its size.
#define MOX_FAST_PATH __attribute__((always_inline)) inline

namespace MoxFastPath {

// True when the holder's reference is the number's only one.
inline bool SoleOwner(const MoxValue* v) { return v->getRefCount() == 1 && !v->IsRefCountPinned(); }

inline int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// The sum Add2 gives two number slots of these kinds: the wrapped integer sum of two integers,
// else the single-precision sum of both as numbers.
MOX_FAST_PATH MoxNumber Sum(uint64_t a, uint8_t ka, uint64_t b, uint8_t kb)
{
    if (ka == MoxSlot::kInteger && kb == MoxSlot::kInteger)
        return MoxNumber::Integer(Wrap(int64_t(MoxSlot::IntegerValue(a)) + MoxSlot::IntegerValue(b)));
    return MoxNumber::Float(MoxSlot::NumberValue(a, ka) + MoxSlot::NumberValue(b, kb));
}

} // namespace MoxFastPath

// Add2 of two numbers (each a valid integer or float, held inline or as a value): their sum
// (MoxFastPath::Sum) in their place, held inline.
MOX_FAST_PATH bool MoxAddNumbersOnStack(MoxBasePtrStack& s)
{
    if (s.GetSize() < 2)
        return false;
    const uint64_t a = s.SlotAt(1), b = s.SlotAt(0);
    const uint8_t ka = MoxSlot::NumberKind(a);
    const uint8_t kb = ka ? MoxSlot::NumberKind(b) : MoxSlot::kNotNumber;
    if (!kb)
        return false;
    s.ReplaceTwoWithNumber(MoxFastPath::Sum(a, ka, b, kb));
    return true;
}

// Less2 of two integers: the boolean of their comparison in their place.
MOX_FAST_PATH bool MoxLessIntegersOnStack(MoxBasePtrStack& s)
{
    if (s.GetSize() < 2)
        return false;
    const uint64_t a = s.SlotAt(1), b = s.SlotAt(0);
    if (MoxSlot::NumberKind(a) != MoxSlot::kInteger || MoxSlot::NumberKind(b) != MoxSlot::kInteger)
        return false;
    s.ReplaceTop(2, MoxBoolean::Get(MoxSlot::IntegerValue(a) < MoxSlot::IntegerValue(b) ? 1 : 0));
    return true;
}

// Modulo of two integers a float holds exactly (|a|, |b| <= 2^24, b not 0): fmod's remainder of
// such operands is exact, so it is the integer remainder with the dividend's sign (a zero
// remainder of a negative dividend being -0), held inline as a float in their place.
MOX_FAST_PATH bool MoxModuloIntegersOnStack(MoxBasePtrStack& s)
{
    constexpr int32_t kExact = 1 << 24;
    if (s.GetSize() < 2)
        return false;
    const uint64_t as = s.SlotAt(1), bs = s.SlotAt(0);
    if (MoxSlot::NumberKind(as) != MoxSlot::kInteger || MoxSlot::NumberKind(bs) != MoxSlot::kInteger)
        return false;
    const int32_t a = MoxSlot::IntegerValue(as), b = MoxSlot::IntegerValue(bs);
    if (b == 0 || a < -kExact || a > kExact || b < -kExact || b > kExact)
        return false;
    const int32_t r = a % b;
    s.ReplaceTwoWithNumber(MoxNumber::Float(r == 0 && a < 0 ? -0.0f : float(r)));
    return true;
}

// Increment (step 1) or Decrement (step -1) of an integer: the wrapped result in its place.
MOX_FAST_PATH bool MoxStepIntegerOnStack(MoxBasePtrStack& s, int32_t step)
{
    if (s.GetSize() < 1)
        return false;
    const uint64_t b = s.SlotAt(0);
    if (MoxSlot::NumberKind(b) != MoxSlot::kInteger)
        return false;
    s.SetNumberAt(0, MoxNumber::Integer(MoxFastPath::Wrap(int64_t(MoxSlot::IntegerValue(b)) + step)));
    return true;
}

// The register updates of a loop's counter and sum: `PushRegister r; Increment (or Decrement,
// or Add2 with a number below); StoreRegister r; Pop`, run on the number the register holds
// inline, or as a value the register alone counts. The four actions leave the register holding
// the result and the stack without the Add2's other operand; since no other holder can see the
// register's number (and a number's identity is never observable by a script), changing it in
// place gives the same state. `seq` are the three actions after the PushRegister, `reg` the
// register's slot, `base` the run's stack base. False, changing nothing, when the actions or
// the operands are not of these kinds (the actions then run one by one).
MOX_FAST_PATH bool MoxUpdateRegisterInPlace(MoxBasePtrStack& s, int32_t base, int32_t r, uint64_t& reg,
                                     const MoxPreparedAction* seq)
{
    if (seq[1].nOpcode != 0x87 || seq[1].nValue != r || seq[2].nOpcode != 0x17)
        return false;
    if (!MoxSlot::IsInline(reg) && !MoxFastPath::SoleOwner(MoxSlot::Pointer(reg)))
        return false;
    const uint8_t kr = MoxSlot::NumberKind(reg);
    // The register's number becomes n, of the kind it has.
    const auto store = [&reg](const MoxNumber& n) __attribute__((always_inline)) {
        if (MoxSlot::IsInline(reg))
            reg = MoxSlot::OfNumber(n);
        else if (n.isFloat)
            static_cast<MoxFloat*>(MoxSlot::Pointer(reg))->SetValue(n.f);
        else
            static_cast<MoxInteger*>(MoxSlot::Pointer(reg))->SetValue(n.i);
    };
    const uint8_t op = seq[0].nOpcode;
    if (op == 0x50 || op == 0x51) {
        if (kr != MoxSlot::kInteger)
            return false;
        store(MoxNumber::Integer(MoxFastPath::Wrap(int64_t(MoxSlot::IntegerValue(reg)) + (op == 0x50 ? 1 : -1))));
        return true;
    }
    if (op != 0x47 || s.GetSize() <= base)
        return false;
    // Add2 of the value below (the first operand) and the register's number (the second).
    const uint64_t a = s.SlotAt(0);
    const uint8_t ka = MoxSlot::NumberKind(a);
    if (kr == MoxSlot::kInteger) {
        if (ka != MoxSlot::kInteger)
            return false; // a float sum cannot stay in the register's integer
        store(MoxNumber::Integer(MoxFastPath::Wrap(int64_t(MoxSlot::IntegerValue(a)) + MoxSlot::IntegerValue(reg))));
    } else if (kr == MoxSlot::kFloat && ka) {
        store(MoxNumber::Float(MoxSlot::NumberValue(a, ka) + MoxSlot::FloatValue(reg)));
    } else {
        return false;
    }
    s.Pop();
    return true;
}

// `PushRegister a; PushRegister b; Less2; If or IfFalse` on two integer registers: the branch
// taken on their comparison with nothing left on the stack, as the four actions leave it (the
// boolean they push is popped by the branch). `seq` are the three actions after the first
// PushRegister, `ra` register a's slot. Answers -1 when the actions or operands are not of
// these kinds (nothing changed), else whether the branch is taken.
MOX_FAST_PATH int MoxCompareRegistersAndBranch(uint64_t ra, const MoxPreparedAction* seq)
{
    if (seq[0].nOpcode != 0xB9 || seq[1].nOpcode != 0x48 || (seq[2].nOpcode != 0x9D && seq[2].nOpcode != 0xB8))
        return -1;
    uint64_t rb;
    if (MoxSlot::NumberKind(ra) != MoxSlot::kInteger || !MoxRegisterBlock::GetSlotQuiet(seq[0].nValue, rb) ||
        MoxSlot::NumberKind(rb) != MoxSlot::kInteger)
        return -1;
    const bool less = MoxSlot::IntegerValue(ra) < MoxSlot::IntegerValue(rb);
    return less == (seq[2].nOpcode == 0x9D) ? 1 : 0;
}

// `PushRegister a; PushRegister b; Add2` on two numbers: their sum (MoxFastPath::Sum) pushed,
// held inline, as the three actions leave it; both registers keep their numbers. `seq` are the
// two actions after the first PushRegister, `ra` register a's slot. False, changing nothing,
// when the actions or operands are not of these kinds or the stack has no room.
// The sum of two number slots pushed inline (MoxFastPath::Sum); false, changing nothing, when
// either holds no number or the stack has no room.
MOX_FAST_PATH bool MoxPushSumOfSlots(MoxBasePtrStack& s, uint64_t a, uint64_t b)
{
    if (s.GetSize() >= s.GetCapacity())
        return false;
    const uint8_t ka = MoxSlot::NumberKind(a);
    const uint8_t kb = ka ? MoxSlot::NumberKind(b) : MoxSlot::kNotNumber;
    if (!kb)
        return false;
    return s.PushNumber(MoxFastPath::Sum(a, ka, b, kb));
}

MOX_FAST_PATH bool MoxPushSumOfRegisters(MoxBasePtrStack& s, uint64_t ra, const MoxPreparedAction* seq)
{
    if (seq[0].nOpcode != 0xB9 || seq[1].nOpcode != 0x47 || s.GetSize() >= s.GetCapacity())
        return false;
    uint64_t rb;
    if (!MoxRegisterBlock::GetSlotQuiet(seq[0].nValue, rb))
        return false;
    const uint8_t ka = MoxSlot::NumberKind(ra);
    const uint8_t kb = ka ? MoxSlot::NumberKind(rb) : MoxSlot::kNotNumber;
    if (!kb)
        return false;
    return s.PushNumber(MoxFastPath::Sum(ra, ka, rb, kb));
}
