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
// Sine of a 10-bit phase in 1/65536 units.
int32_t SineLookup(uint32_t phase);
// Rounded to nearest, ties to even; NaN gives 0 and values out of range the nearest limit.
int32_t RoundToInt(float value);

} // namespace Ulmt
