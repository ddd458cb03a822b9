#pragma once
// What the draw path reads of an effect: its techniques (name, sort index, passes), the technique
// table that picks a technique per pass kind, and its usage (the vertex layout with its
// transparency flag and declarations). The effect library fills it; tests build their own.
#include "game/render/device/states/cEffectManager.h"

#include <cstdint>
#include <string>
#include <vector>

struct cEffectPass;

struct cEffectTechnique {
    std::string name;
    // Orders draws of one material by technique (the sort item's fourth word).
    uint32_t sortIndex = 0;
    std::vector<cEffectPass*> passes;
};

class cEffect {
public:
    static constexpr int kPassKinds = 21;
    static constexpr int kTableSize = 3 * kPassKinds;
    static constexpr uint8_t kNoTechnique = 255;

    cEffect();

    // The technique table entry for (pass kind, column 0..2); 255 outside the table.
    uint8_t TableEntry(int passKind, int column) const;
    void SetTableEntry(int passKind, int column, uint8_t technique);
    // The technique at `index`, null outside the list.
    const cEffectTechnique* Technique(uint32_t index) const;
    // The pass `pass` of technique `technique`; null when either does not exist.
    const cEffectPass* Pass(uint32_t technique, uint32_t pass) const;
    // The index of the first technique named exactly `name`; -1 when none.
    int FindTechniqueIndex(const char* name) const;
    // The usage is marked transparent (false without a usage).
    bool Transparent() const { return usage != nullptr && usage->transparent; }

    std::string name;
    // The material class name of the effect record (selects the material class).
    std::string className;
    uint8_t techniqueTable[kTableSize];
    std::vector<cEffectTechnique> techniques;
    const cEffectManager::EffectUsage* usage = nullptr;
};
