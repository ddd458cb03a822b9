/*
 * Runs one traffic car's engine sound from the choice of a bank to the rendering of each frame.
 * RequestAssets picks a variant and queues its bank, InitSFX hands the loaded bytes to Player and
 * sets Ready, and each later ProcessUpdate turns the car's motion into track-block controls and
 * mixer inputs, and mixer outputs into filter, pan, volume and pitch settings. Player renders into
 * the first plug-in of a voice built in the constructor, so the voice must outlast the player's
 * use of it. StopAll undoes InitSFX but keeps that voice for the destructor.
 */
#include "game/audio/car/TrafficEngine.h"

#include "game/audio/AudioAssetManager.h"
#include "game/audio/AudioAttributes.h"
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SFXCTL_3DObjPos.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/string/bStringHash.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/plugins/Pan2D1.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace core = zt::audio::core;

namespace {

constexpr float kTrafficMph = 2.23699f;
// Counts successful InitSFX runs. StopAll does not lower it, so it is a running total, not the
// number of engines sounding now.
int gTrafficReady = 0;

AudioMemBase* CreateTrafficEngine(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) SFXObj_TrafficEngine(record);
}

// The test for greater than zero also sends a NaN to 0, which keeps the integer conversion
// defined. Fractions are cut off: 16383.5 becomes 16383.
inline int32_t TrafficWord(float x) { return x > 0.0f ? int32_t(std::min(x, 32767.0f)) : 0; }

} // namespace

SFXObj_TrafficEngine::SFXObj_TrafficEngine(const SndTypeInfo* record) : mRecord(record)
{
    QvXSound* sound = QvXSound::Get();
    ZTAudioCoreWrapper* wrapper = sound != nullptr ? sound->GetWrapper() : nullptr;
    core::System* system = wrapper != nullptr ? wrapper->GetSystem() : nullptr;
    core::PlugInRegistry* registry = wrapper != nullptr ? wrapper->GetPlugInRegistry() : nullptr;
    core::PlugIn* master = wrapper != nullptr ? wrapper->GetMasterSubMix() : nullptr;
    // Any missing piece leaves EngineVoice null, and the later code tests that pointer before it
    // touches EngineInstances.
    if (system == nullptr || registry == nullptr || master == nullptr)
        return;
    const core::PlugInDescriptor* d[5] = {registry->Find(core::FourCc("Sub0")), registry->Find(core::FourCc("LPB0")),
                                          registry->Find(core::FourCc("HPB0")), registry->Find(core::FourCc("Pn21")),
                                          registry->Find(core::FourCc("Sen0"))};
    for (const core::PlugInDescriptor* p : d)
        if (p == nullptr)
            return;
    const char* name = kVoiceName;
    struct PanValues {
        float front, rear, mode;
    } panValues{45.0f, 135.0f, 0.0f};
    // The order here fixes the indices used elsewhere: ProcessUpdate sets 1 (low-pass), 2
    // (high-pass) and 3 (pan), and the send is 4. Inserting a plug-in means renumbering those
    // uses.
    const core::PlugInSpec specs[5] = {{&name, d[0], 1}, {nullptr, d[1], 1}, {nullptr, d[2], 1}, {&panValues, d[3], 6},
                                       {nullptr, d[4], 6}};
    Sound::AudioCoreLockGuard lock;
    core::PlugIn** instances = nullptr;
    EngineVoice = core::Voice::Create(60, 5, specs, &instances, system);
    if (EngineVoice == nullptr)
        return;
    EngineVoice->name = kVoiceName;
    std::copy(instances, instances + 5, EngineInstances);
    core::PlugIn* target = master;
    EngineInstances[4]->SendEvent(core::EVENT_CONNECTBYPOINTER, &target);
    // The player feeds the head of the chain, so its sound passes both filters and the pan before
    // the send delivers it to the master sub-mix.
    Player.Output = EngineInstances[0];
}

SFXObj_TrafficEngine::~SFXObj_TrafficEngine()
{
    // The player is reset first because its Output points at a plug-in of the voice destroyed
    // below.
    Player.Reset();
    if (EngineVoice != nullptr) {
        Sound::AudioCoreLockGuard lock;
        core::Voice::Destroy(EngineVoice);
    }
    EngineVoice = nullptr;
}

QvX_CarState* SFXObj_TrafficEngine::Car() const
{
    const auto* s = TrafficStateOf(state);
    return s != nullptr ? s->Car : nullptr;
}

