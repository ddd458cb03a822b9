// The camera seam's share of the cut-scenes: the chooser behind the scripts' scene requests, the
// player's current scene, the audio of the scene the cut-scene activity plays, and the run
// report's line of the world props, cut-scenes and car recorder.
#include "game/camera/anim/AnimBank.h"
#include "game/camera/anim/AnimSys.h"
#include "game/camera/anim/SkeletonPart.h"
#include "game/camera/cinematic/ICEManager.h"
#include "game/camera/cutscene/CAnimPlayer.h"
#include "game/camera/cutscene/CNISAudio.h"
#include "game/camera/cutscene/CNISChooser.h"
#include "game/camera/cutscene/CutSceneGame.h"
#include "game/camera/cutscene/NISAttributeNames.h"
#include "game/camera/cutscene/NISBundleLoader.h"
#include "game/camera/cutscene/NISCatalogue.h"
#include "game/camera/cutscene/NISListenerActivity.h"
#include "game/camera/props/WorldAnim.h"
#include "game/camera/recorder/AnimCarReplay.h"
#include "game/camera/spine/CameraSeam.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimActivity.h"
#include "game/world/VehicleDealer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
std::string gChosenScene;
// Deleted when the activity lets the scene go (no exit-time destructor talks to the audio).
CNISAudio* gSceneAudio = nullptr;
uint32_t gSceneAudioKey = 0;
// The last scene the activity played, for the run report.
std::string gLastPlayed;
// Engine-sound updates that took their values from a scene's animation, for the run report.
// The sound updates once a frame, also while the simulation stands still (behind the results
// screen) and the scene, whose clock runs on simulation ticks, waits at its start: those are
// counted apart.
int gEngineSoundFrames = 0;
int gEngineSoundFramesWaiting = 0;

// The scene activity keys a scene by the lower-case attribute key of its name, the catalogue by
// its string hash: the catalogue record of an attribute key, or null.
const NISCatalogueRecord* RecordOfSceneKey(uint32_t key)
{
    for (int i = 0; i < NISCatalogue::Count(); ++i) {
        const NISCatalogueRecord* r = NISCatalogue::At(i);
        if (r != nullptr && Attrib::StringToLowerCaseKey(r->name.c_str()) == key)
            return r;
    }
    return nullptr;
}

uint32_t NameKeyOfSceneKey(uint32_t key)
{
    const NISCatalogueRecord* r = RecordOfSceneKey(key);
    return r != nullptr ? r->key : 0;
}

// The driver class of a car the scene makes and drives itself.
constexpr int kSceneDriverClass = 5;

// The model a car entry of the default collection plays by its role: 1 a racer, 2 a police car,
// 3 a traffic car; any other role keeps the default.
uint32_t ModelOfRole(uint32_t vehicleKey, int role)
{
    if (vehicleKey != Attrib::kDefaultCollectionKey)
        return vehicleKey;
    switch (role) {
    case 1: return Attrib::StringToKey("ptn_901_gt2_08");
    case 2: return Attrib::StringToKey("cop_car_mid_05");
    case 3: return Attrib::StringToKey("trf_car_sed_81");
    default: return vehicleKey;
    }
}

// The cars scenes make for entries no vehicle of the world plays: borrowed from the vehicle factory
// for the scene activity that asked (the dealer's owner) and handed back when its cars go.
VehicleDealer* gSceneDealer = nullptr;

IVehicle* MakeSceneCar(uint32_t vehicleKey)
{
    if (IVehicleFactory::Get() == nullptr)
        return nullptr;
    IVehicleCache* owner = dynamic_cast<IVehicleCache*>(INIS::Published());
    if (gSceneDealer != nullptr && gSceneDealer->Owner() != owner) {
        gSceneDealer->ReleaseAll();
        delete gSceneDealer;
        gSceneDealer = nullptr;
    }
    if (gSceneDealer == nullptr)
        gSceneDealer = new VehicleDealer(owner);
    return gSceneDealer->AcquireVehicle(vehicleKey, uint32_t(kSceneDriverClass), 0);
}
} // namespace

// ---- the scene activity's scenes ----

