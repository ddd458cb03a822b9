/*
 * Decides when a traffic car sounds its horn and plays the chosen on/off pattern through the
 * "FX_Horn" event. Each update compares the car with the nearest listener's car, turns the result
 * into trigger flags with their previous values, and lets a random draw answer a flag that has
 * just risen. The pattern's steps come from the attribute database and are then followed against
 * the sound clock, update by update. Collision messages arrive between updates and leave a flag
 * that the next update consumes. Two counters shared by all horns spread horn types and pattern
 * variants.
 */
#include "game/audio/world/TrafficHorn.h"

#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/MixMapMath.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SFXCTL_3DObjPos.h"
#include "game/audio/SoundListener.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

HornPatternData gBuiltInHornPatterns;
// Never null: SetPatternData puts the built-in data back when given null, so GetPatternData can
// dereference it freely.
HornPatternData* gHornPatterns = &gBuiltInHornPatterns;
uint32_t gHornCounter = 0;
int gHornPatternsStarted = 0;

constexpr const char* kMiscBank = "FX_MISC_MB.abk";
constexpr int32_t kMiscBankFolder = 6;
constexpr int32_t kMiscBankType = 1;
constexpr uint32_t kMaxHornTypes = 16;
constexpr float kHoldAfterPattern = 2.0f;

// Ticks of 1/4000 s. Going through 64 bits first makes the count wrap at 32 bits, which the
// unsigned subtraction in UpdateParams allows for.
uint32_t SoundClockTicks() { return uint32_t(uint64_t(gSoundGlobals.soundTimeSum * 4000.0)); }

// Each pattern a horn starts, with where the sound output holds it, so that what the output holds
// can be checked against it (the first hundred).
void ReportPattern(uint32_t key, int32_t hornType, const std::vector<HornStep>& steps, float distance)
{
    static int listed = 0;
    if (!SndBase::ReportListed(listed, 100, "horn patterns"))
        return;
    float length = 0.0f;
    std::string on;
    // Lists only the sounding stretches, as offsets from the pattern's start: steps of 0.2 on, 0.1
    // off and 0.3 on print as "0.000-0.200,0.300-0.600".
    for (const HornStep& s : steps) {
        if (s.on != 0) {
            char step[48];
            std::snprintf(step, sizeof step, "%s%.3f-%.3f", on.empty() ? "" : ",", double(length),
                          double(length + s.duration));
            on += step;
        }
        length += s.duration;
    }
    bool onOutput = false;
    const double at = SndBase::ReportSeconds(&onOutput);
    std::printf("sound: a traffic car's horn (type %d, %.0f m from the listener) sounds pattern %08X from %.3f s of %s "
                "for %.3f s (on %s s into it)\n",
                int(hornType), double(distance), unsigned(key), at, onOutput ? "the sound output" : "sound time",
                double(length), on.empty() ? "never" : on.c_str());
}

// Each time a player's car comes alongside a horn that is free to answer, the draw that decides
// whether it does (the first hundred), so that what the output holds can be checked against the
// horn's rule.
void ReportAlongside(int32_t hornType, int draw, float distance)
{
    static int listed = 0;
    if (!SndBase::ReportListed(listed, 100, "cars alongside a horn"))
        return;
    bool onOutput = false;
    const double at = SndBase::ReportSeconds(&onOutput);
    std::printf("sound: a traffic car's horn (type %d, %.0f m from the listener) draws %d as the player's car comes "
                "alongside at %.3f s of %s\n",
                int(hornType), double(distance), draw, at, onOutput ? "the sound output" : "sound time");
}

// The distance from the car to the first listener's camera.
float DistanceToCamera(const QvX_CarState& car)
{
    const bVector3 p = car.Position(), cam = Sound::Listener(0).CameraPosition;
    const float dx = p.x - cam.x, dy = p.y - cam.y, dz = p.z - cam.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

AudioMemBase* CreateTrafficHorn(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) SFXObj_TrafficHorn(record);
}

} // namespace

