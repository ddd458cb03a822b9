#pragma once
// Writer of the police siren's attribute class (0x103DB465) in a vault: its "default" collection
// with the siren thresholds in the class layout (bytes 0x68-0xAB) and, when given, the music
// logic's tuning that shares the class (bytes 0x04-0xEB), the two parent collections of
// the sequence collections (far starts 0xB5C2FC0E, transitions 0x8C0EFA95), and the sequence
// collections under them, each with its step array (0x5747B4F5: {int32 pattern, float seconds}).
#include "formats/VaultWriter.h"
#include "game/audio/music/MusicRequests.h"
#include "game/audio/siren/SirenRecord.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

struct SirenSequenceSpec {
    uint32_t key = 0;
    uint32_t parentKey = Sound::kSirenFarStartParent; // or Sound::kSirenTransitionParent
    std::vector<Sound::SirenStep> steps;
};

// The attribute types the class uses (add them to the database's type list).
std::vector<std::pair<std::string, uint32_t>> SirenAttributeTypes();
// Thresholds that make a siren audible across a demo track.
Sound::SirenRecord DemoSirenRecord();
// Music tuning for a demo: minimum times that keep the pursuit music in each intensity for a few
// seconds.
Sound::MusicTuning DemoMusicTuning();
// The class with its "default" record and the sequences (the record, and the music tuning when
// given, are repeated in every layout).
void AddSirenClass(VaultWriter& w, const Sound::SirenRecord& record, const std::vector<SirenSequenceSpec>& sequences,
                   const Sound::MusicTuning* music = nullptr);
// A vault pack "db" with only that class.
std::vector<uint8_t> WriteSirenVaultPack(const Sound::SirenRecord& record, const std::vector<SirenSequenceSpec>& sequences,
                                         const Sound::MusicTuning* music = nullptr);

} // namespace nrtools
