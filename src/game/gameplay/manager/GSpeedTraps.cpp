/*
 * Finds speed-trap collections by walking the gameplay attribute data, keeps one record for each,
 * and moves those records to and from save bytes and trigger icons. Read zeroes the flags, so a
 * loaded or reloaded trap refuses a measurement until its enabled and armed bits are set again. A
 * reported speed goes from RecordSpeedTrap through FindArmed to Measure, which changes the flags
 * and calls back into the manager to update the icons. Restore only overwrites records whose key
 * is already present, so the records must be loaded before it runs.
 */
#include "game/gameplay/manager/GSpeedTraps.h"

#include "game/core/attrib/Database.h"
#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/map/IconMarker.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kSpeedTrapWalkDepth = 32;
constexpr size_t kSpeedTrapWalkCollections = 4096;
// Ends the climb through parents even if the chain were to loop.
constexpr int kSpeedTrapParentDepth = 64;

// Shifting out single bytes fixes the order whatever the host's: 0x11223344 is stored as 44 33 22
// 11.
void SpeedTrapPutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t SpeedTrapGetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The collection itself or one of its ancestors is the "speedtrap" template.
bool IsSpeedTrapCollection(const Attrib::Collection* collection)
{
    const Attrib::Collection* at = collection;
    for (int depth = 0; at != nullptr && depth < kSpeedTrapParentDepth; ++depth, at = Attrib::Collection::GetParent(at))
        if (Attrib::Collection::GetKey(at) == GSpeedTraps::kTemplateKey)
            return true;
    return false;
}

void WalkSpeedTraps(Attrib::Class* gameplay, uint32_t key, int depth, std::vector<uint32_t>& found,
                    std::vector<uint32_t>& visited)
{
    // The root is at depth 0, so keys up to 32 levels below it are still visited. Once the
    // collection cap is reached, every pending call returns here and the walk ends with what it
    // has found.
    if (depth > kSpeedTrapWalkDepth || visited.size() >= kSpeedTrapWalkCollections)
        return;
    Attrib::Collection* collection = gameplay->GetCollection(key);
    if (collection == nullptr || std::find(visited.begin(), visited.end(), key) != visited.end())
        return;
    // Marked before the children are walked, so a descendant that lists this key again stops there
    // instead of recursing.
    visited.push_back(key);
    // A collection that is not a trap is left out of the result, but its children are still
    // searched.
    if (IsSpeedTrapCollection(collection))
        found.push_back(key);
    const Attrib::Instance view(collection, nullptr);
    const Attrib::Attribute children = view.Get(GameplayKeys::kChildren);
    const uint32_t count = children.IsValid() ? children.GetLength() : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (const void* p = children.GetElementPointer(i))
            WalkSpeedTraps(gameplay, *static_cast<const uint32_t*>(p), depth + 1, found, visited);
}

} // namespace

// ---- one record ----

void SpeedTrap::Read(uint32_t collectionKey)
{
    const Attrib::Gen::gameplay record(collectionKey);
    key = collectionKey;
    flags = 0;
    group = record.Read<uint16_t>(kGroupKey);
    value = record.GetU32(kValueKey);
    // Multiplied in double and rounded once to float; 100 km/h becomes about 27.778 m/s.
    threshold = float(double(record.GetFloat(kThresholdKey)) * kKmhToMetresPerSecond);
    measured = 0.0f;
}

bool SpeedTrap::Measure(float metresPerSecond)
{
    if (!IsEnabled() || !IsArmed())
        return false;
    // Clearing the armed bit makes a second call fail until the trap is armed again: flags 0x3
    // become 0x5. This comes before the icon refresh, which reads these bits.
    flags = uint16_t((flags & ~kArmed) | kPassed);
    measured = metresPerSecond;
    if (GManager* manager = GManager::Get())
        manager->RefreshSpeedTrapIcons();
    return true;
}

void SpeedTrap::Save(uint8_t* out) const
{
    out[0] = uint8_t(flags);
    out[1] = uint8_t(flags >> 8);
    out[2] = uint8_t(group);
    out[3] = uint8_t(group >> 8);
    SpeedTrapPutU32(out + 4, key);
    SpeedTrapPutU32(out + 8, value);
    uint32_t bits;
    // Copies the float's bit pattern, so Load gets back exactly the same value.
    std::memcpy(&bits, &threshold, 4);
    SpeedTrapPutU32(out + 12, bits);
    std::memcpy(&bits, &measured, 4);
    SpeedTrapPutU32(out + 16, bits);
}

