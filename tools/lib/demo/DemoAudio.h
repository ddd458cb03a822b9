#pragma once
// The demo content's car audio: the engine and exhaust data files ("sound\Engine\demo_engine.bin"
// and "sound\Engine\demo_exhaust.bin", track blocks over synthetic granular engine recordings),
// and the attribute records that lead a car to them: the class "EngineAudio" with the audio
// record "demo_audio" (its drivetrain, exhaust and engine records, gains and direction weight) and
// the three records it names; every vehicle reads "demo_audio" through its "Audio" reference.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

class VaultWriter;
struct VaultCollection;
struct VaultDefinition;
struct GranularImageSpec;

// The moments the race's events play and the finishing cut-scenes' sting (AddDemoMoments).
constexpr uint32_t kDemoMomentCollections = 14;
// The moment the race's finishing cut-scenes name for their start: sample 14 of the moments' bank,
// a quarter of a second of a 250 Hz sine.
constexpr const char* kDemoFinishSting = "demo_finish_sting";
constexpr double kDemoFinishStingTone = 250.0;
// The classes: the engine audio, the sound system, the handler effects, the car impacts, the
// moments and the horn patterns; the collections: the engine audio's four records, the sound
// system's record, the impact effect and its three impact records, the moments and the horn
// patterns.
constexpr uint32_t kDemoAudioClasses = 6;
// The horn patterns: the four the triggers name and the two variants of the alongside pattern.
constexpr uint32_t kDemoHornPatternCollections = 6;
constexpr uint32_t kDemoAudioCollections = 9 + kDemoHornPatternCollections + kDemoMomentCollections;
// The traffic horns' patterns (class, step array, step type) under the keys the horn's triggers
// choose: a status change or a hit, an oncoming car, a car alongside, the traffic AI's state 8.
constexpr uint32_t kDemoHornPatternClass = 0x738bfb95;
constexpr uint32_t kDemoHornPatternSteps = 0x39afd49d;
constexpr const char* kDemoHornStepType = "Sound::HornStep";
constexpr uint32_t kDemoHornPatterns[4] = {0xef8d5bf3, 0xc1642baa, 0x35cd7790, 0x926230fa};
// The alongside pattern's variants, played in turn (the n-th pattern started takes variant n mod 2):
// two short blasts, or a short one and a long one.
constexpr const char* kDemoHornAlongsideVariants[2] = {"demo_horn_alongside_twice", "demo_horn_alongside_short_long"};
// The sound system's class and record, and its array of sound-event file names.
constexpr uint32_t kDemoSoundSystemClass = 0xd3c18f03;
constexpr uint32_t kDemoSoundSystemCollection = 0x6367e03d;
constexpr uint32_t kDemoEventFileArray = 0x4166fa80;
// The four sound-event files ("sound\evt_sys\..."): effects, car events, the turbo, tyres and body.
constexpr const char* kDemoEventFiles[4] = {"demo_fx.evt", "demo_car.evt", "demo_blower.evt", "demo_tyres.evt"};
// The race music: one music map (map slot 3, the race map) over one stream file, both in
// "sound\PFData\", named by the sound system's record with its two race songs' event ids.
constexpr uint32_t kDemoMusicMapArray = 0xBAF7CDCD;
constexpr uint32_t kDemoMusicStreamArray = 0x1E0EBBA6;
constexpr uint32_t kDemoRaceSongArray = 0xED621139;
constexpr const char* kDemoMusicMap = "demo_race.map";
constexpr const char* kDemoMusicStream = "demo_race.mus";
constexpr uint32_t kDemoRaceSongs[2] = {0x08000010, 0x08000011};
// The pursuit music: map slot 1 over its own stream, started by the music logic's pursuit-start
// event and stopped by its pursuit-end events (normal, terminated, audition).
constexpr const char* kDemoPursuitMusicMap = "demo_pursuit.map";
constexpr const char* kDemoPursuitMusicStream = "demo_pursuit.mus";
constexpr uint32_t kDemoPursuitStartEvent = 0x026DC944;
constexpr uint32_t kDemoPursuitEndEvents[3] = {0x02ECF78D, 0x0273BFB9, 0x02BAE665};
// The moments' sample bank ("sound\Moments\"), named by the sound system's record: bank id
// the name key of "demo_moments", samples 1 to kDemoMomentCollections (short resident tones).
constexpr uint32_t kDemoMomentBankArray = 0xb1ba2c47;
constexpr const char* kDemoMomentBank = "demo_moments.sbk";
// The misc-effects bank ("sound\Moments\miscfx.sbr") with the low-frequency rumble's sample,
// named by the sound system's record (a 32-bit sample id).
constexpr const char* kDemoLfeBank = "miscfx.sbr";
constexpr uint32_t kDemoLfeSampleAttribute = 0x412210a2;
constexpr uint32_t kDemoLfeSample = 1;
constexpr const char* kDemoEngineBank = "demo_engine.bin";
constexpr const char* kDemoExhaustBank = "demo_exhaust.bin";
constexpr float kDemoEngineLowRpm = 800.0f;
constexpr float kDemoEngineHighRpm = 7200.0f;

