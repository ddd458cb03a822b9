/*
 * Each typed reader funnels through Element, which opens a short-lived attribute instance over the
 * record and hands back an address only if the element is large enough. The readers then turn
 * those bytes into a number, a text or a referenced collection, and fall back to the caller's
 * default, an empty text or null when there is no address. LayoutBytes and Length open their own
 * instance, because they need the record's fixed layout or an element count instead of an element.
 */
#include "game/audio/car/CarAudioAttributes.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/attrib/TypeDesc.h"

#include <cstddef>
#include <cstring>

namespace CarAudio {

namespace {

// The element's address when it holds at least `bytes`, else null.
const void* Element(const Attrib::Collection* record, uint32_t key, uint32_t element, uint32_t bytes)
{
    if (record == nullptr)
        return nullptr;
    Attrib::Instance instance(const_cast<Attrib::Collection*>(record), nullptr);
    // The address is used after this local instance is gone, so it has to refer to storage that
    // outlives the instance.
    return instance.Get(key).GetElementOfSize(element, bytes);
}

} // namespace

// Keys are computed from the text on each call, so the spelling must match the attribute's name
// exactly.
uint32_t SampleBanksKey() { return Attrib::StringToKey("SampleBanks"); }
uint32_t RecordsKey() { return Attrib::StringToKey("Records"); }
uint32_t EngineGainKey() { return Attrib::StringToKey("EngineGain"); }
uint32_t ExhaustGainKey() { return Attrib::StringToKey("ExhaustGain"); }
uint32_t DirectionWeightKey() { return Attrib::StringToKey("DirectionWeight"); }
uint32_t RevLimiterKey() { return Attrib::StringToKey("RevLimiter"); }

float Float(const Attrib::Collection* record, uint32_t key, uint32_t element, float fallback)
{
    const void* p = Element(record, key, element, 4);
    if (p == nullptr)
        return fallback;
    float v;
    // Only the size has been checked, not the attribute's type: an integer element read here would
    // come back as its raw bits taken as a float.
    std::memcpy(&v, p, 4);
    return v;
}

int32_t Int(const Attrib::Collection* record, uint32_t key, uint32_t element, int32_t fallback)
{
    const void* p = Element(record, key, element, 4);
    if (p == nullptr)
        return fallback;
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

const char* Text(const Attrib::Collection* record, uint32_t key, uint32_t element)
{
    const void* p = Element(record, key, element, sizeof(const char*));
    if (p == nullptr)
        return "";
    const char* text = nullptr;
    std::memcpy(&text, p, sizeof(text));
    // The pointer comes straight from the element and the characters are not copied, so it is
    // valid only as long as that text is.
    return text != nullptr ? text : "";
}

const char* NameKeyText(const Attrib::Collection* record, uint32_t key, uint32_t element)
{
    struct NameKey {
        uint32_t key;
        const char* text;
    };
    // The element is copied as a whole, so this struct must match the stored form: a 4-byte key, 4
    // bytes of padding, then an 8-byte pointer. A 32-bit build stops here.
    static_assert(sizeof(NameKey) == 16 && offsetof(NameKey, text) == 8);
    const void* p = Element(record, key, element, sizeof(NameKey));
    if (p == nullptr)
        return "";
    NameKey pair;
    std::memcpy(&pair, p, sizeof pair);
    return pair.text != nullptr ? pair.text : "";
}

const Attrib::Collection* Ref(const Attrib::Collection* record, uint32_t key, uint32_t element)
{
    const void* p = Element(record, key, element, sizeof(Attrib::RefSpec));
    return p != nullptr ? static_cast<const Attrib::RefSpec*>(p)->GetCollectionWithDefault() : nullptr;
}

const void* Bytes(const Attrib::Collection* record, uint32_t key, uint32_t element, uint32_t bytes)
{
    return Element(record, key, element, bytes);
}

int32_t NumberBeforeExtension(const char* name, int digits)
{
    const size_t n = name != nullptr ? std::strlen(name) : 0;
    if (n < 5)
        return 0;
    const size_t end = n - 4;
    const size_t begin = end >= size_t(digits) ? end - size_t(digits) : 0;
    int32_t value = 0;
    // Digits are read from a fixed start and reading ends at the first non-digit, so short numbers
    // need leading zeros. "A_007.abk" with 3 digits has n 9, end 5 and begin 2, reads "007" and
    // gives 7.
    for (size_t i = begin; i < end && name[i] >= '0' && name[i] <= '9'; ++i)
        value = value * 10 + (name[i] - '0');
    return value;
}

bool LayoutBytes(const Attrib::Collection* record, uint32_t offset, void* out, uint32_t bytes)
{
    if (record == nullptr || record->GetClass() == nullptr)
        return false;
    Attrib::Instance instance(const_cast<Attrib::Collection*>(record), nullptr);
    const void* layout = instance.GetLayout();
    // The sum is widened to 64 bits so that a large offset cannot wrap round and pass the size
    // test.
    if (layout == nullptr || uint64_t(offset) + bytes > record->GetClass()->GetLayoutSize())
        return false;
    std::memcpy(out, static_cast<const uint8_t*>(layout) + offset, bytes);
    return true;
}

uint32_t Length(const Attrib::Collection* record, uint32_t key)
{
    if (record == nullptr)
        return 0;
    Attrib::Instance instance(const_cast<Attrib::Collection*>(record), nullptr);
    return instance.Get(key).GetLength();
}

} // namespace CarAudio
