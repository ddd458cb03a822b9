/*
 * Answers lookups in an effect's technique list and table, turning an index out of range into null
 * or 255 instead of a read past the end.
 */
#include "game/render/device/draw/cEffect.h"

#include <cstring>

cEffect::cEffect()
{
    std::memset(techniqueTable, kNoTechnique, sizeof techniqueTable);
}

uint8_t cEffect::TableEntry(int passKind, int column) const
{
    if (passKind < 0 || passKind >= kPassKinds || column < 0 || column > 2)
        return kNoTechnique;
    // Three entries per pass kind: kind 4, column 2 is entry 14; kind 20, column 2 is the last,
    // 62.
    return techniqueTable[3 * passKind + column];
}

void cEffect::SetTableEntry(int passKind, int column, uint8_t technique)
{
    if (passKind >= 0 && passKind < kPassKinds && column >= 0 && column <= 2)
        techniqueTable[3 * passKind + column] = technique;
}

const cEffectTechnique* cEffect::Technique(uint32_t index) const
{
    // Points into the vector, so growing the list can invalidate it.
    return index < techniques.size() ? &techniques[index] : nullptr;
}

const cEffectPass* cEffect::Pass(uint32_t technique, uint32_t pass) const
{
    const cEffectTechnique* t = Technique(technique);
    if (t == nullptr || pass >= t->passes.size())
        return nullptr;
    return t->passes[pass];
}

int cEffect::FindTechniqueIndex(const char* text) const
{
    if (text == nullptr)
        return -1;
    for (size_t i = 0; i < techniques.size(); ++i)
        if (techniques[i].name == text)
            return int(i);
    return -1;
}
