#pragma once
// A control mapping: which of a device's named controls drive which game action, and how a
// control value becomes queued actions. Built from a controller configuration, whose attribute
// for each action (keyed by the action's name) is an array of map entries naming a control, or
// two controls joined by "+" (a chord: the first one is the modifier).
#include "game/input/ActionID.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class InputDevice;
namespace Attrib {
class Collection;
}

enum MapType : int32_t {
    MAP_ANALOG = 0,     // rescaled between the dead zones, emitted on every change
    MAP_PRESS = 1,      // on at 0.5, emitted when it turns on
    MAP_RELEASE = 2,    // on at 0.5, emitted when it turns off
    MAP_PRESS_AT = 3,   // on at `low`, emitted when it turns on
    MAP_RELEASE_AT = 4, // on at `low`, emitted when it turns off
};

// One element of a configuration attribute as the data holds it: the control name is a 32-bit
// pointer slot of the attribute file.
struct ControllerMapEntry {
    uint32_t controlKey;  // attribute key of the control name (used when the name holds no "+")
    uint32_t controlName; // pointer slot of the name text
    int32_t type;
    float low;  // lower dead zone (analogue), threshold (types 3 and 4)
    float high; // upper dead zone (analogue)
};
static_assert(sizeof(ControllerMapEntry) == 20);
static_assert(offsetof(ControllerMapEntry, controlName) == 4);
static_assert(offsetof(ControllerMapEntry, type) == 8);
static_assert(offsetof(ControllerMapEntry, low) == 12);
static_assert(offsetof(ControllerMapEntry, high) == 16);

// A map entry with its name read (empty when the name could not be read).
struct MapEntry {
    uint32_t controlKey = 0;
    std::string controlName;
    int32_t type = MAP_ANALOG;
    float low = 0.0f;
    float high = 0.0f;
};

// Where a mapping's entries come from: the entries of one action.
using MapEntrySource = void (*)(ActionID action, const char* actionName, void* user, std::vector<MapEntry>* out);

// The entries of a configuration collection (its attribute keyed by the action name, an array of
// ControllerMapEntry). Names are read through the attribute file's pointer slots; a name that does
// not end inside its block is read as empty.
void ReadConfigurationEntries(const Attrib::Collection* configuration, uint32_t actionKey, std::vector<MapEntry>* out);

struct ControlMapNode {
    ControlMapNode* next = nullptr;
    ControlMapNode* prev = nullptr;
    int32_t type = MAP_ANALOG;
    float low = 0.0f;
    float high = 0.0f;
    ActionID action = NULL_ACTION;
    int32_t control1 = -1; // the modifier of a chord
    int32_t control2 = -1; // the chord's second control; -1 for a single control
    float previous = -1.0f; // -1.0: not yet read
    float current = -1.0f;
};

class ControlMapping {
public:
    // The mapping of `device` from a configuration collection.
    static ControlMapping* Build(const InputDevice& device, const Attrib::Collection* configuration);
    // The same from any source of entries.
    static ControlMapping* Build(const InputDevice& device, MapEntrySource source, void* user);
    ~ControlMapping();
    ControlMapping(const ControlMapping&) = delete;
    ControlMapping& operator=(const ControlMapping&) = delete;

    int Count() const { return mCount; }
    // Nodes in list order (by action, then in configuration order).
    const ControlMapNode* First() const { return mHead.next != &mHead ? mHead.next : nullptr; }
    const ControlMapNode* Next(const ControlMapNode* node) const
    {
        return node->next != &mHead ? node->next : nullptr;
    }

    // Every node's previous and current value back to -1.0 (not yet read).
    void Reset();
    // This frame's node values from the device's controls.
    void ComputeValues(const InputDevice& device);
    // Emits the actions of the changed nodes through `emit` (action, value) and moves each
    // node's current value into its previous one.
    using Emit = void (*)(ActionID action, float value, void* user);
    void EmitChanges(Emit emit, void* user);

private:
    ControlMapping();
    void Append(const ControlMapNode& node);

    ControlMapNode mHead; // list head (never a mapping node)
    int mCount = 0;
};