bool HornPatternData::Pattern(uint32_t key, std::vector<HornStep>* steps)
{
    // An unknown key returns false and leaves `steps` as it was. A known key without usable steps
    // returns true with an empty list.
    const Attrib::Collection* c = Attrib::FindCollection(kClass, key);
    if (c == nullptr)
        return false;
    steps->clear();
    for (uint32_t i = 0; i < kMaxSteps; ++i) {
        // A step shorter than a step's bytes ends the pattern there.
        const void* element = c->GetAttributePointerOfSize(kSteps, i, sizeof(HornStep));
        if (element == nullptr)
            break;
        HornStep s;
        // Copied as bytes, so the stored data need not be aligned for a HornStep.
        std::memcpy(&s, element, sizeof s);
        steps->push_back(s);
    }
    return true;
}

void HornPatternData::Variants(uint32_t key, std::vector<uint32_t>* out)
{
    out->clear();
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Class* cls = db != nullptr ? db->GetClass(kClass) : nullptr;
    if (cls == nullptr || key == 0)
        return;
    // Bounds the walk by the number of collections, so it ends even if the chain of keys were to
    // loop.
    const uint32_t limit = cls->GetNumCollections();
    uint32_t child = cls->GetFirstCollection();
    for (uint32_t walked = 0; child != 0 && walked < limit; ++walked, child = cls->GetNextCollection(child)) {
        const Attrib::Collection* c = cls->GetCollection(child);
        // Variants are the direct children of `key`; the collection itself is left out even if it
        // names itself as parent.
        if (c != nullptr && child != key && Attrib::Collection::GetKey(c->GetParent()) == key)
            out->push_back(child);
    }
}

uint32_t SFXObj_TrafficHorn::PatternVariant(uint32_t key, uint32_t ordinal)
{
    std::vector<uint32_t> variants;
    TrafficHornSound::GetPatternData().Variants(key, &variants);
    // Cycles through the variants: ordinal 5 among three picks index 2. A pattern without children
    // stands for itself.
    return variants.empty() ? key : variants[ordinal % variants.size()];
}

SFXObj_TrafficHorn::SFXObj_TrafficHorn(const SndTypeInfo* record) : mRecord(record)
{
    // Without the event system no handler exists, so Hit stays 0 and the other triggers work on
    // their own.
    if (Pellian::System::Get() == nullptr)
        return;
    mHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &SFXObj_TrafficHorn::OnCollision, MAudioNotifyCollision::kType, 0, true),
        UCrc32::Constant("Traffic"));
}

SFXObj_TrafficHorn::~SFXObj_TrafficHorn()
{
    // The handler holds a pointer to this object, so it has to go before the object does.
    if (Pellian::System::Get() != nullptr)
        Pellian::Handler::Unregister(&mHandler);
}

QvX_CarState* SFXObj_TrafficHorn::Car() const
{
    const auto* s = TrafficStateOf(state);
    return s != nullptr ? s->Car : nullptr;
}

void SFXObj_TrafficHorn::AttachController(SndBase* controller)
{
    if (controller != nullptr && controller->TypeIndex() == 0)
        PositionController = dynamic_cast<SFXCTL_3DObjPos*>(controller);
}

void SFXObj_TrafficHorn::OnCollision(const Pellian::Message& message)
{
    const QvX_CarState* car = Car();
    // The size is tested before the cast below, so a message too short for the fields is never
    // read.
    if (state == nullptr || !state->attached || car == nullptr || message.size < sizeof(MAudioNotifyCollision))
        return;
    const auto& m = reinterpret_cast<const MAudioNotifyCollision&>(message);
    // Reacts only when this car is the message's other vehicle and the intensity is above 0.2. The
    // flag waits for the next UpdateParams.
    if (m.fOtherVehicle == car->Key && m.fIntensity > 0.2f)
        Hit = 1;
}

void SFXObj_TrafficHorn::RequestAssets()
{
    if (QueueAsset(kMiscBank, kMiscBankFolder, kMiscBankType, -1, false) < 0)
        InitSFX();
}

