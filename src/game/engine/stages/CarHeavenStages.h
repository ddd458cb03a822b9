#pragma once
// The showroom ("car heaven") lists: bringing the 3D scene behind the garage, car lot and
// customisation screens in while the front end runs, and taking it out again. At most one load
// list and one unload list exist at a time.
#include "game/engine/events/PellianMessage.h"
#include "game/engine/stages/ListStage.h"

#include <cstdint>

namespace GameFlow {

constexpr uint32_t kCarHeavenScreen = 0x170E6EBF;

class LoadCarHeavenStage final : public ListStage {
public:
    // Constructs the load list unless one exists; returns it, or null when one existed (or no
    // memory was left for it).
    static LoadCarHeavenStage* Start(int32_t customization);
    static LoadCarHeavenStage* Get() { return sInstance; }
    ~LoadCarHeavenStage() override;

private:
    explicit LoadCarHeavenStage(int32_t customization);
    static inline LoadCarHeavenStage* sInstance = nullptr;
};

class UnLoadCarHeavenStage final : public ListStage {
public:
    // Sets front-end state flag 10, then constructs the unload list unless one exists; returns it
    // or null.
    static UnLoadCarHeavenStage* Start(bool fromFrontEnd);
    static UnLoadCarHeavenStage* Get() { return sInstance; }
    ~UnLoadCarHeavenStage() override;

private:
    explicit UnLoadCarHeavenStage(bool fromFrontEnd);
    static inline UnLoadCarHeavenStage* sInstance = nullptr;
};

// Told to the online game room when the showroom is gone.
struct MCarHeavenUnloaded {
    Pellian::Message header;
};
static_assert(sizeof(MCarHeavenUnloaded) == 16);
constexpr uint32_t kMCarHeavenUnloadedType = 0x62F5829D;
constexpr uint32_t kCarHeavenUnloadedPort = 0x20D60DBF;

} // namespace GameFlow
