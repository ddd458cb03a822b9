#pragma once
// The speech data as stored: the attribute class of the records (one collection per speech
// event, keyed by the lower-case name key of the event), the 60-byte class layout and the keys
// of the attributes stored beside it. The layout is little-endian and packed in field order:
//   0  two leading words (unused)
//   8  distance range: an array header {capacity, count, element size, type} (u16 each)
//  16  the range's two floats (upper bound, then lower bound; `count` of them used)
//  24  speech id (i32)        28  minimum speed (f32)     32  minimum repeat seconds (f32)
//  36  interruptible (u8)     37  start delay (f32)       41  lifetime (f32)
//  45  sentence lifetime (f32) 49 always (u8)             50  prerequisite window (f32)
//  54  priority (u8)          55-59 spare
#include "game/speech/SpeechData.h"

#include <cstddef>
#include <cstdint>

namespace Speech {

constexpr uint32_t kSpeechDataClass = 0xC593DD47u;
constexpr uint32_t kSpeechDataLayoutSize = 60;

namespace SpeechDataOffset {
constexpr uint32_t kDistanceHeader = 8;
constexpr uint32_t kDistanceValues = 16;
constexpr uint32_t kSpeechId = 24;
constexpr uint32_t kMinSpeed = 28;
constexpr uint32_t kMinRepeat = 32;
constexpr uint32_t kInterruptible = 36;
constexpr uint32_t kStartDelay = 37;
constexpr uint32_t kLifetime = 41;
constexpr uint32_t kSentenceLifetime = 45;
constexpr uint32_t kAlways = 49;
constexpr uint32_t kPrerequisiteWindow = 50;
constexpr uint32_t kPriority = 54;
} // namespace SpeechDataOffset

// The attributes stored by key.
namespace SpeechDataKey {
constexpr uint32_t kMaxSpeed = 0xB9BEFDE0u;          // f32
constexpr uint32_t kMaxCount = 0x7E18C2F8u;          // i32, negative: no limit
constexpr uint32_t kMinSilence = 0x793293DDu;        // f32 seconds
constexpr uint32_t kPrerequisites = 0xC8C5D475u;     // array of collection keys
constexpr uint32_t kCancels = 0x4710D6D5u;           // array of collection keys
constexpr uint32_t kRequiresPursuingCar = 0x4B331604u; // u8
constexpr uint32_t kRequiresSpeakingActor = 0xE0241FC1u; // u8
constexpr uint32_t kMaxHeat = 0x77F20778u;           // i8
constexpr uint32_t kMinHeat = 0x69603485u;           // i8
constexpr uint32_t kInterrupt = 0xAECBB4ADu;         // u8
constexpr uint32_t kRadioEffectLevel = 0xFE3254EAu;  // u8, tenths
constexpr uint32_t kRadioEffectOn = 0x4D663BFCu;     // u8
constexpr uint32_t kChirps = 0x2976B959u;            // u8
} // namespace SpeechDataKey

// At most this many keys in a prerequisite or cancel list.
constexpr uint32_t kSpeechDataMaxKeyList = 16;

// Decodes the layout fields of a record (the keyed attributes keep their values); false, with the
// record unchanged, when the layout is shorter than 60 bytes or its range count exceeds 2.
bool DecodeSpeechDataLayout(const uint8_t* layout, size_t size, SpeechDataRecord* out);

// Reads every collection of the speech-data class in the attribute database into `table`, in the
// class's collection order (records the table refuses, such as ids above 406, are skipped). The
// number of records added.
int LoadSpeechDataTable(SpeechDataTable& table);

} // namespace Speech