void SFXObj_TrafficHorn::InitSFX()
{
    SndBase::InitSFX();
    QvX_CarState* car = Car();
    if (car != nullptr && PositionController != nullptr) {
        // The controller receives addresses inside the car, not copies, which is why StopAll has
        // to clear them.
        PositionController->SetPosition(&car->Position());
        PositionController->SetForward(&car->Forward());
        PositionController->SetVelocity(&car->Velocity);
    }
    // The horn type: from the car's list of horn types (of four bytes each; a shorter list is
    // none), else one of the first five, in turn.
    uint32_t types = 0;
    const Attrib::Collection* attributes = car != nullptr ? car->Attributes : nullptr;
    while (attributes != nullptr && types < kMaxHornTypes &&
           attributes->GetAttributePointerOfSize(kHornTypeList, types, sizeof(int32_t)) != nullptr)
        ++types;
    // With the counter at 7, a car without a list gets type 2, and a car with three listed types
    // gets entry 1.
    int32_t type = int32_t(gHornCounter % 5);
    if (types > 0)
        type = attributes->ValueOr<int32_t>(kHornTypeList, type, gHornCounter % types);
    ++gHornCounter;
    HornType = std::clamp(type, 0, 8);
    // Starting from zero means that a condition already true at the first update counts as just
    // risen and can set off the horn.
    Status = PreviousStatus = Hit = PreviousHit = Oncoming = PreviousOncoming = 0;
    Alongside = PreviousAlongside = TrafficState8 = PreviousTrafficState8 = 0;
    Honking = WasHonking = HornOn = WasHornOn = 0;
    std::fill(std::begin(Words), std::end(Words), 0u);
    // Words are numbered from 1, so element 7 here is word 8, the horn type, and word 9, the
    // on/off word, starts at 0.
    const uint32_t initial[kWords] = {32767, 0, 0, 0, 4095, 25000, 0, uint32_t(HornType), 0, 0, 0};
    std::copy(initial, initial + kWords, Words + 1);
    mEvent.Start("FX_Horn", Words + 1, kWords);
}

void SFXObj_TrafficHorn::StopAll()
{
    mEvent.Release();
    if (PositionController != nullptr) {
        PositionController->SetPosition(nullptr);
        PositionController->SetForward(nullptr);
        PositionController->SetVelocity(nullptr);
    }
}

float SFXObj_TrafficHorn::MapRangeClamped(float a, float b, float c, float d, float x)
{
    // An empty input range would divide by zero, so it acts as a step at `a`.
    if (b == a)
        return x < a ? c : d;
    // Using min and max lets the range run downwards too. Mapping 25 from 0..50 to 0..32767 gives
    // 16383.5.
    const float t = std::clamp(x, std::min(a, b), std::max(a, b));
    return c + (d - c) * (t - a) / (b - a);
}

bool SFXObj_TrafficHorn::Near(const QvX_CarState& car, const PlayerSnapshot& player, float r, float h, float s)
{
    const bVector3 p = car.Position();
    const float dx = player.position.x - p.x, dy = player.position.y - p.y, dz = player.position.z - p.z;
    // The per-axis tests reject most distant cars before the squared distance is needed.
    if (std::fabs(dx) > r || std::fabs(dy) > r || dx * dx + dy * dy + dz * dz >= r * r)
        return false;
    // Relative speed is horizontal only, while height has its own limit: with h = 2, a player 2.5
    // above the car is not near, however fast.
    const float vx = player.velocity.x - car.Velocity.x, vy = player.velocity.y - car.Velocity.y;
    return std::sqrt(vx * vx + vy * vy) >= s && std::fabs(dz) < h;
}