// Without a mixer every output reads 0, which ProcessUpdate turns into zero volume, zero pitch and
// closed cutoffs.
uint16_t SFXObj_TrafficEngine::Out(int slot) const { return mixIO != nullptr ? mixIO->GetOutput(slot) : 0; }

void SFXObj_TrafficEngine::SetIn(int word, int32_t value)
{
    if (mixIO != nullptr)
        mixIO->SetInput(word, value);
}

void SFXObj_TrafficEngine::AttachController(SndBase* controller)
{
    if (controller != nullptr && controller->TypeIndex() == 0)
        PositionController = controller;
}

float SFXObj_TrafficEngine::Cutoff(uint16_t output) { return output >= 24901 ? kOpenCutoff : float(output); }

void SFXObj_TrafficEngine::RequestAssets()
{
    // The variant: one of the vehicle's traffic-engine references at random.
    Variant = nullptr;
    const QvX_CarState* car = Car();
    const Attrib::Collection* vehicle = car != nullptr ? car->Attributes : nullptr;
    const uint32_t list = Attrib::StringToKey("TrafficEngine");
    const uint32_t n = CarAudio::Length(vehicle, list);
    // The remainder keeps the index inside the list: with 3 references a draw of 7 picks entry 1.
    // The length test above it also prevents a division by zero.
    if (n > 0)
        Variant = CarAudio::Ref(vehicle, list, uint32_t(QvXSound::RandomInt(0x7FFF)) % n);
    BankName = CarAudio::Text(Variant, kBankAttribute, 0);
    // With no bank to wait for, InitSFX is called directly; it leaves the object not ready when no
    // loaded bank is found.
    if (BankName[0] == '\0' || QueueAsset(BankName, 1, 5, -1, false) < 0)
        InitSFX();
}

void SFXObj_TrafficEngine::InitSFX()
{
    SndBase::InitSFX();
    // Cleared before the checks, so each early return below leaves ProcessUpdate idle.
    Ready = false;
    QvXUlmtManager* manager = QvXUlmtManager::Get();
    const QvXUlmtManager::Entry* entry = manager != nullptr ? manager->FindLoaded(BankName) : nullptr;
    QvX_CarState* car = Car();
    if (entry == nullptr || car == nullptr)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(entry->data != nullptr ? entry->data
                                                       : (entry->slot != nullptr ? entry->slot->block : nullptr));
    if (bytes == nullptr || !Player.SetData(bytes, size_t(entry->size), true))
        return;
    // Input 2, element 2 is where ProcessUpdate writes Load, so the two places must change
    // together.
    Player.ControlIndex = Player.ControlElement = 2;
    if (auto* position = dynamic_cast<SFXCTL_3DObjPos*>(PositionController)) {
        // The controller is given addresses inside the car, which is why StopAll replaces them
        // with null.
        position->SetPosition(&car->Position());
        position->SetForward(&car->Forward());
        position->SetVelocity(&car->Velocity);
    }
    Speed = PrevSpeed = car->Speed;
    SpeedAverage.Init(4);
    SpeedAverage.Reset(car->Speed);
    const uint32_t traffic = Attrib::StringToKey("TrafficEngine");
    // This looks at the first entry of the vehicle's list, not at the Variant drawn at random.
    const Attrib::Collection* named = CarAudio::Ref(car->Attributes, traffic, 0);
    SetIn(3, named != nullptr && named->GetKey() == kPoliceEngine ? 32767 : 0);
    Ready = true;
    ++gTrafficReady;
}

// The load range slides with the averaged speed, and the change of speed since the last update
// picks a point in it. At an average of 35 each end lies halfway between its two attributes; with
// a limit m of 2, a change of 1 then gives the middle of the range. The change is taken as a
// magnitude, so slowing down raises the load as much as speeding up.
void SFXObj_TrafficEngine::EstimateLoad(float speedMph)
{
    PrevSpeed = Speed;
    Speed = speedMph;
    SpeedAverage.Record(Speed);
    SpeedAverage.Recalculate();
    const float v = std::clamp(SpeedAverage.GetAverage(), 0.0f, 70.0f);
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    LoadLow = lerp(CarAudio::Float(Variant, 0x4ffc17d1, 0, 0.0f), CarAudio::Float(Variant, 0x046fab0a, 0, 0.0f), v / 70.0f);
    LoadHigh = lerp(CarAudio::Float(Variant, 0xa8ec1f35, 0, 0.0f), CarAudio::Float(Variant, 0x72a5323c, 0, 0.0f), v / 70.0f);
    const float m = CarAudio::Float(Variant, 0x68a715cb, 0, 0.0f);
    // The inner max keeps the upper bound from falling below 0, since std::clamp requires ordered
    // bounds.
    const float h = std::clamp(std::fabs(Speed - PrevSpeed), 0.0f, std::max(m, 0.0f));
    PrevLoad = Load;
    // A missing (or zero) limit gives the low end of the range rather than a NaN.
    Load = (m > 0.0f ? h / m : 0.0f) * (LoadHigh - LoadLow) + LoadLow;
}

