#pragma once
// The garage's car-list screens and their script natives: the quick race's car selection (screen
// 62), the owned cars (screen 65) and the dealership (screen 67). Each screen registers its
// command object with the running UI host once, when it is first pushed; every native reaches its
// flow through the flow's singleton and does nothing while that flow does not exist.
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdint>

namespace FE {

class FECarSelectScreen final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 62;
    static constexpr const char* kMovie = "CarSelectMenu";
    static constexpr const char* kCommandName = "CmdFECarSelectScreen";
    FECarSelectScreen(int32_t screenId, const char* movieName);
    ~FECarSelectScreen() override;
    static FECarSelectScreen* Get();
    void RegisterScreenCommands() override;
};

class FEMyCars final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 65;
    static constexpr const char* kMovie = "MyCarsMenu";
    static constexpr const char* kCommandName = "cmdFEMyCars";
    FEMyCars(int32_t screenId, const char* movieName);
    ~FEMyCars() override;
    static FEMyCars* Get();
    void RegisterScreenCommands() override;
};

class FECarLot final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 67;
    static constexpr const char* kMovie = "CarShopMenu";
    static constexpr const char* kCommandName = "cmdFECarLot";
    FECarLot(int32_t screenId, const char* movieName);
    ~FECarLot() override;
    static FECarLot* Get();
    void RegisterScreenCommands() override;
};

// Enters the three screens' classes in the front end's screen table.
void RegisterGarageScreens();

} // namespace FE
