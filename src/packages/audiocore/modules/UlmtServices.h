#pragma once
// The module runtime's services: the functions module code calls, each on one block inside its
// instance, and the random generator and sine table behind them. Block layouts are a contract
// with the module tools. A block whose fields (or the counts it holds) reach past its instance,
// or a table past the module's resident part, makes its service do nothing and answer 0.
#include <cstdint>

namespace Ulmt {

struct ModuleInstance;

constexpr uint32_t kSoundSlotService = 27;

// Runs service `number` (0 to 39) on the block at `offset` in the instance and returns its
// 32-bit result. Service 4 may free the instance.
uint32_t CallService(ModuleInstance* instance, uint32_t number, uint32_t offset);

// The random generator: six words, zero until seeded; word i becomes seed + constant i.
void SeedRandom(uint32_t seed);
uint32_t Random();
// The same generator over a state of six words owned by the caller (x0, the most significant,
// first): seeding and one step, whose result is x0. Other libraries keep their own states.
constexpr uint32_t kRandomSeedConstants[6] = {0xF22D0E56, 0x883126E9, 0xC624DD2F,
                                              0x0702C49C, 0x9E353F7D, 0x6FDF3B64};
void SeedRandomState(uint32_t* words, uint32_t seed);
uint32_t RandomStep(uint32_t* words);
// Sine of a 10-bit phase in 1/65536 units.
int32_t SineLookup(uint32_t phase);
// Rounded to nearest, ties to even; NaN gives 0 and values out of range the nearest limit.
int32_t RoundToInt(float value);

} // namespace Ulmt
