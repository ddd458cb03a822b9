#pragma once
// Writer of the police radio's speech content: the four speech files the game-speech module
// loads and the bank archive its voice streams from.
//   events: the speech bank (request definitions) the scheduler registers on the speech channel;
//           one definition per line, bound to the line's message;
//   DRESK:  the sound-event block holding the lines' messages (class 0x072B);
//   hdr:    a BIG archive whose entry i is phrase set i (the words of line i);
//   sth:    a BIG archive whose entry i is the sample table of bank i: u32 count, then count u32
//           sample keys (little-endian), in item order;
//   archive: a BIG archive whose entry named like hdr entry i with the extension "dat" holds the
//           sample data of bank i: item k of the set at byte (k x itemUnits x 256), a whole sample
//           file (resident, codec 2: 16-bit big-endian mono PCM at `sampleRate`) padded with
//           zeros to its units.
// Every word is a tone of its own (`PhraseTone`), so a played sentence can be told apart.
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct SpeechContentSpec {
    std::vector<std::string> lines; // the speech events, in table order
    int wordsPerLine = 2;           // template slots of a line's sentence
    int itemsPerSet = 3;            // words each line chooses among
    int itemUnits = 13;             // 256-byte units per word
    uint32_t sampleRate = 16000;
    uint8_t bankId = 1;
};

struct SpeechContent {
    std::vector<uint8_t> events, dresk, hdr, sth, archive;
};

// The names of bank i's entries.
std::string SpeechBankHeaderName(int bank);
std::string SpeechBankDataName(int bank);
// The tone of item `item` of bank `bank` in Hz.
float PhraseTone(int bank, int item);
// The sample key of an item of a bank (its sample table entry).
uint32_t PhraseSampleKey(int bank, int item);

// The codec of the words' sample files and the bytes each leaves for its header and block head.
constexpr uint8_t kPhraseCodec = 2;
constexpr int kPhraseSampleSlack = 64;
// The frames of a word, and a word's sample file (a sine of `tone` Hz at half of full scale).
uint32_t PhraseFrames(const SpeechContentSpec& spec);
std::vector<uint8_t> WritePhraseSample(const SpeechContentSpec& spec, float tone);

SpeechContent WriteSpeechContent(const SpeechContentSpec& spec);

// Where the game finds the five files (content-relative).
constexpr const char* kSpeechEventsPath = "sound\\speech\\copspeech.evt";
constexpr const char* kSpeechDreskPath = "sound\\speech\\copspeech.drk";
constexpr const char* kSpeechHdrPath = "sound\\speech\\copspeech.hdr";
constexpr const char* kSpeechSthPath = "sound\\speech\\copspeech.sth";
constexpr const char* kSpeechArchivePath = "sound\\speech\\copspeech.big";

} // namespace nrtools
