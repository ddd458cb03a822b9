#pragma once
// Renderables: small counted objects through which a render entry draws what the host draws
// itself. A geometry renderable holds a host rendering unit (a shape's geometry, made by the
// movie fix-up) and names the movie file whose data it draws; its end hands the unit back to
// the host.
#include <cstddef>
#include <cstdint>

class MoxFile;
struct MoxDrawState;

class MoxRenderable {
public:
    virtual void Draw(const MoxDrawState* state, MoxRenderable* second) = 0;
    virtual MoxFile* GetOwnerFile() const = 0;
    virtual void AddRef() { ++mnRef; }
    // The release that takes the count from 1 destroys the object.
    virtual void Release();
    virtual ~MoxRenderable() = default;
    int32_t GetRefCount() const { return mnRef; }

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);

protected:
    MoxRenderable() = default;
    int32_t mnRef = 1;
};

class MoxRenderableGeometry : public MoxRenderable {
public:
    // Holds the unit; the owner file is not counted (the file outlives its image's shapes).
    MoxRenderableGeometry(void* renderUnit, MoxFile* ownerFile);
    ~MoxRenderableGeometry() override;
    void Draw(const MoxDrawState* state, MoxRenderable* second) override;
    MoxFile* GetOwnerFile() const override { return mpOwnerFile; }
    void* GetRenderUnit() const { return mRenderUnit; }

    static int32_t GetLiveCount();

private:
    void* mRenderUnit;
    MoxFile* mpOwnerFile;
};