bool CameraSeam::CanPlayAsActivity(const char* sceneName)
{
    if (sceneName == nullptr || sceneName[0] == '\0' || !NISCatalogue::Contains(sceneName))
        return false;
    NISAttributes attributes;
    if (!CNISChooser::Get().Services().ReadAttributes(Attrib::StringToLowerCaseKey(sceneName), &attributes))
        return false;
    // A pursuit-breaker scene plays only from the arrest listener, which makes its activity itself.
    return attributes.kind != 4;
}

INIS* CameraSeam::CreateSceneActivity()
{
    Sim::IActivity* activity = Sim::CreateActivity(UCrc32::HashString("NISActivity"), Sim::Param{});
    return activity != nullptr ? dynamic_cast<INIS*>(activity) : nullptr;
}

bool CameraSeam::FindScene(uint32_t key, NISSceneRecord* out)
{
    const NISCatalogueRecord* record = RecordOfSceneKey(key);
    NISAttributes attributes;
    if (record == nullptr || !CNISChooser::Get().Services().ReadAttributes(key, &attributes))
        return false;
    *out = NISSceneRecord{};
    out->enabled = attributes.enabled;
    out->kind = attributes.kind;
    out->animated = record->HasAnimation() && !attributes.noAnimation;
    return true;
}

int CameraSeam::SetUpCars(uint32_t key, NISSceneCar* out, int capacity)
{
    if (out == nullptr || capacity <= 0)
        return 0;
    Attrib::Collection* collection =
        Attrib::FindCollection(Attrib::StringToKey(NISAttributeNames::kClass), key);
    if (collection == nullptr)
        return 0;
    const Attrib::Instance in(collection, nullptr);
    const Attrib::Attribute cars = in.Get(Attrib::StringToKey(NISAttributeNames::kCars));
    // Each entry is a vehicle reference (class key, collection key, cache word).
    if (!cars.IsValid() || cars.GetTypeDesc().GetSize() < 8)
        return 0;
    // Each entry's role (int32, parallel to the entries; 0 when the scene gives none).
    const Attrib::Attribute roles = in.Get(Attrib::StringToKey(NISAttributeNames::kCarRoles));
    const bool hasRoles = roles.IsValid() && roles.GetTypeDesc().GetSize() == 4;
    int count = 0;
    const uint32_t length = cars.GetLength();
    for (uint32_t i = 0; i < length && count < capacity; ++i) {
        const uint8_t* p = static_cast<const uint8_t*>(cars.GetElementPointer(i));
        if (p == nullptr)
            break;
        uint32_t vehicleKey;
        std::memcpy(&vehicleKey, p + 4, 4);
        int32_t role = 0;
        if (const void* r = hasRoles && i < roles.GetLength() ? roles.GetElementPointer(i) : nullptr)
            std::memcpy(&role, r, 4);
        vehicleKey = ModelOfRole(vehicleKey, role);
        // The entry's car is the first vehicle of that model the scene has not taken yet, the
        // players' cars first.
        ISimable* chosen = nullptr;
        int driverClass = 0;
        for (const int list : {int(VEHICLE_LIST_HUMANS), int(VEHICLE_LIST_ALL)}) {
            for (int v = 0; v < VehicleList::Count(list) && chosen == nullptr; ++v) {
                IVehicle* vehicle = VehicleList::At(list, v);
                ISimable* car = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
                if (car == nullptr || vehicle->GetVehicleKey() != vehicleKey)
                    continue;
                bool taken = false;
                for (int k = 0; k < count; ++k)
                    taken = taken || out[k].car == car;
                if (!taken) {
                    chosen = car;
                    driverClass = vehicle->GetDriverClass();
                }
            }
            if (chosen != nullptr)
                break;
        }
        // No vehicle of the world plays the entry: the scene makes one of the model and drives it.
        if (chosen == nullptr) {
            IVehicle* made = MakeSceneCar(vehicleKey);
            chosen = made != nullptr ? made->GetSimable() : nullptr;
            driverClass = kSceneDriverClass;
        }
        if (chosen == nullptr)
            continue;
        out[count].car = chosen;
        out[count].driverClass = driverClass;
        ++count;
    }
    return count;
}

