#pragma once
// Helpers of the value conversions (MoxValue::ToInteger, ToNumber, ToBoolean, ToString).
#include <cstdint>

class MoxValue;
class QvString;

// The runtime's text-to-number conversion: standard decimal conversion narrowed to single
// precision; no hexadecimal ("0x10" reads as 0); unreadable text gives 0.
float MoxStringToFloat(const char* text);

// Kinds whose text comes from their own class (arrays join, dates format, errors give their
// message, handles their path) register it here; ToString calls it for valid values of the kind.
using MoxKindTextFn = void (*)(const MoxValue* value, QvString& out);
void MoxSetKindText(int32_t kind, MoxKindTextFn fn);

// The wrapped text of a String object (kind 33), or null for any other value.
const QvString* MoxStringObjectText(const MoxValue* value);
