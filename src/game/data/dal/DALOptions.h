#pragma once
// DALOptions: interface 5 (ids 5000 to 5098), the user's options and a few quick-race values kept
// only while the program runs. Stored options are UserData rows (UDKey, UDValue) of the game
// database; floats are ids 5000 to 5022, integers 5023 to 5098. Until the game database and the
// player car database exist, the getters (and the float setter) report success and change nothing,
// so callers keep their defaults.
#include "game/data/dal/DALInterface.h"

#include <cstdint>

class DALOptions final : public DALInterface {
public:
    DALOptions();
    ~DALOptions() override;
    const char* GetName() const override { return "DALOptions"; }

    bool IsAvailable(int32_t id, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetFloat(int32_t id, float* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetFloat(int32_t id, float value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool SetInt(int32_t id, int32_t value, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;

    // The UserData keys an option reads and writes (0 for none); false for ids that are not options.
    static bool OptionKeys(int32_t id, uint32_t* getKey, uint32_t* setKey);

    // Display answers and the display-option save (the renderer's display configuration): tests
    // and the renderer install their own; the defaults answer a 640x480 4:3 display.
    struct Display {
        virtual ~Display() = default;
        virtual int32_t GetOption(int32_t option) { return option == 21 ? 480 : 0; }
        virtual bool IsWidescreen() { return false; }
        virtual void SaveOptions() {}
    };
    static Display* SetDisplay(Display* display);

private:
    int32_t mRunTime[5] = {};   // 5067 to 5070, 5073
    uint8_t mFlags[2] = {};     // 5071, 5072
};
