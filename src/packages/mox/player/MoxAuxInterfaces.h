#pragma once
// The interfaces through which the game and the movie runtime meet: every object that crosses
// the line is a tracked object reached through an abstract interface. The game implements the
// host side (game interface, allocator, handlers, factories); the auxiliary runtime implements
// the core and the render parameters.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "packages/qv/CoreAllocator.h"

class MoxValue;
class MoxCIH;
struct MoxDrawState;
struct MoxLayoutRequest;

// The maker's allocator interface is the one the platform packages are handed
// (Qv::Allocator::ICoreAllocator), implemented by the host; a free with size 0 means the caller
// does not know the size.

namespace Qv::moxaux::runtime {

// Base of every object of this layer; counts the live ones (atomically).
class ITrackedObject {
public:
    ITrackedObject();
    ITrackedObject(const ITrackedObject&);
    ITrackedObject& operator=(const ITrackedObject&) = default;
    virtual ~ITrackedObject();
    virtual const char* GetLabel() const { return ""; }
    virtual const char* GetTypeName() const = 0;

    static int32_t GetLiveCount();
};

// Allocator kinds the game interface hands out.
constexpr int32_t kAllocatorAuxiliary = 0;
constexpr int32_t kAllocatorRuntime = 2;

class IGame : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IGame"; }
    virtual void Assert(const char* expression, const char* path, int32_t line) = 0;
    virtual void DebugPrint(const char* format, va_list args) = 0;
    virtual float GetStageWidth() = 0;
    virtual float GetStageHeight() = 0;
    virtual Allocator::ICoreAllocator* GetAllocator(int32_t kind) = 0;
    virtual void Reserved() {}
};

// A host value scripts read and write through the extern object.
class IExternValue : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IExternValue"; }
    virtual MoxValue* Get() = 0;
    virtual void Set(MoxValue* value) = 0;
    virtual const char* GetName() const = 0;
};

// A host command scripts send by name (FSCommand).
class ICommand : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "ICommand"; }
    virtual void Execute(const char* argument) = 0;
    virtual const char* GetName() const = 0;
};

// What the host's draw code gets: the entry being drawn and how.
class BaseRenderParams : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "BaseRenderParams"; }
    // Applies the draw state's colour transform to a colour word (red in bits 0-7, green 8-15,
    // blue 16-23, alpha 24-31): v = v * multiply / 255 + add per channel, clamped, truncated.
    void ApplyColourTransform(uint32_t& colour) const;

    const MoxDrawState* pDrawState = nullptr;
    int32_t nMaskPass = 0;
    int32_t nMaskLevel = 0;
    uint8_t bCustomControl = 0;
};

class ICustomControl : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "ICustomControl"; }
    virtual void Render(const BaseRenderParams& params, void* shapeUnit) = 0;
};

class ICustomControlFactory : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "ICustomControlFactory"; }
    virtual ICustomControl* Create(MoxValue* instance, uintptr_t creationWord) = 0;
    virtual void OnFrameRendered() = 0;
    virtual void OnValueDestroyed(MoxValue* value) = 0;
};

class TextureTable;

// Host geometry (a shape's rendering unit).
class IGeometry : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IGeometry"; }
    virtual void SetFlag(uint32_t word) = 0;
    virtual bool UsesTextures() = 0;
    virtual void SetTextureTable(TextureTable* table) = 0;
    virtual void Draw(const BaseRenderParams& params) = 0;
};

class IString : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IString"; }
    virtual void Draw(const BaseRenderParams& params) = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
};

// Receives the render-flags texts of sprites around their children.
class IRenderFlagsHandler : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "IRenderFlagsHandler"; }
    virtual void Push(const char* flags) = 0;
    virtual void Pop(const char* flags) = 0;
};

// Recording target and playback source of saved input.
class ISavedInputSource : public ITrackedObject {
public:
    const char* GetTypeName() const override { return "ISavedInputSource"; }
    virtual void Add(const void* data, int32_t size) = 0;
    virtual bool IsPlayback() = 0;
    virtual bool IsRecording() = 0;
    virtual const void* GetData() = 0;
    virtual int32_t GetSize() = 0;
};

} // namespace Qv::moxaux::runtime
