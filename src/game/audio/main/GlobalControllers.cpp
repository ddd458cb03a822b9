/*
 * Turns game-wide conditions into the input words of the mixer and plays the misc sounds. The
 * three controllers poll their sources on each update and rewrite their words as on, off or a
 * scaled level, while the game-flow controller and the common object also react to messages
 * through handlers that live as long as they do. Outside facts and effects mostly pass through one
 * replaceable conditions object, so tests can substitute their own. A misc sound raises an input
 * word until the common object's next ProcessUpdate and usually queues a moment.
 */
#include "game/audio/main/GlobalControllers.h"

#include "game/audio/MixMapMath.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/main/GlobalConditions.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/sim/SimSystem.h"
#include "game/frontend/public/IFrontEnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kOn = 0x7FFF;
int gMiscSoundsHeard = 0;
int gMomentsQueued = 0;

void SetIn(Tabrel::DMixIO* io, int word, int32_t value)
{
    if (io != nullptr)
        io->SetInput(word, value);
}

// Falls back to `otherwise` when the value is missing and also when it is infinite or NaN, so
// callers can do arithmetic on the result unchecked.
float DataFloat(int32_t id, float otherwise)
{
    float v = 0.0f;
    if (!GetSoundSystemNeighbours().GetDataFloat(id, &v) || !std::isfinite(v))
        return otherwise;
    return v;
}

template <class T>
AudioMemBase* CreateGlobalClass(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) T(record);
}

// ---- the built-in conditions ----

Sound::GlobalConditions gBuiltInConditions;
// Never null: SetGlobalConditions puts the built-in source back when given null. An installed
// source is not owned and must outlive its use here.
Sound::GlobalConditions* gConditions = &gBuiltInConditions;

} // namespace

namespace Sound {

bool GlobalConditions::IsMoviePlaying() { return Seam<IFrontEnd>::Get().IsFullScreenMoviePlaying(); }
float GlobalConditions::TimeScale() { return Sim::GetTimeScale(); }
int GlobalConditions::AudioQuality()
{
    const QvXSound* sound = QvXSound::Get();
    const ZTAudioCoreWrapper* wrapper = sound != nullptr ? sound->GetWrapper() : nullptr;
    return wrapper != nullptr ? wrapper->QualitySetting() : 1;
}
void GlobalConditions::PlayMoment(uint32_t key)
{
    ++gMomentsQueued;
    const bVector3& p = Listener(0).CameraPosition;
    GetSoundSystemNeighbours().TriggerMoment(key, bVector4{p.x, p.y, p.z, 1.0f});
}
void GlobalConditions::SendMiscSound(int kind)
{
    if (Pellian::System::Get() == nullptr)
        return;
    MMiscSound message;
    message.fValue = uint32_t(kind);
    Pellian::PortMessage::SendNow(&message.header, UCrc32::Constant("Snd"));
}

GlobalConditions& GetGlobalConditions() { return *gConditions; }
GlobalConditions* SetGlobalConditions(GlobalConditions* source)
{
    GlobalConditions* previous = gConditions;
    gConditions = source != nullptr ? source : &gBuiltInConditions;
    return previous;
}
int MomentsQueued() { return gMomentsQueued; }

} // namespace Sound

// ---- SFXCTL_MasterVol ----

int32_t SFXCTL_MasterVol::OptionWord(float master, float option)
{
    // The word runs opposite to the volume: it is 32767 times one minus the product of the option
    // and the curved master. A product of 1 gives 0, 0.25 gives 24575 and 0 gives 32767. Clamping
    // comes before the integer cast, and a non-finite result counts as 32767.
    const float m = Tabrel::EvalMixCurveUnit(1, master);
    const double v = (1.0 - double(option) * double(m)) * 32767.0;
    return std::isfinite(v) ? int32_t(std::clamp(v, 0.0, 32767.0)) : 32767;
}

