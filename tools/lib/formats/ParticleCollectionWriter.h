#pragma once
// Writer of the particle system's attribute collections: the emitter class ("emitterdata", one
// 512-byte layout per emitter collection) and the particle-effect class (0xABA86E60, a 240-byte
// layout: u32 emitter count, u32 range count (0 or the emitter count), 16 emitter collection keys,
// 16 intensity ranges (two floats), then the effect's word, cull value, radius, group, far and
// near distances and cone cosine). Layout words are 4-byte little-endian, in the order of the
// renderer's layout visitor; bytes are stored as words.
#include "formats/VaultWriter.h"

#include "game/render/device/particles/ParticleEffect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

// The layouts of one collection.
std::vector<uint8_t> EmitterLayoutBytes(const EmitterData& data);
std::vector<uint8_t> EffectLayoutBytes(const AcidEffectData& data);

// The two classes with their collections (keys from the records' `key` fields).
void AddParticleClasses(VaultWriter& w, const std::vector<EmitterData>& emitters,
                        const std::vector<AcidEffectData>& effects);
std::vector<std::pair<std::string, uint32_t>> ParticleCollectionTypes();
// A vault pack "db" with both classes.
std::vector<uint8_t> WriteParticleVaultPack(const std::vector<EmitterData>& emitters,
                                            const std::vector<AcidEffectData>& effects);

} // namespace nrtools
