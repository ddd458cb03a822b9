// Game audio behind the game's audio seam: installed at program start, it hands every call the
// game makes to the sound system (QvXSound). Calls whose game-audio area is not part of the
// program yet (car sounds, collision sounds, listeners, world sounds, moments) answer with the
// neutral value.
#include "game/audio/AudioAssetManager.h"
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundPackets.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/DynamicMixer.h"
#include "game/audio/SoundListener.h"
#include "game/audio/public/IAudio.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/engine/Seam.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/car/Engine.h"
#include "game/audio/car/Tyres.h"
#include "game/audio/car/WhooshProducers.h"
#include "game/audio/car/Wind.h"
#include "game/audio/main/GlobalConditions.h"
#include "game/audio/main/FrontEndSound.h"
#include "game/audio/main/GlobalControllers.h"
#include "game/audio/moments/AudioMoments.h"
#include "game/audio/moments/MomentVoice.h"
#include "game/audio/music/MusicPlayback.h"
#include "game/audio/objects/SndBase.h"
#include "game/audio/siren/Siren.h"
#include "game/audio/siren/SirenLogic.h"
#include "game/audio/siren/SirenModule.h"
#include "game/audio/world/Ambience.h"
#include "game/audio/world/Reverb.h"
#include "game/audio/world/RotorModule.h"
#include "game/audio/world/DriveBy.h"
#include "game/audio/world/Helicopter.h"
#include "game/audio/world/Lfe.h"
#include "game/audio/world/HornModule.h"
#include "game/audio/world/TrafficHorn.h"
#include "game/audio/world/NISReverb.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/audio/collision/CollisionAudio.h"
#include "game/audio/splicer/SpliceManager.h"
#include "game/engine/sim/SimConnection.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Running totals for the whole program; nothing here resets them, and DescribeRun reports them.
int gNISScenesStarted = 0, gNISScenesEnded = 0, gNISRevDataAsked = 0;

const Attrib::Collection* NISSceneCollection(uint32_t collectionKey)
{
    return Attrib::FindCollection(Attrib::StringToKey("nis"), collectionKey);
}

// Has no data members. Calls meant for the sound system fetch QvXSound::Get() each time, so one
// that arrives before CreateGameSoundSystem finds null and does nothing or returns its neutral
// value.
class GameAudio final : public IAudio {
public:
    // Vehicles get sound behaviours while the master switch is on and the car sound connection
    // that serves them exists (without it their sound would never become ready).
    bool IsSoundSwitchOn() override
    {
        // Both conditions are tested on each call, so the answer can change when the switch is
        // flipped or the connection class is registered.
        return IsSoundOn() && Sim::IsConnectionClassRegistered(SoundConn::CarConnectionClass());
    }