void SFXCTL_MasterVol::UpdateParams(float)
{
    Tabrel::DMixIO* io = mixIO;
    if (io == nullptr)
        return;
    const float master = DataFloat(kMasterVolume, 1.0f);
    for (int w = 0; w < 6; ++w)
        io->SetInput(w, OptionWord(master, DataFloat(kOptionIds[w], 1.0f)));
    Sound::GlobalConditions& c = Sound::GetGlobalConditions();
    io->SetInput(7, c.IsMoviePlaying() ? kOn : 0);
    // Only camera mode 3 passes the time scale on. A scale of 0.5 gives 16383 in word 11 and turns
    // word 13 on; in other modes word 11 stays full, as if time ran normally.
    if (Sound::Listener(0).CameraMode == 3) {
        const float scale = c.TimeScale();
        io->SetInput(8, kOn);
        io->SetInput(11, std::isfinite(scale) ? int32_t(std::clamp(scale * 32767.0f, 0.0f, 32767.0f)) : 0);
        io->SetInput(13, scale < 0.99f ? kOn : 0);
    } else {
        io->SetInput(8, 0);
        io->SetInput(11, kOn);
        io->SetInput(13, 0);
    }
    int32_t flag = 0;
    io->SetInput(14, GetSoundSystemNeighbours().GetDataInt(kDataFlag, &flag) && flag != 0 ? kOn : 0);
    // These four words are cleared first because the switch only turns one on. Without this, the
    // word of a state just left would stay set.
    for (int w : {9, 12, 6, 10})
        io->SetInput(w, 0);
    switch (c.FrontEndActiveState()) {
    case 6:
        io->SetInput(9, kOn);
        break;
    case 9:
        io->SetInput(10, kOn);
        break;
    case 10:
        io->SetInput(6, kOn);
        break;
    case 2:
    case 11:
    case 12:
        io->SetInput(12, kOn);
        break;
    default:
        break;
    }
}

// ---- SFXCTL_GameState ----

void SFXCTL_GameState::UpdateMixInputs()
{
    // Bit i of the shared mix bits drives word i: bits 0b101 turn words 0 and 2 on and the other
    // fourteen off.
    for (int i = 0; i < 16; ++i)
        SetIn(mixIO, i, (gSoundGlobals.mixBits >> i) & 1u ? kOn : 0);
}

// ---- SFXCTL_GameFlow ----

SFXCTL_GameFlow::SFXCTL_GameFlow(const SndTypeInfo* record) : mRecord(record)
{
    if (Pellian::System::Get() == nullptr)
        return;
    const Pellian::Handler h =
        Pellian::Handler::ForMember(this, &SFXCTL_GameFlow::OnSetMixerInput, MSetMixerInput::kType, 0, true);
    Handler = Pellian::Handler::Register(h, UCrc32::HashString("SFXCTL_GameFlow"));
}

SFXCTL_GameFlow::~SFXCTL_GameFlow()
{
    // The handler was registered with `this`, so it has to go before the object does, or a later
    // message would reach a destroyed object.
    if (Pellian::System::Get() != nullptr)
        Pellian::Handler::Unregister(&Handler);
}

void SFXCTL_GameFlow::OnSetMixerInput(const Pellian::Message& message)
{
    if (message.size < sizeof(MSetMixerInput))
        return;
    // The payload after the 16-byte header: the input word, then its value.
    uint32_t word = 0, value = 0;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(&message) + 16, 4);
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&message) + 20, 4);
    // An out-of-range word is ignored. The value is compared as unsigned, so 0xFFFFFFFF becomes
    // 0x7FFF instead of a negative input.
    if (word < uint32_t(Tabrel::DMixIO::kInputWords))
        SetIn(mixIO, int(word), int32_t(std::min<uint32_t>(value, 0x7FFF)));
}

void SFXCTL_GameFlow::UpdateMixInputs()
{
    Tabrel::DMixIO* io = mixIO;
    if (io == nullptr)
        return;
    // Clears the words that the code below only ever turns on. Words 5, 6 and 9 need no clearing
    // because they are written either way. Other words, such as 8, are not touched here, so this
    // update leaves values set by message in them alone.
    for (int w : {0, 1, 2, 3, 4, 7, 10})
        io->SetInput(w, 0);
    Sound::GlobalConditions& c = Sound::GetGlobalConditions();
    io->SetInput(9, c.OnlineGameActive() ? kOn : 0);
    int kind = 0;
    if (c.MissionKind(&kind))
        io->SetInput(kind == 2 ? 2 : 1, kOn);
    // Kinds 0, 1, 2 and 4 share word 3, kinds 6 to 9 share word 4, and 3 and 5 have their own. A
    // kind outside 0 to 9 sets nothing.
    if (c.EventStatusKind(&kind) && kind >= 0 && kind <= 9) {
        if (kind == 3)
            io->SetInput(10, kOn);
        else if (kind == 5)
            io->SetInput(0, kOn);
        else if (kind >= 6)
            io->SetInput(4, kOn);
        else
            io->SetInput(3, kOn);
    }
    int pursuit = 0;
    // Word 4 is shared with event kinds 6 to 9, so either source turns it on. State 1 sets both
    // words 4 and 7, state 2 neither.
    if (c.SpeechPursuitState(&pursuit)) {
        if (pursuit != 2)
            io->SetInput(4, kOn);
        if (pursuit == 1)
            io->SetInput(7, kOn);
    }
    io->SetInput(5, c.CinematicPlaying() ? kOn : 0);
    io->SetInput(6, c.AudioQuality() == 0 ? kOn : 0);
}

