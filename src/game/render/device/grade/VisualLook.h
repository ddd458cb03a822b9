#pragma once
// Visual looks: the 29 attributes of a visual-look collection (fog, sky, sun, ambient and colour
// treatment values), the getters the renderer reads them through, the setters that write a look
// created at run time, the blend of two looks into the current one and the choice of the base look
// by mode.
#include "game/core/attrib/Instance.h"

#include <cstdint>

namespace VisualLook {

enum class Rule : uint8_t {
    Lerp,       // per float
    PairColour, // colour x intensity of its pair, lerped
    PairOne,    // the pair's intensity, written as 1.0
    Copy,       // taken from the first look
};

struct AttributeInfo {
    uint32_t key;
    uint8_t bytes;        // 4, 12 or 16
    Rule rule;
    uint32_t intensityKey; // PairColour: its intensity attribute
};
constexpr int kAttributeCount = 29;
// The attributes in their declared order (the getters' order).
const AttributeInfo* Attributes();
// The order Blend writes them in.
const uint32_t* BlendWriteOrder();
const AttributeInfo* FindAttribute(uint32_t key);

// The getter: the attribute's element 0 in the instance, or the shared default block of its size
// when the look lacks it (never null for a key of the table; null for another key).
const void* Get(const Attrib::Instance& look, uint32_t key);
inline float GetFloat(const Attrib::Instance& look, uint32_t key)
{
    const void* p = Get(look, key);
    return p ? *static_cast<const float*>(p) : 0.0f;
}

// Writes the attribute when the target has it and the target's collection was created at run time;
// whether it wrote. `value` holds the attribute's bytes.
bool Set(Attrib::Instance& target, uint32_t key, const void* value);

// Blends `from` and `to` into `target` at t (clamped to 0..1); nothing unless all three are bound
// and the target's collection was created at run time.
void Blend(Attrib::Instance& target, const Attrib::Instance& from, const Attrib::Instance& to, float t);

// Binds the target to the base look of the mode (0, 1, 2; the override replaces it when not -1)
// and copies two values of the source into it.
// The attribute class the base looks are found in (the key of "visuallook").
uint32_t LookClassKey();
void SelectBase(Attrib::Instance& target, const Attrib::Instance& source, int mode);
int& ModeOverride();

} // namespace VisualLook