    // The module code the sound data's audio modules name is registered before any loads.
    void CreateAudioModuleManager() override
    {
        SirenModule::Register();
        HornModule::Register();
        RotorModule::Register();
        QvXUlmtManager::CreateInstance();
    }
    // The moments sound through voices of their own once the sound system exists.
    void CreateGameSoundSystem() override
    {
        QvXSound::CreateInstance();
        // The instance is asked for again instead of assumed, so no moment voices are installed
        // when creation left no sound system.
        if (QvXSound::Get() != nullptr)
            Sound::InstallMomentVoices();
    }
    bool SoundSystemExists() override { return QvXSound::Get() != nullptr; }
    // Goes straight to the neighbours without asking whether a sound system exists; SoundQueueBusy
    // is the variant that tests this first.
    bool IsAssetQueueBusy() override { return GetSoundSystemNeighbours().IsAssetQueueBusy(); }
    void UpdateSound(float frameTime) override
    {
        if (QvXSound* sound = QvXSound::Get())
            sound->Update(frameTime);
    }
    // The car sound connections' refresh and distance sort (the simulation's sound update).
    void UpdateCarRenderSounds(float dt) override { CarSounds::UpdateCarRenderSounds(dt); }
    // The cars' sound objects are their car states, found by world key or by vehicle handle.
    ICarSound* FindCarSound(uint32_t worldId) override
    {
        // With the master switch off the answer is null even when a car state for this key exists,
        // so callers must be ready for null at any time.
        return QvXSound::Get() != nullptr && IsSoundOn() ? CarSounds::FindCarByKey(worldId) : nullptr;
    }
    ICarSound* FindCarSoundByHandle(uint32_t handle) override
    {
        return QvXSound::Get() != nullptr && IsSoundOn() ? CarSounds::FindCarByOwner(handle) : nullptr;
    }
    // True means all five values were written. On false the array is left untouched, so the caller
    // must not read it unless it filled it beforehand.
    bool GetPlayerEngineAudioState(float out[5]) override
    {
        // Index 0 is the only player asked for, and the master switch plays no part here, unlike
        // in FindCarSound.
        const QvXCar* state = QvXSound::Get() != nullptr ? CarSoundStates::PlayerCarState(0) : nullptr;
        if (state == nullptr || state->owner == nullptr)
            return false;
        // The controllers form a linked list of mixed types, so the engine one is found by its
        // dynamic type. The first match wins and ends the search; a state without one falls
        // through to false.
        for (SndBase* c = state->controllers; c != nullptr; c = c->next) {
            if (const auto* engine = dynamic_cast<const SFXCTL_Engine*>(c)) {
                // The positions are the contract with the caller: 0 is Rpm, 1 RpmTrend, 2
                // TransValue, 3 Load and 4 Throttle. Reordering them would swap values silently,
                // since all are floats.
                const float values[5] = {engine->Rpm, engine->RpmTrend, engine->TransValue, engine->Load,
                                         engine->Throttle};
                std::copy(values, values + 5, out);
                return true;
            }
        }
        return false;
    }
    float NearestListenerDistance(const bVector3& point) override
    {
        // The neutral 0 looks the same as a point right at a listener, so a caller cannot tell
        // from the distance alone that sound is off.
        return QvXSound::Get() != nullptr && IsSoundOn() ? Sound::DistanceToNearestListener(point) : 0.0f;
    }

    void InitializeSoundLoadStage() override
    {
        if (QvXSound* sound = QvXSound::Get())
            sound->InitializeSoundLoadStage();
    }
    void UnloadTrackAudio() override
    {
        if (QvXSound* sound = QvXSound::Get())
            sound->UnloadTrackAudioIfEnabled();
    }
    // The order matters: the short circuit keeps the queue from being asked before the sound
    // system exists, and the answer is then false.
    bool SoundQueueBusy() override { return SoundSystemExists() && IsAssetQueueBusy(); }
    void UnloadFrontEndAndRegionAudio() override
    {
        if (QvXSound* sound = QvXSound::Get()) {
            sound->UnloadFrontEndAudioIfEnabled();
            sound->UnloadRegionAudioIfEnabled();
        }
    }
    void ResetVehicleSoundFlags() override
    {
        if (QvXSound* sound = QvXSound::Get())
            sound->ResetVehicleSoundFlags();
    }

