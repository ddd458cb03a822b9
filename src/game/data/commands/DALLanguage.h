#pragma once
// DALLangHash: interface 4 (ids 4000 to 4010), language keys of the units option and the user's
// region, and distances and speeds in the player's units (option 5048: 1 means metric).
#include "game/data/dal/DALInterface.h"

#include <cstdint>

class DALLangHash final : public DALInterface {
public:
    static constexpr uint32_t kEmptyText = 0x881F8EFAu;

    DALLangHash() : DALInterface(kDALLangHash) {}
    const char* GetName() const override { return "DALLangHash"; }

    bool IsAvailable(int32_t, int32_t = -1, int32_t = -1, int32_t = -1) override { return true; }
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetString(int32_t id, char* out, int32_t capacity, int32_t a = -1, int32_t b = -1,
                   int32_t c = -1) override;
};