void SFXObj_TrafficHorn::UpdateTriggers(const QvX_CarState& car, const PlayerSnapshot* player)
{
    // The previous values must be saved before the new ones are worked out, or Decide would never
    // see a flag rise. Hit is handled separately in UpdateParams.
    PreviousStatus = Status;
    PreviousOncoming = Oncoming;
    PreviousAlongside = Alongside;
    PreviousTrafficState8 = TrafficState8;
    // Cleared first, so without a player both flags fall and can rise again later.
    Alongside = Oncoming = 0;
    if (player != nullptr) {
        const bVector3 f = car.Forward();
        const float dot = f.x * player->forward.x + f.y * player->forward.y + f.z * player->forward.z;
        // For unit vectors this accepts headings up to about 37 degrees apart; the oncoming test
        // uses the same margin around the opposite direction and twice the relative speed.
        const bool parallel = std::fabs(dot - 1.0f) <= 0.2f;
        Alongside = parallel && Near(car, *player, 6.0f, 2.0f, 20.0f) ? 1 : 0;
        Oncoming = !parallel && std::fabs(dot + 1.0f) <= 0.2f && Near(car, *player, 6.0f, 2.0f, 40.0f) ? 1 : 0;
    }
    Status = car.VehicleStatus ? 1 : 0;
    TrafficState8 = car.TrafficAction == 8 ? 1 : 0;
}

uint32_t SFXObj_TrafficHorn::Decide(int r) const
{
    // One draw serves all the tests, in order of priority. With r = 3 a status change goes
    // unanswered, but an oncoming car in the same update still gets its pattern. A flag counts as
    // risen for one update only, so a lost draw is not repeated.
    if (Status && !PreviousStatus && r % 2 == 0)
        return kStatusPattern;
    if (Hit && !PreviousHit && r % 2 == 0)
        return kStatusPattern;
    if (Oncoming && !PreviousOncoming && r % 3 == 0)
        return kOncomingPattern;
    if (Alongside && !PreviousAlongside && r % 3 == 0)
        return kAlongsidePattern;
    if (TrafficState8 && !PreviousTrafficState8 && r % 2 == 0)
        return kTrafficStatePattern;
    return 0;
}

void SFXObj_TrafficHorn::Play(float t)
{
    WasHornOn = HornOn;
    HornOn = 0;
    float end = 0.0f;
    bool found = false;
    for (const HornStep& s : Steps) {
        end += s.duration;
        // Finds the first step whose end has not passed. With steps of 0.2 on and 0.1 off, t =
        // 0.25 falls in the second and the horn is silent.
        if (end >= t) {
            HornOn = s.on != 0 ? 1 : 0;
            found = true;
            break;
        }
    }
    // The horn stays busy, though silent, for two seconds after the pattern, which keeps it from
    // answering a new trigger at once. A 0.3 s pattern frees it after 2.3 s.
    if (!found && t > end + kHoldAfterPattern) {
        WasHonking = Honking;
        Honking = 0;
    }
    if (!mEvent.Running())
        HornOn = 0;
}