    void SetGameStateFlag(int32_t flag, bool raised, const char* label) override
    {
        // A static function takes the flag, so it is passed on even while there is no sound
        // system. Mind the argument order: the raised state comes before the flag here, the
        // reverse of this method's own parameters.
        QvXSound::SetGameStateFlag(raised, flag, label);
    }
    // A cut-scene's audio reaches the sound system's cinematic-scene hooks with the scene's "nis"
    // collection: its start builds and plays the scene's moment, its end clears the scene flags,
    // its pause and resume hand the moment 1 and 0.
    void NISSceneAudio(bool start, uint32_t collectionKey, int32_t value) override
    {
        // Without a sound system the scene is neither counted nor printed, so the totals in
        // DescribeRun cover only scenes that were really handed on.
        QvXSound* sound = QvXSound::Get();
        if (sound == nullptr)
            return;
        const Attrib::Collection* scene = NISSceneCollection(collectionKey);
        // Where the sound output holds the scene's audio, so that what it holds can be checked.
        bool onOutput = false;
        // The call also sets onOutput, which tells the clock the seconds belong to. The printed
        // line names that clock, because a time on the sound output and one in sound time are not
        // comparable.
        const double at = SndBase::ReportSeconds(&onOutput);
        std::printf("sound: the cut-scene audio of scene %08X (entry %d) %s at %.3f s of %s\n", unsigned(collectionKey),
                    int(value), start ? "starts" : "ends", at, onOutput ? "the sound output" : "sound time");
        if (start) {
            ++gNISScenesStarted;
            // The built hook must come before the play hook, as the second plays the moment the
            // first one built. Both get the same collection and value, which identify the scene
            // again at its end.
            sound->OnNISSceneBuilt(scene, value);
            sound->OnNISScenePlay(scene, value);
        } else {
            ++gNISScenesEnded;
            sound->OnNISAudioEnd(scene, value);
        }
    }
    void NISPauseAudio(bool paused, uint32_t collectionKey, int32_t value) override
    {
        // A pause uses the same class and key lookup as the start, so it reaches the same scene
        // only if the caller passes the same key and value. It is not counted or printed.
        if (QvXSound* sound = QvXSound::Get())
            sound->SetNISMomentValue(NISSceneCollection(collectionKey), value, paused ? 1 : 0);
    }
    bool NISAcceptsScene(uint32_t collectionKey, int32_t value) override
    {
        QvXSound* sound = QvXSound::Get();
        // Without a sound system the answer is false and the collection is not even looked up.
        return sound != nullptr && sound->IsNISAudioReady(NISSceneCollection(collectionKey), value);
    }
    // Says only that sound is available; it does not tell whether rev data for a scene exists or
    // has been loaded.
    bool NISHasReverb() override { return QvXSound::Get() != nullptr && IsSoundOn(); }
    // The path is "sound\NISRevData\<scene>.bin": the rev data is loaded by the scene's name.
    void NISLoadReverb(const std::string& path) override
    {
        // For example, "sound\NISRevData\Intro.bin" becomes "Intro". Both comparisons are exact,
        // so other letter case or forward slashes leave that part of the path in the name.
        const std::string prefix = "sound\\NISRevData\\", suffix = ".bin";
        std::string name = path;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // starts-with test. A path without the prefix is kept whole.
        if (name.rfind(prefix, 0) == 0)
            name.erase(0, prefix.size());
        // The length test has to come first: the sizes are unsigned, so for a name shorter than
        // four characters the subtraction would wrap to a huge position and compare would throw.
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            name.erase(name.size() - suffix.size());
        // Counts requests, not successes. DescribeRun prints it beside the number of loads done,
        // so a gap between the two shows scenes whose data did not load.
        ++gNISRevDataAsked;
        Sound::NISReverb::Get().Load(name.c_str());
    }
    // The scene's audio ends: its rev data goes, and the engine-rev listeners hear so whether or
    // not the scene had rev data to load.
    void NISApplyReverb() override { Sound::NISReverb::Get().Apply(); }
    bool IsSoundOff() override { return !IsSoundOn(); }
    // The photo-finish mark is the sound system's reserved switch A.
    void SetPhotoFinish() override
    {
        // The mark is only ever raised here; no method of this class lowers it again.
        if (QvXSound* sound = QvXSound::Get(); sound != nullptr && IsSoundOn())
            sound->flagsA = 1;
    }
    void ForwardToController(int cue) override
    {
        if (QvXSound* sound = QvXSound::Get())
            sound->ForwardToController(cue);
    }
    void OnLanguageChanged(int32_t language) override
    {
        if (QvXSound* sound = QvXSound::Get())
            sound->OnLanguageChanged(language);
    }
    void OnScreenShown(const char* screen) override
    {
        if (QvXSound* sound = QvXSound::Get())
            sound->OnScreenShown(1, screen);
    }
    // The mix mode is the sound system's game mode.
    int GetMixMode() override
    {
        QvXSound* sound = QvXSound::Get();
        // 0 stands for no sound system and for sound switched off, as well as for a game mode that
        // is itself 0.
        return sound != nullptr && IsSoundOn() ? sound->gameMode : 0;
    }
    void SetMixMode(int mode) override
    {
        // A mode set while sound is off is dropped, not stored for later, so it has to be set
        // again once sound is on. The previous mode is not updated either; that takes a separate
        // SetPreviousMixMode call.
        if (QvXSound* sound = QvXSound::Get(); sound != nullptr && IsSoundOn())
            sound->gameMode = mode;
    }
    void SetPreviousMixMode(int mode) override
    {
        if (QvXSound* sound = QvXSound::Get(); sound != nullptr && IsSoundOn())
            sound->previousGameMode = mode;
    }
    uint32_t QueueWorldSound(uint32_t momentKey) override
    {
        // Nothing is queued at this point: the call only picks a variant key for the moment. With
        // sound off the key comes back unchanged, so the caller can go on using the result without
        // a test.
        return QvXSound::Get() != nullptr && IsSoundOn() ? Sound::PickRandomMomentVariant(momentKey) : momentKey;
    }
    // A position of (1, 2, 3) is queued at (3, -1, 2), and its fourth component is not used. While
    // sound is off or there is no moment manager the event is dropped.
    void QueueMomentEvent(uint32_t momentKey, const bVector4& position) override
    {
        // The events carry the camera code's axes: the world point is (z, -x, y).
        if (CSTATEMGR_Moment* moments = QvXSound::Get() != nullptr && IsSoundOn() ? MomentSound::Manager() : nullptr)
            moments->QueueEvent(momentKey, bVector3{position.z, -position.x, position.y});
    }
    // Must keep the same axis change as QueueMomentEvent, so that both hand the manager points in
    // one coordinate system; change the two together.
    void TriggerMomentAtPosition(const bVector4& position) override
    {
        // The events carry the camera code's axes: the world point is (z, -x, y).
        if (CSTATEMGR_Moment* moments = QvXSound::Get() != nullptr && IsSoundOn() ? MomentSound::Manager() : nullptr)
            moments->TriggerAtPosition(bVector3{position.z, -position.x, position.y});
    }

