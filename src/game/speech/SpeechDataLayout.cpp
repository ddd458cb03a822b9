/*
 * Turns the attribute database's speech collections into SpeechDataRecord entries.
 * LoadSpeechDataTable walks the class, and for each collection DecodeSpeechDataLayout fills the
 * fixed fields from raw bytes before the keyed attributes are read through an instance. The
 * finished record goes to the table, which may still refuse it. A collection that cannot be
 * decoded is skipped without ending the walk.
 */
#include "game/speech/SpeechDataLayout.h"

#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"

#include <algorithm>
#include <cstring>

namespace Speech {

namespace {

// Copies instead of casting the pointer, because the packed layout puts floats at offsets such as
// 37, 41 and 45, which are not multiples of four. The caller must have checked that the offset
// plus the size of T fits.
template <class T>
T At(const uint8_t* layout, uint32_t offset)
{
    T v;
    std::memcpy(&v, layout + offset, sizeof v);
    return v;
}

template <class T>
void ReadScalar(const Attrib::Instance& instance, uint32_t key, T* out)
{
    instance.Get(key).ReadElement(0, out);
}

void ReadKeys(const Attrib::Instance& instance, uint32_t key, std::vector<uint32_t>* out)
{
    out->clear();
    const Attrib::Attribute a = instance.Get(key);
    // Elements narrower than four bytes would make the copy below read past them, so such an
    // attribute yields an empty list.
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < 4)
        return;
    // Longer lists are cut to their first 16 keys.
    const uint32_t n = std::min(a.GetLength(), kSpeechDataMaxKeyList);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t k = 0;
        if (const void* p = a.GetElementPointer(i)) {
            std::memcpy(&k, p, 4);
            out->push_back(k);
        }
    }
}

} // namespace

bool DecodeSpeechDataLayout(const uint8_t* layout, size_t size, SpeechDataRecord* out)
{
    namespace O = SpeechDataOffset;
    if (layout == nullptr || out == nullptr || size < kSpeechDataLayoutSize)
        return false;
    // The count is the second u16 of the array header, at offset 8 + 2 = 10.
    const uint16_t count = At<uint16_t>(layout, O::kDistanceHeader + 2);
    if (count > 2)
        return false;
    // Works on a copy of the caller's record, which carries over the fields not stored in the
    // layout, such as the key and maximum speed.
    SpeechDataRecord r = *out;
    r.distanceRangeCount = count;
    // Unused bounds become 0: with a count of 1 the upper bound is read and the lower bound is 0.
    r.distanceRange[0] = count > 0 ? At<float>(layout, O::kDistanceValues) : 0.0f;
    r.distanceRange[1] = count > 1 ? At<float>(layout, O::kDistanceValues + 4) : 0.0f;
    r.speechId = At<int32_t>(layout, O::kSpeechId);
    r.minSpeed = At<float>(layout, O::kMinSpeed);
    r.minRepeatSeconds = At<float>(layout, O::kMinRepeat);
    r.interruptible = At<uint8_t>(layout, O::kInterruptible);
    r.startDelaySeconds = At<float>(layout, O::kStartDelay);
    r.lifetimeSeconds = At<float>(layout, O::kLifetime);
    r.sentenceLifetimeSeconds = At<float>(layout, O::kSentenceLifetime);
    r.always = At<uint8_t>(layout, O::kAlways);
    r.prerequisiteWindowSeconds = At<float>(layout, O::kPrerequisiteWindow);
    r.priority = At<uint8_t>(layout, O::kPriority);
    *out = r;
    return true;
}

int LoadSpeechDataTable(SpeechDataTable& table)
{
    namespace K = SpeechDataKey;
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Class* cls = db != nullptr ? db->GetClass(kSpeechDataClass) : nullptr;
    if (cls == nullptr)
        return 0;
    int added = 0;
    const uint32_t limit = cls->GetNumCollections();
    uint32_t key = cls->GetFirstCollection();
    // Key 0 ends the walk. The collection count limits it as well, so a chain of keys that loops
    // back cannot run forever.
    for (uint32_t walked = 0; key != 0 && walked < limit; ++walked, key = cls->GetNextCollection(key)) {
        Attrib::Collection* c = cls->GetCollection(key);
        if (c == nullptr || c->GetLayout() == nullptr)
            continue;
        // A fresh record for each collection, so no value carries over from the previous one.
        SpeechDataRecord r;
        r.key = key;
        // The size passed is the class's, so a class layout under 60 bytes makes every collection
        // fail here and the result is 0.
        if (!DecodeSpeechDataLayout(static_cast<const uint8_t*>(c->GetLayout()), cls->GetLayoutSize(), &r))
            continue;
        const Attrib::Instance instance(c, nullptr);
        ReadScalar(instance, K::kMaxSpeed, &r.maxSpeed);
        ReadScalar(instance, K::kMaxCount, &r.maxCount);
        ReadScalar(instance, K::kMinSilence, &r.minSilenceSeconds);
        ReadKeys(instance, K::kPrerequisites, &r.prerequisites);
        ReadKeys(instance, K::kCancels, &r.cancels);
        ReadScalar(instance, K::kRequiresPursuingCar, &r.requiresPursuingCar);
        ReadScalar(instance, K::kRequiresSpeakingActor, &r.requiresSpeakingActor);
        ReadScalar(instance, K::kMaxHeat, &r.maxHeat);
        ReadScalar(instance, K::kMinHeat, &r.minHeat);
        ReadScalar(instance, K::kInterrupt, &r.interrupt);
        ReadScalar(instance, K::kRadioEffectLevel, &r.radioEffectLevel);
        ReadScalar(instance, K::kRadioEffectOn, &r.radioEffectOn);
        ReadScalar(instance, K::kChirps, &r.chirps);
        // Counts accepted records only; an id outside 0..406 or a repeated key adds nothing.
        added += table.Add(r) ? 1 : 0;
    }
    return added;
}

} // namespace Speech
