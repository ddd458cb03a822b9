#pragma once
// DALTemplate: interface 0, a placeholder that answers float 0 with 0.0.
#include "game/data/dal/DALInterface.h"

class DALTemplate final : public DALInterface {
public:
    DALTemplate() : DALInterface(kDALTemplate) {}
    const char* GetName() const override { return "DALTemplate"; }
    bool GetFloat(int32_t id, float* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
};
