#pragma once
// Reads of the car sound records (audio record, engine and exhaust sample records, rev-limiter
// record) by attribute key, each with the default its caller gives when the record, the
// attribute or the element is missing.
#include <cstdint>

namespace Attrib {
class Collection;
}

namespace CarAudio {

// Keys of the attributes whose names are this system's own (the others are given as keys).
// Sample records: "SampleBanks", an array of bank names (element 0 for AI cars, 1 for the
// player's car). Audio record: "Records" (references to the drivetrain, exhaust and engine
// records), "EngineGain" and "ExhaustGain" (0..32767), "DirectionWeight", "RevLimiter" (a
// reference to the rev-limiter record).
uint32_t SampleBanksKey();
uint32_t RecordsKey();
uint32_t EngineGainKey();
uint32_t ExhaustGainKey();
uint32_t DirectionWeightKey();
uint32_t RevLimiterKey();

float Float(const Attrib::Collection* record, uint32_t key, uint32_t element, float fallback);
int32_t Int(const Attrib::Collection* record, uint32_t key, uint32_t element, int32_t fallback);
// A text element ("" when missing).
const char* Text(const Attrib::Collection* record, uint32_t key, uint32_t element);
// The text of a {name key, text} element (the text slot lies 8 bytes in); "" when missing.
const char* NameKeyText(const Attrib::Collection* record, uint32_t key, uint32_t element);
// The collection a reference element names (its class default when it names none), or null.
const Attrib::Collection* Ref(const Attrib::Collection* record, uint32_t key, uint32_t element);
// The element's bytes when it holds at least `bytes`, else null.
const void* Bytes(const Attrib::Collection* record, uint32_t key, uint32_t element, uint32_t bytes);
// Copies `bytes` bytes at `offset` of the record's layout into `out`; false (nothing copied) when
// the record has no layout reaching that far.
bool LayoutBytes(const Attrib::Collection* record, uint32_t offset, void* out, uint32_t bytes);
// The number of elements (1 for a scalar, 0 when missing).
uint32_t Length(const Attrib::Collection* record, uint32_t key);
// The number written in the (at most `digits`) decimal digits just before a bank name's
// four-character extension ("X_120.abk" with 3 digits: 120); 0 for a short name or no digits.
int32_t NumberBeforeExtension(const char* name, int digits);

} // namespace CarAudio
