#pragma once
// Writer of the police radio's speech data in a vault: the speech-data class (0xC593DD47) with
// one collection per speech event (keyed by the event's lower-case name key), each record's
// fields in the class's 60-byte layout and its other fields as keyed attributes. The exact
// inverse of Speech::LoadSpeechDataTable.
#include "formats/VaultWriter.h"
#include "game/speech/SpeechData.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

// The attribute types the class uses (add them to the database's type list).
std::vector<std::pair<std::string, uint32_t>> SpeechDataAttributeTypes();
// The layout bytes of a record (60 bytes).
std::vector<uint8_t> EncodeSpeechDataLayout(const Speech::SpeechDataRecord& record);
// The class with a collection per record (every keyed attribute written, prerequisite and
// cancel lists as arrays of at most 16 keys).
void AddSpeechDataClass(VaultWriter& w, const std::vector<Speech::SpeechDataRecord>& records);
// A vault pack "db" with only that class.
std::vector<uint8_t> WriteSpeechDataVaultPack(const std::vector<Speech::SpeechDataRecord>& records);
// The demo game's speech data: a record for every line its police radio says, numbered in turn
// except for the ids the radio asks about by number; each is said at most once every 8 s and
// dropped after 10 s in the queue.
std::vector<Speech::SpeechDataRecord> DemoSpeechData();
// The names of the lines the demo's police radio says.
const std::vector<std::string>& DemoSpeechLines();

} // namespace nrtools