// A synthetic engine recording sweeping from `lowRpm` to `highRpm`: one grain per engine cycle
// (two turns), a pulse train rich in harmonics, `tone` shifting its colour.
GranularImageSpec DemoEngineRecording(float lowRpm, float highRpm, uint32_t sampleRate, float tone);
// The race music's map and stream (a looping tone) and the moments' sample bank as {path, bytes}.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoMusicFiles();
// The police radio's chirp bank (splice bank 7 in "sound\Splicer\"): four short tones.
constexpr const char* kDemoChirpBank = "Splicer_Radio_Chirps.bnk";
std::pair<std::string, std::vector<uint8_t>> DemoChirpFile();
// The car impacts: every vehicle's impact tables against a car and against a wall
// (DemoCollisionEffects.h) name one handler effect (kDemoCarImpactEffect) of impact category 1,
// which the world turns into impacts of the first impact class, a head-on or a side record; their
// three bands play entries of splice bank 1 ("sound\Splicer\", named by the sound system's
// record): a 3 kHz sine a quarter of a second long, the side hits a tenth lower.
constexpr const char* kDemoCarImpactEffect = "demo_car_impact";
constexpr uint32_t kDemoDefaultCollection = 0xEEC2271Au;
constexpr uint32_t kDemoHandlerEffectClass = 0xFBFFB107;
constexpr uint32_t kDemoEffectCategories = 0xCEDC9574;
constexpr uint32_t kDemoEffectRange = 0xA5A64DEF;
constexpr uint32_t kDemoImpactClass = 0xA358ADB6;
constexpr uint32_t kDemoImpactFront = 0x050C6422;
constexpr uint32_t kDemoImpactSide = 0x44ED4F83;
constexpr uint32_t kDemoImpactLanding = 0x065AA189; // a wheel landing after a jump
constexpr uint32_t kDemoImpactBandVolume = 0x662A6646;
constexpr uint32_t kDemoImpactSpliceEntries = 0xA7042983;
constexpr float kDemoImpactThresholds[3] = {0.05f, 0.35f, 0.7f};
constexpr uint32_t kDemoImpactBankAttribute = 0xdc6694e8;
constexpr const char* kDemoImpactBank = "Splicer_Impacts.bnk";
constexpr uint32_t kDemoImpactFrames = 12000;
constexpr double kDemoImpactTone = 3000.0;
constexpr float kDemoImpactSidePitch = 0.9f;
std::pair<std::string, std::vector<uint8_t>> DemoImpactFile();
// The common effects bank (splice bank 6, "sound\Splicer\"), named by the sound system's record:
// the front-end sounds. Splice n is a fifth of a second of a sine of kDemoFrontEndToneBase +
// kDemoFrontEndToneStep n Hz, for n up to kDemoFrontEndSounds - 1 (a splice past the last plays
// the last).
constexpr uint32_t kDemoCommonBankAttribute = 0xc6c89912;
constexpr const char* kDemoCommonBank = "Splicer_Common.bnk";
constexpr uint32_t kDemoFrontEndSounds = 7;
constexpr uint32_t kDemoFrontEndFrames = 9600;
constexpr double kDemoFrontEndToneBase = 460.0;
constexpr double kDemoFrontEndToneStep = 40.0;
std::pair<std::string, std::vector<uint8_t>> DemoCommonBankFile();
// The in-game audio module the sound system's record names ("sound\IG_Global\"): the police
// siren's, which follows "FX_Siren" and plays a 750 Hz sine swept by the siren's pattern.
constexpr uint32_t kDemoGlobalModuleArray = 0xe48df448;
constexpr const char* kDemoSirenModule = "siren.mod";
constexpr float kDemoSirenTone = 750.0f;
std::pair<std::string, std::vector<uint8_t>> DemoSirenModuleFile();
// The misc bank each traffic horn and the police helicopter ask for
// ("sound\IG_Global\FX_MISC_MB.abk") before they start their events: the module of two objects.
// The traffic horn's follows "FX_Horn" and plays a 440 Hz sine while the horn's pattern sounds
// (a little higher for two of the three horn types); the helicopter's rotor follows
// "FX_Helicopter" and plays a 6.3 kHz tone chopped by the blades 18 times a second (its level
// falls to nothing and rises again with each blade), a band no other sound of the demo holds.
constexpr const char* kDemoMiscBank = "FX_MISC_MB.abk";
constexpr float kDemoHornTone = 440.0f;
constexpr double kDemoRotorTone = 6300.0;
constexpr double kDemoRotorChop = 18.0;
std::pair<std::string, std::vector<uint8_t>> DemoMiscBankFile();
// The two engine data files, the four sound-event files and the race music's files: {path as the
// asset manager names it, bytes}.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoEngineFiles();

// The "EngineAudio" class and its four collections, the sound system's class and record; the vehicle's "Audio" definition and node.
void AddDemoAudioClass(VaultWriter& w);
void AddDemoAudioRecords(VaultWriter& w);
void AddDemoAudioVehicleDefinition(std::vector<VaultDefinition>& definitions);
void AddDemoAudioVehicleNode(VaultWriter& w, VaultCollection& vehicle);
// The audio moments the race's events play (the misc-sound moments and the countdown moment):
// the types the moment class needs (added when missing) and the class with its records.
void AddDemoMomentTypes(std::vector<std::pair<std::string, uint32_t>>& types);
void AddDemoMoments(VaultWriter& w);

} // namespace nrtools
