#pragma once
// The type of the character instance behind an instance handle, as the script engine needs it
// (TypeOf, path and target tests). The display list owns the instances and registers the reader
// when it starts; until then the default answers kMoxInstNone and logs once that no display list
// is present. Tests install a recording reader and put the default back with null.
#include <cstdint>

class MoxValue;

// Character-instance type numbers.
enum : int32_t {
    kMoxInstNone = 0,
    kMoxInstShape = 1,
    kMoxInstDynamicText = 2,
    kMoxInstButton = 4,
    kMoxInstSprite = 5,
    kMoxInstMorph = 8,
    kMoxInstAnimation = 9, // the root clip of a loaded movie
    kMoxInstStaticText = 10,
    kMoxInstLevel = 15,
    kMoxInstCustomControl = 16, // a sprite as well
};

using MoxInstanceTypeReader = int32_t (*)(const MoxValue* handle);

// Installs the reader; null puts the default back.
void MoxSetInstanceTypeReader(MoxInstanceTypeReader reader);
// The type of the instance behind a handle (the empty handle stands for a level).
int32_t MoxGetInstanceType(const MoxValue* handle);

inline bool MoxIsSpriteInstBaseType(int32_t type) { return type == kMoxInstSprite || type == kMoxInstAnimation; }
