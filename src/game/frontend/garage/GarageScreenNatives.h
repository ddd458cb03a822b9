#pragma once
// The garage's car-list screens and their script natives: the quick race's car selection (screen
// 62), the owned cars (screen 65) and the dealership (screen 67); and the performance menu's
// placeholder (screen 73). Each screen registers its
// command object with the running UI host once, when it is first pushed; every native reaches its
// flow through the flow's singleton and does nothing while that flow does not exist.
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdint>

class MoxValue;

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

// The performance menu (screen 73, movie "PerformanceMenu"): a screen the screen table makes but no
// flow pushes (the performance flow works on the tree menu and the tuning sliders instead). It
// keeps the current car (value 6003) as it was made and a pointer to itself while it exists; its
// one native, "SomeFunction", answers an object whose member "LALALALA" is "1".
class FEPerformance final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 73;
    static constexpr const char* kMovie = "PerformanceMenu";
    static constexpr const char* kCommandName = "cmdFEPerformance";
    FEPerformance(int32_t screenId, const char* movieName);
    ~FEPerformance() override;
    static FEPerformance* Get();
    void RegisterScreenCommands() override;
    int32_t GetCarHandle() const { return mCarHandle; }
    // The native, as the movie calls it.
    static MoxValue* SomeFunction(MoxValue* self, int32_t count);

private:
    int32_t mCarHandle = -1;
};

// Enters the screens' classes in the front end's screen table.
void RegisterGarageScreens();

} // namespace FE
