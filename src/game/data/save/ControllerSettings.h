#pragma once
// The PC controller settings: a notifiable that keeps the input bindings of the keyboard and the
// game controllers in the game database's ControlConfig table, so that they travel with the save.
// After a load it reads the bindings back into the input system (and sets options 5074 to 0 and
// 5075 to 1); SaveBindings writes them (the options screen runs it when the player confirms).
//
// ControlConfig: tableIndex, controllerId (0 free row, 1 keyboard, else a game controller's id),
// then per action n = 01.. the columns configMessageNN{Type,Id}{Prime,Sec}. The keyboard uses the
// row with tableIndex 0.
//
// The input system is reached through IControllerBindings; until it registers its own, a
// stand-in keeps a keyboard with default bindings and the controllers a test adds.
#include "game/data/save/MemcardSavable.h"

#include <cstdint>
#include <vector>

namespace Database {

struct ControllerBinding {
    uint32_t typePrime = 0;
    uint32_t idPrime = 0;
    uint32_t typeSec = 0;
    uint32_t idSec = 0;
    bool operator==(const ControllerBinding&) const = default;
};

class IControllerBindings {
public:
    virtual ~IControllerBindings() = default;
    virtual int KeyboardActionCount() = 0;
    virtual ControllerBinding GetKeyboard(int action) = 0;
    virtual void SetKeyboard(int action, const ControllerBinding& binding) = 0;
    // The connected game controllers.
    virtual int ControllerCount() = 0;
    virtual uint32_t ControllerId(int index) = 0;
    virtual int ControllerActionCount(int index) = 0;
    virtual ControllerBinding GetController(int index, int action) = 0;
    virtual void SetController(int index, int action, const ControllerBinding& binding) = 0;
    // Every device's bindings back to the device's defaults.
    virtual void ResetDefaults() = 0;
};

// The stand-in input system: a keyboard of kKeyboardActions actions whose default binding of
// action j is {1, 1 + j, 0, 0}, and the controllers added to it (defaults: all zero).
class StandInControllerBindings final : public IControllerBindings {
public:
    static constexpr int kKeyboardActions = 32;
    static constexpr int kControllerActions = 16;
    StandInControllerBindings() { ResetDefaults(); }
    int KeyboardActionCount() override { return kKeyboardActions; }
    ControllerBinding GetKeyboard(int action) override;
    void SetKeyboard(int action, const ControllerBinding& binding) override;
    int ControllerCount() override { return int(mControllers.size()); }
    uint32_t ControllerId(int index) override;
    int ControllerActionCount(int index) override;
    ControllerBinding GetController(int index, int action) override;
    void SetController(int index, int action, const ControllerBinding& binding) override;
    void ResetDefaults() override;
    void AddController(uint32_t id);
    void RemoveControllers() { mControllers.clear(); }

private:
    struct Controller {
        uint32_t id;
        std::vector<ControllerBinding> actions;
    };
    std::vector<ControllerBinding> mKeyboard;
    std::vector<Controller> mControllers;
};

// The input system the settings move bindings to and from (null: the stand-in).
void SetControllerBindings(IControllerBindings* bindings);
IControllerBindings& ControllerBindings();
StandInControllerBindings& StandInBindings();

class PCControllerSettings final : public Qv::Memcard::IMemcardNotifiable {
public:
    // More used rows than this free every row before the bindings are written.
    static constexpr int kMaxRows = 8;
    void BeforeSave() override {}
    void AfterSave() override {}
    // Loads the bindings, then options 5074 := 0 and 5075 := 1.
    void AfterLoad() override;
    // Query 78: each used row's bindings into the keyboard or the controller of its id.
    void LoadBindings();
    // Frees the rows when the new controllers would not fit, then writes every binding (query 79).
    void SaveBindings();

    uint32_t word0 = 0;
    uint32_t word1 = 1;
};

// The profile's controller settings, made with the profile (a second call keeps the first).
PCControllerSettings* CreateControllerSettings();
PCControllerSettings* GetControllerSettings();
void DestroyControllerSettings();

} // namespace Database
