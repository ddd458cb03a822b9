#pragma once
// Renderables: small counted objects through which a render entry draws what the host draws
// itself. A geometry renderable holds a host rendering unit (a shape's geometry, made by the
// movie fix-up) and names the movie file whose data it draws; a string renderable holds a host
// text string; a custom-control renderable holds a host control object and three names. Their
// end hands the host object back. Also here: the three direct transform pushes that render items
// use while the runtime works on the transform stack.
#include <cstddef>
#include <cstdint>
#include <string>

class MoxFile;
class MoxRenderItem;
class MoxColourTransform;
struct MoxDrawState;
struct MoxMatrix2x3;

class MoxRenderable {
public:
    virtual void Draw(const MoxDrawState* state, MoxRenderable* second) = 0;
    virtual MoxFile* GetOwnerFile() const = 0;
    virtual void AddRef() { ++mnRef; }
    // The release that takes the count from 1 destroys the object.
    virtual void Release();
    virtual ~MoxRenderable() = default;
    int32_t GetRefCount() const { return mnRef; }
    // A short text naming the renderable and its host object (render-list dumps).
    virtual std::string Describe() const = 0;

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
    std::string Describe() const override;

    static int32_t GetLiveCount();

private:
    void* mRenderUnit;
    MoxFile* mpOwnerFile;
};

// The host string that stands for laid-out empty text: string renderables never hand it back.
void* MoxGetEmptyTextString();

class MoxRenderableString : public MoxRenderable {
public:
    explicit MoxRenderableString(void* hostString);
    ~MoxRenderableString() override;
    void Draw(const MoxDrawState* state, MoxRenderable* second) override;
    MoxFile* GetOwnerFile() const override { return nullptr; }
    std::string Describe() const override;
    void* GetString() const { return mString; }

    static int32_t GetLiveCount();

private:
    void* mString;
};

class MoxRenderableCustomControl : public MoxRenderable {
public:
    // Takes the host control object (may be null).
    explicit MoxRenderableCustomControl(void* control);
    ~MoxRenderableCustomControl() override;
    // Draws through the host's control (pfnDrawGeometry) when both exist, else through
    // pfnCustomControlRender when a type name is set; the second renderable is the geometry of
    // the control's shape.
    void Draw(const MoxDrawState* state, MoxRenderable* second) override;
    MoxFile* GetOwnerFile() const override { return nullptr; }
    std::string Describe() const override;
    // Keeps each text that is equal to the held copy; copies the others (null clears).
    void SetNames(const char* typeName, const char* secondName, const char* thirdName);
    void SetControl(void* control) { mControl = control; }
    void* GetControl() const { return mControl; }
    const char* GetName(int32_t i) const { return i >= 0 && i < 3 ? maNames[i] : nullptr; }

    static int32_t GetLiveCount();

private:
    void* mControl;
    char* maNames[3] = {nullptr, nullptr, nullptr};
};

// Transform-stack forms of the item transform steps. Each pushes a new top combined with the
// previous top (the parent).
// Item: (matrix, y then x rotation, translation kept, z) x parent; colours combined.
void PushItemTransformDirect(const MoxRenderItem* item);
// Matrix x parent in two dimensions (z translation 0); colours combined.
void PushTransformDirect(const MoxMatrix2x3* matrix, const MoxColourTransform* colour);
// The item's mask matrix (absolute) with the parent's z translation; the item's own colours.
void PushAbsoluteTransformDirect(const MoxRenderItem* item);
