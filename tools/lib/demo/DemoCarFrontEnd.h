#pragma once
// The demo's racing cars as the front end sees them: in the front end's vault ("GLOBAL\FE_ATTRIB.BIN"),
// the class "frontend" holds a collection per racing car, keyed like the car's vehicle collection
// (a car record whose front-end key says "the vehicle's own" finds it by its vehicle key). Its
// 8-byte layout carries the car's price, a 32-bit integer at +4, which the car lists, the garage's
// paint (a share of it), the refund of a sold car and the impound fine read. And the texts the
// garage's purchase questions label their buttons with.
#include "formats/VaultWriter.h"
#include "formats/frontend/FrontEndContentWriter.h"

#include <cstdint>

namespace nrtools {

struct DemoCarType;

inline constexpr const char* kDemoCarFrontEndClass = "frontend";
struct DemoCarFrontEndLayout {
    static constexpr uint16_t kPrice = 4;
    static constexpr uint16_t kSize = 8;
};
// One collection per racing car (DemoRacingCars).
inline constexpr uint32_t kDemoCarFrontEndCollections = 8;

// A racing car's price by its performance class: tuners 30000, muscle cars 40000, exotics 60000
// (the player's car is an exotic); 0 for a car without a class.
int32_t DemoCarFrontEndPrice(const DemoCarType& car);

// The class and the racing cars' collections, into the front end's vault.
void AddDemoCarFrontEndRecords(VaultWriter& w);

// The purchase questions' buttons: buy (key 0xBDF65118) "Buy" and cancel (key 0x1A294DAD)
// "Cancel". The keys are the game's own (no name is known for them), so they go in by key.
inline constexpr uint32_t kDemoBuyTextKey = 0xBDF65118u;
inline constexpr uint32_t kDemoCancelTextKey = 0x1A294DADu;
void AddDemoPurchaseButtonTexts(LanguagePack& pack);

} // namespace nrtools
