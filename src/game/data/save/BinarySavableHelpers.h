#pragma once
// The game's three savables, in their block order:
// - DatabaseBinarySavableHelper ("SQLDB"): the game database's exported image (16 bytes longer
//   than its memory file); a load hands the payload to SQLDatabase::ImportImage;
// - VehicleBinarySavableHelper ("FEPlayerCarDB"): the 316,776-byte player car database; a load
//   takes only a chunk of exactly that size and of its own chunk tag;
// - GameplayStateSavableHelper ("GameplayState"): the gameplay manager's 32,768-byte state block
//   (GManager::SaveState through the gameplay seam), empty while no manager exists; an empty
//   block is skipped on load, a refused one fails the load of this block.
#include "game/data/save/MemcardSavable.h"

#include <cstdint>

namespace Qv::Memcard {

class DatabaseBinarySavableHelper final : public IMemcardSavable {
public:
    static constexpr const char* kName = "SQLDB";
    static constexpr uint32_t kChunkTag = 0x3DD1CAB7u; // "DatabaseBinarySavableHelper"
    bool Save(int argument) override;
    bool Load(int argument) override;
    void ResetData(int argument) override;
};

class VehicleBinarySavableHelper final : public IMemcardSavable {
public:
    static constexpr const char* kName = "FEPlayerCarDB";
    static constexpr uint32_t kChunkTag = 0x34B74942u; // "VehicleBinarySavableHelper"
    bool Save(int argument) override;
    bool Load(int argument) override;
    void SetDefaults(int argument) override;
};

class GameplayStateSavableHelper final : public IMemcardSavable {
public:
    static constexpr const char* kName = "GameplayState";
    static constexpr const char* kClassName = "GameplayStateSavableHelper";
    // The gameplay manager's save block.
    static constexpr uint32_t kPayloadSize = 32768;
    bool Save(int argument) override;
    bool Load(int argument) override;
};

} // namespace Qv::Memcard