void SFXObj_TrafficHorn::UpdateParams(float)
{
    QvX_CarState* car = Car();
    if (car == nullptr || state == nullptr || !state->attached)
        return;
    // The nearest listener's car (record 0 on a tie).
    PlayerSnapshot nearest;
    bool havePlayer = false;
    float best = 0.0f;
    for (int i = 0; i < Sound::ListenersWithCar() && i < Sound::kListenerCount; ++i) {
        const Sound::ListenerState& l = Sound::Listener(i);
        const bVector3 p = car->Position();
        const float dx = l.CarPosition.x - p.x, dy = l.CarPosition.y - p.y, dz = l.CarPosition.z - p.z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (!havePlayer || d < best) {
            nearest = PlayerSnapshot{l.CarPosition, l.CarForward, l.CarVelocity};
            havePlayer = true;
            best = d;
        }
    }
    // Runs even while a pattern plays, so a trigger that rises during it is used up rather than
    // saved for afterwards.
    UpdateTriggers(*car, havePlayer ? &nearest : nullptr);
    if (!Honking) {
        const int r = QvXSound::RandomInt(100);
        const uint32_t trigger = Decide(r);
        // A player's car come alongside: the draw decides whether the horn answers it (unless a
        // status, a hit or an oncoming car took the draw first).
        if (Alongside && !PreviousAlongside && trigger != kStatusPattern && trigger != kOncomingPattern)
            ReportAlongside(HornType, r, DistanceToCamera(*car));
        // The count is read before it goes up, so successive patterns from any of the horns step
        // through the variants.
        const uint32_t key = trigger != 0 ? PatternVariant(trigger, uint32_t(gHornPatternsStarted)) : 0;
        if (key != 0 && TrafficHornSound::GetPatternData().Pattern(key, &Steps)) {
            WasHonking = Honking;
            Honking = 1;
            PatternKey = key;
            // Taken in the same update that plays the first step, so Play starts at about zero.
            PatternStart = SoundClockTicks();
            ++gHornPatternsStarted;
            ReportPattern(key, HornType, Steps, DistanceToCamera(*car));
        }
    }
    // Has to happen before the return below, or a hit would linger while the horn is idle. Hits in
    // two successive updates count as one rise.
    PreviousHit = Hit;
    Hit = 0;
    if (!Honking)
        return;
    // Converts ticks to seconds. Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x10
    // is 32 ticks, or 0.008 s.
    Play(float(uint32_t(SoundClockTicks() - PatternStart)) * 0.00025f);
    if (!mEvent.Running())
        return;
    uint16_t out[7] = {};
    // Without a mixer all outputs read as 0, which makes word 2 zero as well.
    for (int i = 0; i < 7; ++i)
        out[i] = mixIO != nullptr ? mixIO->GetOutput(i) : 0;
    const bVector3 p = car->Position(), cam = Sound::Listener(0).CameraPosition;
    const float dx = p.x - cam.x, dy = p.y - cam.y, dz = p.z - cam.z;
    float relative = 0.0f;
    if (havePlayer) {
        const float vx = car->Velocity.x - nearest.velocity.x, vy = car->Velocity.y - nearest.velocity.y;
        relative = std::sqrt(vx * vx + vy * vy);
    }
    Words[1] = 32767;
    Words[2] = out[2] & 0x7FFFu;
    Words[3] = uint32_t(std::clamp<int32_t>(out[3], 0, 32767));
    Words[4] = out[0];
    Words[5] = uint32_t(std::clamp(Sound::CentsToRatio4096(out[4]), 0, 32767));
    Words[6] = uint32_t(std::clamp<int32_t>(out[5], 0, 32767));
    Words[7] = out[6] & 0x7FFFu;
    Words[8] = uint32_t(HornType);
    Words[9] = HornOn ? 1u : 0u;
    // The pattern reaches the event through this word; the event itself keeps running between
    // steps.
    Words[10] = uint32_t(MapRangeClamped(0.0f, 50.0f, 0.0f, 32767.0f, std::sqrt(dx * dx + dy * dy + dz * dz)));
    // Distance is measured to the first listener's camera, whereas the relative speed in word 11
    // uses the nearest listener's car. Both reach full scale at 50.
    Words[11] = uint32_t(MapRangeClamped(0.0f, 50.0f, 0.0f, 32767.0f, relative));
    for (int w = 1; w <= kWords; ++w)
        mEvent.Set(w, Words[w]);
    mEvent.Notify();
}

namespace TrafficHornSound {

HornPatternData& GetPatternData() { return *gHornPatterns; }
HornPatternData* SetPatternData(HornPatternData* data)
{
    // Only the pointer is kept, so the data must outlive its use here. The returned value lets a
    // caller put the former data back.
    HornPatternData* previous = gHornPatterns;
    gHornPatterns = data != nullptr ? data : &gBuiltInHornPatterns;
    return previous;
}

void ResetCounters()
{
    // After this, horn types and pattern variants are handed out from the start of their cycles
    // again.
    gHornCounter = 0;
    gHornPatternsStarted = 0;
}

SndCreateFunc CreateFor(const char* className)
{
    // Null tells the caller that the class name is not one created here.
    return std::strcmp(className, "SFXObj_TrafficHorn") == 0 ? &CreateTrafficHorn : nullptr;
}

int PatternsStarted() { return gHornPatternsStarted; }

} // namespace TrafficHornSound
