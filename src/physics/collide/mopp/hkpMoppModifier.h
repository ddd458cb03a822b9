#pragma once
// The callbacks through which the modify machine asks which terminals go and reports the code
// offsets of the largest subtrees all of whose reached terminals go.
#include <cstdint>

class hkpMoppModifier {
public:
    virtual ~hkpMoppModifier() = default;
    // properties points at the property values of the terminal's level (slot 0; the machines
    // keep no other slot).
    virtual bool wantsTerminalRemoved(uint32_t key, const uint32_t* properties) = 0;
    // offset: of a command, counted from the first byte of the code's data.
    virtual void addRemovableSubtree(int offset) = 0;
};
