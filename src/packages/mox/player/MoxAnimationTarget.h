#pragma once
// The animation target wrapper: the object through which the host drives one independent movie
// player. It owns one runtime target (made with its policy's sizes), queues input and loaded
// movies that may arrive on any thread and hands them to the runtime at the start of its next
// update, and measures the time that passed between its updates and between its renders.
#include "packages/mox/player/MoxAuxCore.h"
#include "packages/mox/player/MoxTargetForms.h"

#include <cstdint>

namespace Qv::moxaux::runtime {

class IAnimationTarget : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IAnimationTarget"; }
    virtual void Update(uint32_t levelMask) = 0;
    virtual void Render(uint32_t levelMask) = 0;
    virtual void LoadMovie(const char* fileName) = 0;
    virtual void LoadMovieInto(const char* fileName, const char* targetPath) = 0;
    // Script calls on the wrapper's target: `count` texts or values (at most 31), the result's
    // text cut to `size` bytes of `result` (when given). False when the call was refused.
    virtual bool CallFunction(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count,
                              ...) = 0;
    virtual bool CallFunctionValues(const char* name, char* result, uint32_t size, const char* objectPath,
                                    int32_t count, ...) = 0;
    virtual bool CallFunctionV(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count,
                               const char* const* texts) = 0;
    virtual bool CallFunctionValuesV(const char* name, char* result, uint32_t size, const char* objectPath,
                                     int32_t count, MoxValue* const* values) = 0;
    virtual void UnloadMovie() = 0;
    virtual void UnloadMovieFrom(const char* targetPath) = 0;
    virtual void SetBackgroundColour(uint32_t colour) = 0;
    virtual uint32_t GetBackgroundColour() = 0;
    virtual void GetMovieSize(int32_t* width, int32_t* height) = 0;
    virtual void RequestGarbageCollection() = 0;
    virtual bool HasMovie() = 0;
    virtual void SetPackageFactoryText(const char* text) = 0;
    virtual void ClearPackageFactoryText() = 0;
    virtual void AddKeyInput(uint32_t code, uint8_t pressed) = 0;
    virtual void SetMousePosition(uint32_t x, uint32_t y) = 0;
    virtual void AddMouseWheel(uint32_t distance, uint8_t up) = 0;
    virtual void AddMouseButton(uint8_t pressed) = 0;
    virtual void AddControllerButton(uint32_t controller, uint32_t code, uint8_t pressed) = 0;
    virtual void AddControllerStick(uint8_t controller, int32_t secondStick, float x, float y) = 0;
    virtual void AddControllerAnalog(uint8_t controller, uint32_t code, float value) = 0;
    // Slots kept in the interface's order that do nothing (the one of no argument answers true).
    virtual void Reserved25(uintptr_t) {}
    virtual void RegisterExternValue(IExternValue* value) = 0;
    virtual IExternValue* UnregisterExternValue(const char* name) = 0;
    virtual void RegisterCommand(ICommand* command) = 0;
    virtual ICommand* UnregisterCommand(const char* name) = 0;
    virtual void RegisterCustomControlFactory(const char* name, ICustomControlFactory* factory) = 0;
    virtual ICustomControlFactory* UnregisterCustomControlFactory(const char* name) = 0;
    virtual void Reserved32(uintptr_t) {}
    virtual bool Reserved33() { return true; }
    virtual void Reserved34(uintptr_t) {}
    virtual void Reserved35(uintptr_t) {}
};

// One queued input: kind 0 {code, state, controller}, 1 {x, y}, 2 an input event {x, y,
// controller, code} with x and y as float bits.
struct MoxAuxInputStore {
    int32_t kind;
    uint32_t a, b, c, d;
};

class AnimationTargetImpl : public IAnimationTarget, public AuxHandlerScope {
public:
    explicit AnimationTargetImpl(AnimationPolicy* policy);
    ~AnimationTargetImpl() override;

    void Update(uint32_t levelMask) override;
    void Render(uint32_t levelMask) override;
    void LoadMovie(const char* fileName) override;
    void LoadMovieInto(const char* fileName, const char* targetPath) override;
    bool CallFunction(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count,
                      ...) override;
    bool CallFunctionValues(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count,
                            ...) override;
    bool CallFunctionV(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count,
                       const char* const* texts) override;
    bool CallFunctionValuesV(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count,
                             MoxValue* const* values) override;
    void UnloadMovie() override;
    void UnloadMovieFrom(const char* targetPath) override;
    void SetBackgroundColour(uint32_t colour) override { AuxHandlerScope::SetBackgroundColour(colour); }
    uint32_t GetBackgroundColour() override { return AuxHandlerScope::GetBackgroundColour(); }
    void GetMovieSize(int32_t* width, int32_t* height) override;
    void RequestGarbageCollection() override;
    bool HasMovie() override;
    void SetPackageFactoryText(const char* text) override;
    void ClearPackageFactoryText() override;
    void AddKeyInput(uint32_t code, uint8_t pressed) override;
    void SetMousePosition(uint32_t x, uint32_t y) override;
    void AddMouseWheel(uint32_t distance, uint8_t up) override;
    void AddMouseButton(uint8_t pressed) override;
    void AddControllerButton(uint32_t controller, uint32_t code, uint8_t pressed) override;
    void AddControllerStick(uint8_t controller, int32_t secondStick, float x, float y) override;
    void AddControllerAnalog(uint8_t controller, uint32_t code, float value) override;
    void RegisterExternValue(IExternValue* value) override { mRegistries.RegisterExternValue(value); }
    IExternValue* UnregisterExternValue(const char* name) override { return mRegistries.UnregisterExternValue(name); }
    void RegisterCommand(ICommand* command) override { mRegistries.RegisterCommand(command); }
    ICommand* UnregisterCommand(const char* name) override { return mRegistries.UnregisterCommand(name); }
    void RegisterCustomControlFactory(const char* name, ICustomControlFactory* factory) override
    {
        mRegistries.RegisterCustomControlFactory(name, factory);
    }
    ICustomControlFactory* UnregisterCustomControlFactory(const char* name) override
    {
        return mRegistries.UnregisterCustomControlFactory(name);
    }

    MoxTarget* GetTarget() const { return mpTarget; }
    int32_t GetQueuedInputCount();

    // Milliseconds to hand the runtime: the fixed step without measuring; 1 on the first reading;
    // else the whole milliseconds since the clock's last reading, at most 100 (a pause is cut).
    // A reading under a millisecond leaves the clock alone, so the fraction is not lost.
    static uint32_t ElapsedMs(uint64_t& clock, const AnimationPolicy& policy, int32_t fixedStep);
    // The time-stamp source and its ticks per millisecond (null: the processor's counter).
    static void SetTimeSource(uint64_t (*ticks)(), double ticksPerMs);

    static void* operator new(size_t size) noexcept { return AuxAlloc(size, "AnimationTargetImpl"); }
    static void operator delete(void* block) { AuxFree(block); }

protected:
    bool DeliverFileData(MoxFile* file, const uint8_t* data, size_t dataSize, const uint8_t* constants,
                         size_t constantsSize, uintptr_t hostData) override;

private:
    void Queue(int32_t kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    void DeliverInput();
    void FreeInput();

    uint64_t mnRenderClock = 0;
    uint64_t mnUpdateClock = 0;
    MoxAuxInputStore** mpInput = nullptr;
    int32_t mnInput = 0;
    int32_t mnInputCapacity = 0;
    zt::core::thread::Mutex mInputMutex;
    MoxTarget* mpTarget = nullptr;
};

} // namespace Qv::moxaux::runtime