    std::string MusicState() override
    {
        // An empty string means there is no sound system; the master switch is not looked at.
        return QvXSound::Get() != nullptr ? MusicPlayback::StateNow() : std::string();
    }

    // Builds one line of report text from clauses. It stops early with a short text when the sound
    // system or the audio core is absent, so everything after those two tests can use both without
    // further checks.
    std::string DescribeRun() override
    {
        QvXSound* sound = QvXSound::Get();
        if (sound == nullptr)
            return "sound: no sound system made";
        char line[512];
        ZTAudioCoreWrapper* wrapper = sound->GetWrapper();
        // Wrapper and core can each be missing, and both cases end in the same short text below.
        zt::audio::core::System* core = wrapper != nullptr ? wrapper->GetSystem() : nullptr;
        if (core == nullptr) {
            std::snprintf(line, sizeof(line), "sound: sound system made with sound %s and no audio core",
                          IsSoundOn() ? "on" : "off");
            // The array is converted to a std::string on return, so the local buffer does not
            // escape.
            return line;
        }
        int managers = 0;
        // Null places in the manager array are skipped; each comparison adds 1 or 0.
        for (CSTATEMGR_Base* manager : gSoundGlobals.stateManagers)
            managers += manager != nullptr;
        const zt::audio::core::Voice* master = wrapper->GetMasteringVoice();
        // The size limit cuts the text at 511 characters instead of overrunning the buffer. The
        // asset clause shares this buffer, so a longer text here leaves less room for it.
        std::snprintf(line, sizeof(line),
                      "sound: audio core with \"%s\" as master submix (output %.0f Hz, level %.1f, boost %s), "
                      "%u core frame(s) mixed, %u voice(s); %u frame update(s) run and %u skipped, %.3f s of sound "
                      "time; %d of 9 state manager(s); game-state flags 0x%06X, mix bits 0x%08X, game mode %d",
                      master != nullptr && master->name != nullptr ? master->name : "none",
                      double(wrapper->OutputSampleRate()), double(wrapper->OutputGain()),
                      wrapper->BoostAvailable() ? "offered" : "not offered", core->FrameCounter(),
                      unsigned(core->VoiceCount()), sound->updatesRun, sound->updatesSkipped,
                      double(gSoundGlobals.soundTime), managers, gSoundGlobals.gameStateFlags, gSoundGlobals.mixBits,
                      sound->gameMode);
        if (const QvXUlmtManager* assets = QvXUlmtManager::Get()) {
            int loaded = 0;
            // The index stays below EntryCount, so GetEntry cannot return null here. The loaded
            // mark is added as a number, which makes the sum the count of loaded entries as long
            // as the mark is 0 or 1.
            for (int i = 0; i < assets->EntryCount(); ++i)
                loaded += assets->GetEntry(i)->loaded;
            // Measures what is really in the buffer. The return value of snprintf would be the
            // untruncated length, which could lie past the end and make the remaining size wrap.
            // Measured this way, at least one byte is left for the terminator.
            const size_t used = std::strlen(line);
            std::snprintf(line + used, sizeof(line) - used,
                          "; assets: %d entr%s (%d loaded), %d failed, %zu slot(s), %d event file(s) read",
                          assets->EntryCount(), assets->EntryCount() == 1 ? "y" : "ies", loaded, assets->FailedLoads(),
                          assets->Slots().size(), assets->EventFilesRead());
        }
        // Stays empty when there is no splice manager, so it can be joined below without a test.
        // The collision and impact counts sit in the same clause and vanish with it.
        std::string splicer;
        if (const Splicer::SpliceManager* splices = Splicer::SpliceManager::Get()) {
            char clause[192];
            std::snprintf(clause, sizeof(clause),
                          "; splicer: %d mono voice(s) pooled, %d splice(s) played; %d collision(s) heard, %d impact "
                          "moment(s), %d barrier hit(s)",
                          splices->CreatedVoices(false), Splicer::SplicesPlayed(), Sound::CollisionsHeard(),
                          Sound::ImpactMoments(), Sound::BarrierHits());
            splicer = clause;
        }
        char world[1280];
        // The arguments are matched to the placeholders purely by position, and nearly all are
        // plain counts, so a new count must be added at the same place in both lists or every
        // later number lands under the wrong label.
        std::snprintf(world, sizeof(world),
                      "; world: %d drive-by(s) started, %d whoosh(es), %d wind and nitrous voice(s), %d misc sound(s) "
                      "heard, %d moment(s) queued; sirens: %d attach(es), at most %d at once, %d siren-frame(s) sounding, "
                      "%d siren event(s), %d siren tone(s) started, %d module tick(s) sounding, %d silenced by the yelp and priority limits; %d tunnel and %d pre-collision whoosh(es) requested; %d rotor event(s), "
                      "%d rotor frame(s), %d rotor sound(s) started, %d rotor module tick(s) sounding, %d horn pattern(s), %d horn tone(s) started, %d horn module tick(s) sounding; %d front-end sound(s); %d ambience bed(s); low-frequency "
                      "rumble: %d voice(s) built, %d start(s); cut-scene audio: %d scene(s) started and %d ended, %d rev-data "
                      "file(s) asked for (%d loaded)",
                      DriveBy::Started(), WindSound::WhooshesPlayed(), WindSound::WindVoicesStarted(),
                      GlobalSound::MiscSoundsHeard(), Sound::MomentsQueued(), SirenSound::Attached(),
                      SirenSound::MostAtOnce(), SirenSound::FramesSounding(), SirenSound::EventsStarted(), SirenModule::TonesStarted(),
                      SirenModule::TicksSounding(), Sound::SirensSilencedByLimits(),
                      WhooshSound::TunnelWhooshes(), WhooshSound::PreCollisionWhooshes(),
                      HelicopterSound::EventsStarted(), HelicopterSound::FramesSounded(), RotorModule::TonesStarted(),
                      RotorModule::TicksSounding(),
                      TrafficHornSound::PatternsStarted(), HornModule::TonesStarted(), HornModule::TicksSounding(),
                      FrontEndSound::Played(), SFXOBJ_Ambience::BedsStarted(),
                      SFXObj_Lfe::VoicesBuilt(), SFXObj_Lfe::Started(), gNISScenesStarted, gNISScenesEnded,
                      gNISRevDataAsked, Sound::NISReverb::Get().LoadsDone());
        // The order here is the order of the report. The splicer and world clauses bring their own
        // leading "; ", while the engine and tyre parts get theirs at this point; a new part needs
        // one or the other.
        return line + DescribeMixer() + CarSoundStates::Describe() + "; " + EngineSound::Describe() + "; " + TyreSound::Describe() + splicer + world + MusicPlayback::Describe() + MomentSound::Describe() + ReverbSound::Describe();
    }
};

// Defined ahead of the installer because objects in one file are constructed in order of
// definition, so the interface object is complete before its address is handed out.
GameAudio gGameAudio;

// Exists only for its constructor, which runs during static initialization. The object it passes
// on has static storage, so the address stays good while the game runs.
struct GameAudioInstaller {
    GameAudioInstaller() { Seam<IAudio>::Install(&gGameAudio); }
} gGameAudioInstaller;

} // namespace