SpeedTrap SpeedTrap::Load(const uint8_t* in)
{
    SpeedTrap t;
    t.flags = uint16_t(in[0] | (in[1] << 8));
    t.group = uint16_t(in[2] | (in[3] << 8));
    t.key = SpeedTrapGetU32(in + 4);
    t.value = SpeedTrapGetU32(in + 8);
    uint32_t bits = SpeedTrapGetU32(in + 12);
    std::memcpy(&t.threshold, &bits, 4);
    bits = SpeedTrapGetU32(in + 16);
    std::memcpy(&t.measured, &bits, 4);
    return t;
}

// ---- the records ----

void GSpeedTraps::Load()
{
    std::vector<uint32_t> found;
    Attrib::Database* database = Attrib::Database::Get();
    if (Attrib::Class* gameplay = database != nullptr ? database->GetClass(Attrib::Gen::gameplay::kClassKey) : nullptr) {
        std::vector<uint32_t> visited;
        WalkSpeedTraps(gameplay, kRootKey, 0, found, visited);
    }
    SetKeys(found);
}

void GSpeedTraps::SetKeys(const std::vector<uint32_t>& keys)
{
    // Replaces the whole array, so pointers got earlier from Find or At no longer hold.
    mTraps.assign(keys.size(), SpeedTrap{});
    for (size_t i = 0; i < keys.size(); ++i)
        mTraps[i].Read(keys[i]);
}

void GSpeedTraps::Reload()
{
    for (SpeedTrap& t : mTraps)
        t.Read(t.key);
}

SpeedTrap* GSpeedTraps::Find(const SpeedTrap* after, bool requireArmed, uint16_t group)
{
    size_t i = 0;
    if (after != nullptr) {
        if (after < mTraps.data() || after >= mTraps.data() + mTraps.size())
            return nullptr;
        // Passing each result back in continues the search: with three records, the one at index 1
        // resumes at 2, and the one at index 2 gives null.
        i = size_t(after - mTraps.data()) + 1;
    }
    for (; i < mTraps.size(); ++i) {
        SpeedTrap& t = mTraps[i];
        if (requireArmed && !t.IsArmed())
            continue;
        if (group != 0 && t.group != group)
            continue;
        return &t;
    }
    return nullptr;
}

SpeedTrap* GSpeedTraps::FindArmed(uint32_t key)
{
    for (SpeedTrap& t : mTraps)
        if (t.key == key && t.IsArmed())
            return &t;
    return nullptr;
}

bool GSpeedTraps::Save(uint8_t* out, size_t bytes) const
{
    // Three traps need 60 bytes; with no traps, even 0 bytes succeeds.
    if (bytes < mTraps.size() * SpeedTrap::kSavedBytes)
        return false;
    for (size_t i = 0; i < mTraps.size(); ++i)
        mTraps[i].Save(out + i * SpeedTrap::kSavedBytes);
    return true;
}

// The caller must supply `count` * 20 readable bytes.
void GSpeedTraps::Restore(const uint8_t* in, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const SpeedTrap saved = SpeedTrap::Load(in + size_t(i) * SpeedTrap::kSavedBytes);
        for (SpeedTrap& t : mTraps)
            if (t.key == saved.key) {
                // Takes over the entire record, so the saved threshold and value replace those
                // read from the collection. The icons are not refreshed here.
                t = saved;
                break;
            }
    }
}

// ---- the manager's operations ----

void GManager::LoadSpeedTraps() { mSpeedTraps.Load(); }

void GManager::ReloadSpeedTraps()
{
    if (mSpeedTraps.GetCount() != 0)
        mSpeedTraps.Reload();
}

SpeedTrap* GManager::FindSpeedTrap(const SpeedTrap* after, bool requireArmed, uint16_t group)
{
    return mSpeedTraps.Find(after, requireArmed, group);
}

void GManager::RefreshSpeedTrapIcons()
{
    for (uint32_t i = 0; i < mSpeedTraps.GetCount(); ++i) {
        const SpeedTrap* t = mSpeedTraps.At(i);
        // The trap's collection key is also the key its trigger is looked up by.
        GRuntimeInstance* instance = GRuntimeInstance::FindTrigger(t->key);
        if (instance == nullptr)
            continue;
        if (IconMarker* icon = static_cast<GTrigger*>(instance)->GetIcon())
            icon->SetFlags(IconMarker::kVisibleBits, t->IsArmed() && !t->IsPassed());
    }
}

bool GManager::RecordSpeedTrap(uint32_t key, float metresPerSecond)
{
    // FindArmed ignores the enabled bit and Measure checks it, so an armed but disabled trap
    // (flags 0x2) yields false.
    SpeedTrap* t = mSpeedTraps.FindArmed(key);
    return t != nullptr && t->Measure(metresPerSecond);
}

// Tests the armed bit alone, so true does not promise that RecordSpeedTrap will accept a speed.
bool GManager::HasArmedSpeedTrap(uint32_t key) { return mSpeedTraps.FindArmed(key) != nullptr; }
