#pragma once
// What the script engine asks of the display list about instance handles: the type of the
// instance behind a handle (TypeOf, path and target tests), the handle of a level, and a
// handle's parent. The display list owns the instances and installs its answers when it starts;
// until then the defaults answer "no instance type", no level and no parent, and log once that no
// display list is present. Tests install recording answers and put the defaults back with null.
#include <cstdint>

class MoxValue;
class MoxColourTransform;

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

struct MoxDisplayListQueries {
    int32_t (*instanceType)(const MoxValue* handle);
    MoxValue* (*level)(int32_t number);          // the level's handle, null when there is none
    MoxValue* (*parent)(const MoxValue* handle); // null at the top
    const char* (*name)(const MoxValue* handle);  // the instance name, "" when unnamed
    void (*setName)(MoxValue* handle, const char* name);
    int32_t (*depth)(const MoxValue* handle);
    // True while the handle's instance cannot run script: a placeholder still waiting for its
    // movie, or a level whose movie is not loaded yet.
    bool (*awaitingMovie)(const MoxValue* handle);
    // The write form of the instance's colour transform (null without an instance), and the
    // handle's script-controlled mark that a script write of it sets.
    MoxColourTransform* (*colourTransform)(MoxValue* handle);
    void (*setScriptControlled)(MoxValue* handle);
};

// Installs the answers (copied); null, or a null member, puts the default back.
void MoxSetDisplayListQueries(const MoxDisplayListQueries* queries);

// The type of the instance behind a handle (the empty handle stands for a level); kMoxInstNone
// for anything that is not an instance handle.
int32_t MoxGetInstanceType(const MoxValue* handle);
// The handle of level `number` (0..24), or null.
MoxValue* MoxGetLevel(int32_t number);
// The parent handle of an instance handle, or null.
MoxValue* MoxGetInstanceParent(const MoxValue* handle);

// The instance name of a handle ("" when unnamed or not a handle), its renaming, its depth.
const char* MoxGetInstanceName(const MoxValue* handle);
void MoxSetInstanceName(MoxValue* handle, const char* name);
int32_t MoxGetInstanceDepth(const MoxValue* handle);
// True for a handle whose instance is waiting for its movie (functions defined for it do not run).
bool MoxIsInstanceAwaitingMovie(const MoxValue* handle);
// The instance's colour transform for writing, or null; and the script-controlled mark.
MoxColourTransform* MoxGetInstanceColourTransform(MoxValue* handle);
void MoxSetInstanceScriptControlled(MoxValue* handle);

inline bool MoxIsSpriteInstBaseType(int32_t type) { return type == kMoxInstSprite || type == kMoxInstAnimation; }
