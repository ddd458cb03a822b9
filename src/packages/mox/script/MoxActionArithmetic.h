#pragma once
// The arithmetic, logic, bit, comparison and conversion actions. Each reads its operands from the
// interpreter's stack (b the top, a below it) and replaces them with one result.
#include <cstdint>

class MoxValue;
class QvString;

// True when the value cannot be read as a number (a syntactic test on strings).
bool MoxIsNaN(const MoxValue* value);

// The TypeOf name of a value: "undefined", "number", "boolean", "string", "object", "movieclip",
// "null" or "function" from the string pool; null for the kinds whose name is the empty string
// (Math, Key, _global, Date, Sound, XML, prototypes, extension objects, the extern object ...).
// A handle to a sprite or a movie's root clip is a "movieclip", a handle to a level (and the empty
// handle) "undefined", any other handle an "object".
const QvString* MoxTypeOfName(const MoxValue* value);

namespace MoxActions {
void Add();
void Subtract();
void Multiply();
void Divide();
void Modulo();
void Add2();
void Increment(int32_t step); // +1 Increment, -1 Decrement
void Logic(bool isAnd);
void Not();
void Bits(int32_t op); // 0 and, 1 or, 2 xor, 3 left shift, 4 arithmetic right shift
void Equals();
void Less();
void Less2();
void Greater();
void StringEquals();
void Equals2();
void StrictEquals();
void StringAdd();
void ToIntegerAction();
void ToNumberAction();
void ToStringAction();
void StringLength();
// Peek(2) the text, a the 1-based position, b the count (negative: to the end).
void StringExtract();
void AsciiToChar();
void TypeOf();
// StringLess, the multi-byte actions, CharToAscii and BitURShift: reported, the stack unchanged.
void Unsupported();
} // namespace MoxActions
