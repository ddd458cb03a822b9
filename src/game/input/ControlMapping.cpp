/*
 * Builds the list of nodes that tie a device's controls to game actions, and turns control values
 * into emitted actions. Building reads the entries of each action from a source, resolves the
 * control names to indices of the device and appends one node per usable entry. Each frame
 * ComputeValues must run first to fill the current values, then EmitChanges compares them with the
 * previous ones and calls back for those worth reporting. Nodes of one action stay next to each
 * other in the list, which the analogue comparison relies on.
 */
#include "game/input/ControlMapping.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/Vault.h"
#include "game/input/InputDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Serves as the smallest usable analogue range and as the smallest change that counts as one.
constexpr float kEpsilon = 0.000001f;
constexpr float kOnThreshold = 0.5f;

// The node's value from control value v by its type; *on tells whether a switch type is on.
float RuleValue(const ControlMapNode& node, float v, bool* on)
{
    switch (node.type) {
    case MAP_ANALOG: {
        *on = true;
        const float range = (1.0f - node.high) - node.low;
        // Written as a negation so that a range that is not a number also ends here, as do dead
        // zones that leave no room between them.
        if (!(range > kEpsilon))
            return 0.0f;
        // With both dead zones 0.2 the range is 0.6: a control at 0.5 gives 0.5, one at 0.1 is
        // clamped to 0.0 and one at 0.9 to 1.0.
        return std::clamp((v - node.low) / range, 0.0f, 1.0f);
    }
    case MAP_PRESS:
    case MAP_RELEASE:
        *on = v >= kOnThreshold;
        return *on ? 1.0f : 0.0f;
    case MAP_PRESS_AT:
    case MAP_RELEASE_AT:
        *on = v >= node.low;
        return *on ? 1.0f : 0.0f;
    default:
        // Larger type numbers never produce a value.
        *on = false;
        return 0.0f;
    }
}

void FromConfiguration(ActionID, const char* actionName, void* user, std::vector<MapEntry>* out)
{
    ReadConfigurationEntries(static_cast<const Attrib::Collection*>(user), Attrib::StringToKey(actionName), out);
}

} // namespace

// Appends to `out` without clearing it, so the caller empties the vector between actions.
void ReadConfigurationEntries(const Attrib::Collection* configuration, uint32_t actionKey, std::vector<MapEntry>* out)
{
    if (configuration == nullptr)
        return;
    Attrib::Instance instance(const_cast<Attrib::Collection*>(configuration), nullptr);
    const Attrib::Attribute attribute = instance.Get(actionKey);
    // The size test keeps the 20-byte copy below from reading past the end of an element.
    if (!attribute.IsValid() || attribute.GetTypeDesc().GetSize() < sizeof(ControllerMapEntry))
        return; // absent, or not made of map entries: an empty array
    const Attrib::Collection* holder = attribute.GetCollection();
    const Attrib::Vault* vault = holder != nullptr ? holder->GetVault() : nullptr;
    const uint32_t count = attribute.GetLength();
    for (uint32_t i = 0; i < count; ++i) {
        const void* element = attribute.GetElementPointer(i);
        if (element == nullptr)
            break;
        ControllerMapEntry raw;
        std::memcpy(&raw, element, sizeof raw);
        MapEntry entry;
        entry.controlKey = raw.controlKey;
        entry.type = raw.type;
        entry.low = raw.low;
        entry.high = raw.high;
        Attrib::Vault::Resolved name;
        // The lookup needs the address of the slot inside the original data, so it works on
        // `element` and not on the copy in `raw`. The vault is that of the collection which the
        // attribute reports as its holder.
        if (vault != nullptr && vault->Lookup(static_cast<const uint8_t*>(element) + offsetof(ControllerMapEntry, controlName), name) &&
            name.pointer != nullptr && name.end != nullptr && name.pointer < name.end) {
            // The search for the terminator is bounded by the end of the block, so text without
            // one is never copied. The entry is still added with an empty name, and Build skips
            // it.
            const void* terminator = std::memchr(name.pointer, 0, size_t(name.end - name.pointer));
            if (terminator != nullptr)
                entry.controlName.assign(reinterpret_cast<const char*>(name.pointer));
        }
        out->push_back(std::move(entry));
    }
}

// The list is a ring through mHead. An empty list is the head pointing at itself, so appending and
// walking need no null checks.
ControlMapping::ControlMapping()
{
    mHead.next = &mHead;
    mHead.prev = &mHead;
}

ControlMapping::~ControlMapping()
{
    ControlMapNode* node = mHead.next;
    while (node != &mHead) {
        ControlMapNode* next = node->next;
        delete node;
        node = next;
    }
}

// Stores a copy and sets its links itself, so those in `value` do not matter. Inserting just
// before the head means adding at the end, which preserves the order of the calls.
void ControlMapping::Append(const ControlMapNode& value)
{
    auto* node = new ControlMapNode(value);
    node->prev = mHead.prev;
    node->next = &mHead;
    mHead.prev->next = node;
    mHead.prev = node;
    ++mCount;
}

ControlMapping* ControlMapping::Build(const InputDevice& device, const Attrib::Collection* configuration)
{
    return Build(device, &FromConfiguration, const_cast<Attrib::Collection*>(configuration));
}