// ---- SFX_Common ----

SFX_Common::SFX_Common(const SndTypeInfo* record) : mRecord(record)
{
    // Starting the clock at construction means a kind 0 sound in the first 60 seconds takes the
    // plain moment, not the kind 9 message.
    LastKind0Ticks = GlobalSound::NowTicks();
    if (Pellian::System::Get() == nullptr)
        return;
    const Pellian::Handler h = Pellian::Handler::ForMember(this, &SFX_Common::OnMiscSound, MMiscSound::kType, 0, true);
    Handler = Pellian::Handler::Register(h, UCrc32::Constant("Snd"));
}

SFX_Common::~SFX_Common()
{
    if (Pellian::System::Get() != nullptr)
        Pellian::Handler::Unregister(&Handler);
}

const char* SFX_Common::CommonBankName()
{
    const Attrib::Collection* system =
        Attrib::FindCollection(QvXSound::kSoundSystemClass, QvXSound::kSoundSystemCollection);
    return CarAudio::NameKeyText(system, kCommonBankAttribute, 0);
}

void SFX_Common::RequestAssets()
{
    const char* name = CommonBankName();
    // The empty-name test comes first, so nothing is queued without a name. If no bank could be
    // queued, initialisation runs right here.
    if (name[0] == '\0' || QueueAsset(name, 14, 7, -1, true) < 0)
        InitSFX();
}

void SFX_Common::OnMiscSound(const Pellian::Message& message)
{
    if (message.size < sizeof(MMiscSound))
        return;
    uint32_t kind = 0;
    std::memcpy(&kind, reinterpret_cast<const uint8_t*>(&message) + 16, 4);
    PlayMisc(kind);
}

void SFX_Common::PlayMisc(uint32_t kind)
{
    ++gMiscSoundsHeard;
    // The word is raised even for kinds that have no moment, as long as the mixer has such an
    // input.
    if (kind < uint32_t(Tabrel::DMixIO::kInputWords))
        SetIn(mixIO, int(kind), kOn);
    Sound::GlobalConditions& c = Sound::GetGlobalConditions();
    if (kind == 0) {
        const uint32_t now = GlobalSound::NowTicks();
        // Ticks are 1/4000 s, so 240000 ticks make the 60 second limit. The clock restarts on
        // every kind 0, whichever branch follows, so frequent requests keep the kind 9 message
        // from being sent.
        const float since = float(now - LastKind0Ticks) * 0.00025f;
        LastKind0Ticks = now;
        if (since > 60.0f && c.SpeechCounter() >= 2)
            c.SendMiscSound(9);
        else
            c.PlayMoment(kMomentKeys[0]);
        return;
    }
    if (kind >= uint32_t(kKinds))
        return;
    c.PlayMoment(kMomentKeys[kind]);
    if (kind == 3)
        c.PlayMoment(kKind3Second);
}

// Ends the pulses PlayMisc raised, so the mixer has to read these words before this runs.
void SFX_Common::ProcessUpdate()
{
    for (int w = 0; w < kKinds; ++w)
        SetIn(mixIO, w, 0);
}

namespace GlobalSound {

SndCreateFunc CreateFor(const char* className)
{
    if (std::strcmp(className, "SFXCTL_MasterVol") == 0)
        return &CreateGlobalClass<SFXCTL_MasterVol>;
    if (std::strcmp(className, "SFXCTL_GameState") == 0)
        return &CreateGlobalClass<SFXCTL_GameState>;
    if (std::strcmp(className, "SFXCTL_GameFlow") == 0)
        return &CreateGlobalClass<SFXCTL_GameFlow>;
    if (std::strcmp(className, "SFX_Common") == 0)
        return &CreateGlobalClass<SFX_Common>;
    return nullptr;
}

int MiscSoundsHeard() { return gMiscSoundsHeard; }

// Negative time is raised to 0 before the conversion, since a negative float has no defined
// unsigned value. 2.5 s gives 10000 ticks.
uint32_t NowTicks() { return uint32_t(std::max(0.0f, SndBase::RunningTime) * 4000.0f); }

} // namespace GlobalSound