void SFXObj_TrafficEngine::ProcessUpdate()
{
    QvX_CarState* car = Car();
    if (!Ready || car == nullptr || state == nullptr || state->attached == 0)
        return;
    EstimateLoad(car->Speed * kTrafficMph);
    const auto* trafficState = TrafficStateOf(state);
    // The floor of 1 also stands in when there is no traffic state, and it keeps mixer input 0
    // from dropping below 610.
    const float r = std::max(1.0f, trafficState != nullptr ? trafficState->HorizontalRelativeSpeed(nullptr) : 1.0f);
    Player.SetControl(2, 0, car->Speed);
    Player.SetControl(2, 1, r);
    Player.SetControl(2, 2, Load);
    const float volume = float(Out(1)) / 32767.0f;
    // A full 16-bit output spans the circle: 16384 is about 90 degrees. Volume is full at 32767
    // and pitch is unchanged at 4096.
    const float angle = float(Out(0)) * 360.0f / 65535.0f;
    const float pitch = float(Out(2)) / 4096.0f;
    LastLowPass = Cutoff(Out(3));
    LastHighPass = Cutoff(Out(4));
    LastVolume = volume;
    SetIn(0, TrafficWord(std::clamp(r * kTrafficMph, 0.0f, 120.0f) / 120.0f * 32767.0f));
    // Scaled so that 120 mph or more fills the word; 60 mph gives 16383.
    SetIn(1, TrafficWord(std::clamp(car->Speed * kTrafficMph, 0.0f, 120.0f) / 120.0f * 32767.0f));
    SetIn(2, car->SoundKind == 2 && !car->Patrolling ? 32767 : 0);
    if (EngineVoice != nullptr) {
        // The lock covers just the parameter changes and is released before Player.Render.
        Sound::AudioCoreLockGuard lock;
        EngineInstances[1]->SetParameterDeferred(0, LastLowPass);
        EngineInstances[2]->SetParameterDeferred(0, LastHighPass);
        EngineInstances[3]->SetParameterDeferred(core::Pan2D1::ATTRIBUTE_SETPANANGLE, angle);
    }
    Player.MasterVolume = volume;
    Player.Render(pitch, 5.0f);
}

void SFXObj_TrafficEngine::StopAll()
{
    Player.Reset();
    Player.Unregister();
    if (auto* position = dynamic_cast<SFXCTL_3DObjPos*>(PositionController)) {
        position->SetPosition(nullptr);
        position->SetForward(nullptr);
        position->SetVelocity(nullptr);
    }
    // Clears the four input words this class writes, so a stopped car no longer influences the
    // mix.
    for (int i = 0; i <= 3; ++i)
        SetIn(i, 0);
    Ready = false;
}

namespace TrafficEngineSound {

SndCreateFunc CreateFor(const char* className)
{
    return std::strcmp(className, "SFXObj_TrafficEngine") == 0 ? &CreateTrafficEngine : nullptr;
}

int EnginesReady() { return gTrafficReady; }

int QueueAllBanks()
{
    QvXUlmtManager* manager = QvXUlmtManager::Get();
    Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* variants = db != nullptr ? db->GetClass(SFXObj_TrafficEngine::kVariantClass) : nullptr;
    if (manager == nullptr || variants == nullptr)
        return 0;
    int queued = 0;
    // The walk is bounded by the class's collection count.
    uint32_t key = variants->GetFirstCollection();
    // A zero key ends the walk early, and the count stops it should the keys ever run in a circle.
    for (uint32_t n = 0; key != 0 && n < variants->GetNumCollections(); ++n, key = variants->GetNextCollection(key)) {
        const char* bank = CarAudio::Text(variants->GetCollection(key), SFXObj_TrafficEngine::kBankAttribute, 0);
        if (bank[0] == '\0')
            continue;
        SndAssetRequest request;
        request.type = 5;
        request.name = bank;
        request.nameKey = bStringHash(bank);
        request.folder = 1;
        // Counts accepted requests, not distinct banks: two variants naming the same bank are both
        // submitted.
        if (manager->QueueAsset(request, -1) >= 0)
            ++queued;
    }
    return queued;
}

} // namespace TrafficEngineSound