// The caller owns the result and deletes it. It is never null, but it may hold no nodes when
// nothing matches the device.
ControlMapping* ControlMapping::Build(const InputDevice& device, MapEntrySource source, void* user)
{
    auto* mapping = new ControlMapping();
    std::vector<MapEntry> entries;
    // Going through the actions in ascending order is what places all nodes of one action side by
    // side.
    for (ActionID action = 0; action < kActionCount; ++action) {
        const char* name = GetActionName(action);
        if (name == nullptr || source == nullptr)
            continue;
        entries.clear();
        source(action, name, user, &entries);
        for (const MapEntry& e : entries) {
            if (e.controlName.empty())
                continue;
            int32_t control1 = -1;
            int32_t control2 = -1;
            // For a name "A+B", A becomes the modifier and B the second control, each looked up by
            // the hash of its part. Only a name without "+" uses the key stored in the entry.
            const std::size_t plus = e.controlName.find('+');
            if (plus != std::string::npos) {
                control1 = device.FindControl(Attrib::StringToKey(e.controlName.substr(0, plus).c_str()));
                control2 = device.FindControl(Attrib::StringToKey(e.controlName.substr(plus + 1).c_str()));
            } else {
                control1 = device.FindControl(e.controlKey);
            }
            if (control1 < 0)
                continue; // the element names no control of this device
            ControlMapNode node;
            node.type = e.type;
            node.low = e.low;
            node.high = e.high;
            node.action = action;
            node.control1 = control1;
            node.control2 = control2;
            mapping->Append(node);
        }
    }
    return mapping;
}

void ControlMapping::Reset()
{
    for (ControlMapNode* n = mHead.next; n != &mHead; n = n->next)
        n->previous = n->current = -1.0f;
}

// Works in two passes, chords before single controls, because the second pass must know which
// controls a held chord has taken. The marks last for this call only.
void ControlMapping::ComputeValues(const InputDevice& device)
{
    const int controls = device.GetControlCount();
    const float* values = device.CurrentValues();
    // Controls a held chord took this frame (a device has at most a few hundred controls).
    constexpr int kInlineControls = 256;
    bool inlineConsumed[kInlineControls] = {};
    std::vector<bool> manyConsumed;
    if (controls > kInlineControls)
        manyConsumed.assign(std::size_t(controls), false);
    auto consume = [&](int32_t c) {
        if (controls > kInlineControls)
            manyConsumed[std::size_t(c)] = true;
        else
            inlineConsumed[c] = true;
    };
    auto isConsumed = [&](int32_t c) {
        return controls > kInlineControls ? bool(manyConsumed[std::size_t(c)]) : inlineConsumed[c];
    };
    auto valid = [&](int32_t c) { return c >= 0 && c < controls; };
    // Chords first: a held modifier hands its second control to the chord.
    for (ControlMapNode* n = mHead.next; n != &mHead; n = n->next) {
        if (n->control2 == -1)
            continue;
        if (!valid(n->control1)) {
            n->previous = n->current = -1.0f;
            continue;
        }
        // With the modifier at 1.0 and a MAP_PRESS chord's second control at 0.8, the chord reads
        // 1.0 and both controls are taken. With the second at 0.2, only that one is taken and the
        // modifier still works on its own.
        if (values[n->control1] > kOnThreshold) {
            bool on = false;
            n->current = valid(n->control2) ? RuleValue(*n, values[n->control2], &on) : 0.0f;
            if (valid(n->control2))
                consume(n->control2);
            if (on)
                consume(n->control1);
        } else {
            // Letting go of the modifier turns the chord off, even while the second control is
            // held.
            n->current = 0.0f;
        }
    }
    for (ControlMapNode* n = mHead.next; n != &mHead; n = n->next) {
        if (n->control2 != -1)
            continue;
        if (!valid(n->control1)) {
            // A negative value makes EmitChanges pass over the node, so a control index outside
            // the device emits nothing.
            n->previous = n->current = -1.0f;
            continue;
        }
        // As the value does not change, a single control emits neither press nor release while a
        // chord holds it.
        if (isConsumed(n->control1))
            continue; // held by a chord: keeps its value
        bool on = false;
        n->current = RuleValue(*n, values[n->control1], &on);
    }
}

// The callback may reset the node values, as a flush does, but it must not destroy the mapping,
// since the walk goes on from the same node.
void ControlMapping::EmitChanges(Emit emit, void* user)
{
    for (ControlMapNode* n = mHead.next; n != &mHead; n = n->next) {
        if (n->current < 0.0f)
            continue;
        // The previous value is left alone here, so a slow drift adds up over several frames until
        // it is large enough to count.
        if (std::fabs(n->current - n->previous) <= kEpsilon)
            continue;
        bool send = false;
        switch (n->type) {
        case MAP_ANALOG: {
            send = true;
            // The strongest analogue input of the action wins: look over the action's group.
            ControlMapNode* first = n;
            // Walks back to the first node of the same action. Of two analogue nodes at 0.4 and
            // 0.9 only the one at 0.9 may emit; equal values do not hold each other back.
            while (first->prev != &mHead && first->prev->action == n->action)
                first = first->prev;
            for (ControlMapNode* o = first; o != &mHead && o->action == n->action; o = o->next)
                if (o != n && o->type == MAP_ANALOG && o->current > n->current)
                    send = false;
            break;
        }
        case MAP_PRESS:
        case MAP_PRESS_AT:
            // From 0.0 to 1.0 emits once. From -1.0 to 1.0 emits nothing, so a button already down
            // at the first reading is not taken for a press.
            send = n->current >= kOnThreshold && n->previous >= 0.0f && n->previous < kOnThreshold;
            break;
        case MAP_RELEASE:
        case MAP_RELEASE_AT:
            // A previous value of -1.0 fails the second test, so the first reading is never a
            // release. The value emitted is 0.0.
            send = n->current < kOnThreshold && n->previous >= kOnThreshold;
            break;
        default:
            break;
        }
        if (send && n->action != NULL_ACTION && emit != nullptr)
            emit(n->action, n->current, user);
        // Moves on even when nothing was sent, so each change is judged only once.
        n->previous = n->current;
    }
}