void CameraSeam::ReleaseCars(uint32_t key, NISSceneCar* cars, int count)
{
    (void)key;
    if (gSceneDealer == nullptr || cars == nullptr)
        return;
    // The cars the scene made go back to the vehicle factory.
    for (int i = 0; i < count; ++i) {
        IVehicle* vehicle = cars[i].car != nullptr ? FindSibling<IVehicle>(cars[i].car) : nullptr;
        if (vehicle != nullptr && cars[i].driverClass == kSceneDriverClass && gSceneDealer->HoldsVehicle(vehicle))
            gSceneDealer->ReleaseVehicle(vehicle);
    }
    if (gSceneDealer->Orders().empty()) {
        delete gSceneDealer;
        gSceneDealer = nullptr;
    }
}

void CameraSeam::LoadSceneStream(uint32_t key)
{
    if (const uint32_t nameKey = NameKeyOfSceneKey(key))
        NISBundleLoader::Get().Request(nameKey);
}

bool CameraSeam::IsStreamerLoading()
{
    CutSceneGame::ServiceReads();
    return NISBundleLoader::Get().IsBusy();
}

bool CameraSeam::LoadAnimationData(uint32_t key)
{
    NISBundleLoader& loader = NISBundleLoader::Get();
    return NameKeyOfSceneKey(key) != 0 && !loader.HasFailed();
}

bool CameraSeam::IsAnimationPresent(uint32_t key)
{
    const uint32_t nameKey = NameKeyOfSceneKey(key);
    return nameKey != 0 && NISSceneData::Find(nameKey) != nullptr;
}

bool CameraSeam::IsReadyToBegin(uint32_t key)
{
    CutSceneGame::ServiceReads();
    const uint32_t nameKey = NameKeyOfSceneKey(key);
    return nameKey != 0 && NISBundleLoader::Get().IsLoaded(nameKey);
}

void CameraSeam::PlayAnimation(uint32_t key)
{
    CAnimPlayer& player = CAnimPlayer::Get();
    if (player.ActivitySceneId() != 0)
        player.StopScene(player.ActivitySceneId(), true);
    const int id = player.CreateScene(NameKeyOfSceneKey(key), 0);
    CAnimScene* scene = player.FindScene(id);
    if (scene == nullptr)
        return;
    scene->Pause();
    scene->HideDrivers(true);
    scene->Play();
    player.SetActivityScene(id);
    gLastPlayed = scene->GetName();
}

bool CameraSeam::AdvanceAnimation(float step)
{
    CAnimPlayer& player = CAnimPlayer::Get();
    CAnimScene* scene = player.ActivityScene();
    if (scene == nullptr)
        return true;
    scene->Update(step);
    // The take playing the scene ends it; a scene that no take plays ends at its own length.
    if (!ICEManager::IsActive() && !scene->IsFinished() && scene->GetTime() >= scene->GetLength())
        scene->Finish();
    if (!scene->IsFinished())
        return false;
    player.NoteFinished();
    return true;
}

void CameraSeam::UnloadSceneStream(uint32_t key)
{
    (void)key;
    CAnimPlayer& player = CAnimPlayer::Get();
    if (player.ActivitySceneId() != 0)
        player.StopScene(player.ActivitySceneId(), true);
    player.SetActivityScene(0);
    NISBundleLoader::Get().Release(0);
}

bool CameraSeam::GetSceneCarAudioChannels(uint32_t key, ISimable* car, float out[5])
{
    CAnimScene* scene = CAnimPlayer::Get().ActivityScene();
    if (scene == nullptr || out == nullptr || scene->GetSceneKey() != NameKeyOfSceneKey(key))
        return false;
    const int index = scene->FindCar(CutSceneGame::LentCarOf(car));
    if (index < 0)
        return false;
    // A car whose animation carries no engine sound keeps the sound its engine makes.
    const CNISCarController& controller = scene->Car(index);
    if (!controller.AnimatesAudio() || !controller.GetAudioChannels(out))
        return false;
    ++gEngineSoundFrames;
    if (!(scene->GetTime() > 0.0f))
        ++gEngineSoundFramesWaiting;
    return true;
}

const char* CameraSeam::ChooseScene(const char* scene, const char* name)
{
    gChosenScene = CNISChooser::Get().ChooseByCategory(scene, name);
    return gChosenScene.c_str();
}

void CameraSeam::ReleaseCurrentScene()
{
    CAnimPlayer::Get().StopCurrent();
}

void CameraSeam::CreateSceneAudio(uint32_t key, int variant)
{
    // The activity names its scene by the attribute key of the scene's name, not by the
    // catalogue's hash of it.
    const NISCatalogueRecord* record = RecordOfSceneKey(key);
    const char* name = record != nullptr ? record->name.c_str() : "";
    const uint32_t collection = Attrib::StringToLowerCaseKey(name);
    NISAttributes attributes;
    (void)CNISChooser::Get().Services().ReadAttributes(collection, &attributes);
    // One scene plays at a time: a scene's audio replaces the one before.
    delete gSceneAudio;
    gSceneAudio = new CNISAudio(name, collection, attributes.kind, int32_t(variant));
    gSceneAudioKey = key;
}

void CameraSeam::ReleaseSceneAudio(uint32_t key)
{
    if (gSceneAudio != nullptr && key == gSceneAudioKey) {
        delete gSceneAudio;
        gSceneAudio = nullptr;
        gSceneAudioKey = 0;
    }
}

std::string CameraSeam::DescribeRun()
{
    const WorldAnimTreePool& props = WorldAnimTreePool::Get();
    AnimCarReplay& replay = AnimCarReplay::Get();
    const AnimCarReplay::Switches& sw = replay.GetSwitches();
    const AnimSys* anim = AnimSys::Get();
    const cSkeletonRegistry* skeletons = cSkeletonRegistry::Get();
    const cBxaSingleton* banks = cBxaSingleton::Get();
    char text[900];
    const std::string last = gLastPlayed.empty() ? std::string() : " (last \"" + gLastPlayed + "\")";
    std::snprintf(text, sizeof text,
                  "world props: %d animated tree(s) built (%d node(s)), stepped over %d frame(s), %d live at the "
                  "end; cut-scenes: a catalogue of %d scene(s), %d bundle file(s) loaded, %d scene(s) played%s, %d "
                  "to their end, %d car(s) lent to them (%d animated, their engine sound set by the scene in %d "
                  "update(s), %d of them with the scene waiting at its start), %d arrest listener(s) live "
                  "(%d arrest(s) heard); car recorder: %s, %u frame(s) recorded, %d replay request(s); animation: "
                  "at most %zu skeleton part(s) and %zu clip bank(s) loaded at once (%zu and %zu at the end, %zu model "
                  "descriptor(s)), %d entit(ies) made (%zu live at the end)",
                  props.CreatedCount(), props.CreatedNodeCount(), props.SteppedFrameCount(), props.LiveCount(),
                  NISCatalogue::Count(), CutSceneGame::FilesLoaded(), CAnimPlayer::Get().CreatedCount(), last.c_str(),
                  CAnimPlayer::Get().FinishedCount(), CutSceneGame::CarsLent(), CutSceneGame::CarsAnimated(),
                  gEngineSoundFrames, gEngineSoundFramesWaiting,
                  NISListenerActivity::LiveCount(),
                  NISListenerActivity::ArrestCount(),
                  sw.recorderOff ? "off" : (sw.recordToFile || sw.recordToMemory) ? "recording" : "switches off",
                  replay.RecordedSteps(), replay.PlaybackRequestCount(),
                  anim != nullptr ? anim->MostParts() : size_t(0), anim != nullptr ? anim->MostBanks() : size_t(0),
                  skeletons != nullptr ? skeletons->Count() : size_t(0), banks != nullptr ? banks->BankCount() : size_t(0),
                  anim != nullptr ? anim->ModelDescCount() : size_t(0), anim != nullptr ? anim->EntitiesMade() : 0,
                  anim != nullptr ? anim->EntityCount() : size_t(0));
    return text;
}
