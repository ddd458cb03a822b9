#pragma once
// Render items: every character instance owns one. The item keeps the instance's render state
// (matrix, colour transform, 3D extras, depth, clip depth, visibility and mask links) and turns
// the instance into render-list entries. Containers (sprites, movie roots, buttons) bracket their
// children with BeginChildren / EndChildren; leaves (shapes, texts, morphs, custom controls)
// draw themselves. Items are counted; the last Release deletes the item. Optional state is held
// only when it differs from the identity or zero, so a plain instance costs the base fields.
#include "packages/mox/player/MoxRenderingContext.h"
#include "packages/mox/script/MoxMath.h"
#include "packages/mox/script/string/QvString.h"

#include <cstddef>
#include <cstdint>

struct MoxCharacter;
class MoxCIH;
class MoxRenderingContext;
class MoxRenderableString;
class MoxRenderableCustomControl;
class MoxTextFormat;

enum MoxRenderItemKind : uint32_t {
    kMoxItemShape = 1,
    kMoxItemDynamicText = 2,
    kMoxItemButton = 4,
    kMoxItemSprite = 5,
    kMoxItemMorph = 8,
    kMoxItemMovie = 9,
    kMoxItemStaticText = 10,
    kMoxItemLevel = 15,
    kMoxItemCustomControl = 16,
};

// The runtime's update tick (advanced once per update); items remember the tick they were made in.
extern uint32_t gnCurrUpdateTick;

class MoxRenderItem {
public:
    // Flag bits.
    static constexpr uint32_t kVisible = 1u << 0;
    static constexpr uint32_t kHasMaskMatrix = 1u << 1;
    static constexpr uint32_t kHasMask = 1u << 2;
    static constexpr uint32_t kDeletionMark = 1u << 3;
    static constexpr uint32_t kMadeByScript = 1u << 4;
    static constexpr uint32_t kHidden = 1u << 5;
    static constexpr uint32_t kHiddenByTree = 1u << 6;
    static constexpr uint32_t kHiddenBecauseInvisible = 1u << 7;
    static constexpr uint32_t kKindShift = 8;
    static constexpr uint32_t kKindMask = 0x3Fu << kKindShift;

    // The item of the character's kind (a level item for null); one character reference taken.
    // Null for a character type that has no item (reported) or when memory runs out.
    static MoxRenderItem* Make(MoxCharacter* character, uint32_t tick);

    void AddRef();
    void Release();
    int32_t GetRefCount() const { return mnRef; }

    // A clone made on `tick`; null for an item marked for deletion (reported).
    MoxRenderItem* CloneForTick(uint32_t tick) const;

    // Virtual operations, in the runtime's slot order.
    virtual MoxRenderItem* Clone(uint32_t tick) const;
    virtual void BeginChildren(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel);
    virtual void BeginMask(MoxRenderingContext& context);
    virtual void EndChildren(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel);
    virtual void Draw(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxCIH* instance);
    // Takes over the other item's matrix, colour transform, clip depth and visible bit.
    virtual void CopyState(const MoxRenderItem& other);
    // Run by the render side before an entry of this item draws.
    virtual void PrepareDraw();
    virtual ~MoxRenderItem();

    uint32_t GetKind() const { return (mnFlags & kKindMask) >> kKindShift; }
    MoxCharacter* GetCharacter() const { return mpCharacter; }
    uint32_t GetCreatedOnTick() const { return mnCreatedOnTick; }

    // Accessors; absent state reads as the shared identity or 0.
    const MoxMatrix2x3* GetMatrix() const;
    MoxMatrix2x3* GetMatrixForWrite();
    const MoxColourTransform* GetColourTransform() const;
    MoxColourTransform* GetColourTransformForWrite();
    const MoxMatrix2x3* GetMaskMatrix() const { return mpMaskMatrix; }
    float GetZ() const { return mpExtras ? mpExtras[0] : 0.0f; }
    float GetXRotation() const { return mpExtras ? mpExtras[1] : 0.0f; }
    float GetYRotation() const { return mpExtras ? mpExtras[2] : 0.0f; }
    void SetZ(float v);
    void SetXRotation(float v);
    void SetYRotation(float v);
    int16_t GetDepth() const { return mnDepth; }
    void SetDepth(int16_t depth) { mnDepth = depth; }
    int16_t GetClipDepth() const { return mnClipDepth; }
    void SetClipDepth(int16_t depth) { mnClipDepth = depth; }
    void SetCharacter(MoxCharacter* character);
    void SetMaskMatrix(bool on, const MoxMatrix2x3* matrix);
    void SetDeletionMark(bool on);
    void SetMask(MoxRenderItem* mask);
    void SetHasMask(bool on, MoxRenderItem* mask);
    MoxRenderItem* GetMask() const { return mpMask; }
    void SetVisible(bool on);
    void SetMadeByScript(bool on);

    uint32_t GetFlags() const { return mnFlags; }
    bool IsVisible() const { return (mnFlags & kVisible) != 0; }
    bool HasMaskMatrix() const { return (mnFlags & kHasMaskMatrix) != 0; }
    bool HasMask() const { return (mnFlags & kHasMask) != 0 && mpMask != nullptr; }
    bool IsHidden() const { return (mnFlags & (kHidden | kHiddenByTree)) != 0; }
    bool IsMadeByScript() const { return (mnFlags & kMadeByScript) != 0; }
    bool IsDeletionMarked() const { return (mnFlags & kDeletionMark) != 0; }

    // Items alive now (made minus destroyed).
    static int32_t GetLiveCount();

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);

protected:
    MoxRenderItem(MoxCharacter* character, uint32_t kind, uint32_t tick);
    // The base part of a clone: kind, character, matrix, colour transform, extras, bit 4.
    void CopyCloneBase(const MoxRenderItem& source);
    void CheckMaskInvariant() const;

    MoxCharacter* mpCharacter = nullptr;
    MoxMatrix2x3* mpMatrix = nullptr;
    MoxColourTransform* mpColourTransform = nullptr;
    MoxMatrix2x3* mpMaskMatrix = nullptr;
    float* mpExtras = nullptr; // _z, _xrotation, _yrotation
    int16_t mnDepth = -1;
    int16_t mnClipDepth = -1;
    uint32_t mnFlags = kVisible;
    MoxRenderItem* mpMask = nullptr;
    int32_t mnRef = 0;
    uint32_t mnCreatedOnTick = 0;
};

// Sprites, movie roots and buttons: a render-flags text handed to the host around the children.
class MoxRenderItemSprite : public MoxRenderItem {
public:
    MoxRenderItemSprite(MoxCharacter* character, uint32_t kind, uint32_t tick)
        : MoxRenderItem(character, kind, tick)
    {
    }
    MoxRenderItem* Clone(uint32_t tick) const override;
    void BeginChildren(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel) override;
    void BeginMask(MoxRenderingContext& context) override;
    void EndChildren(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel) override;
    void Draw(MoxRenderingContext&, int32_t, int32_t, MoxCIH*) override {}

    QvString& RenderFlags() { return mRenderFlags; }
    const QvString& RenderFlags() const { return mRenderFlags; }

protected:
    void PushRenderFlags() const;
    void PopRenderFlags() const;
    QvString mRenderFlags;
};

// A custom control: the sprite's render flags, three parameter texts, and the renderable that
// draws the control over its shape (the instance's first child).
class MoxRenderItemCustomControl : public MoxRenderItemSprite {
public:
    MoxRenderItemCustomControl(MoxCharacter* character, uint32_t tick);
    ~MoxRenderItemCustomControl() override;
    // A custom-control item taking over a sprite item's render state and render flags.
    static MoxRenderItemCustomControl* MakeFromSprite(const MoxRenderItemSprite& sprite, uint32_t tick);
    MoxRenderItem* Clone(uint32_t tick) const override;
    void BeginChildren(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel) override;
    void BeginMask(MoxRenderingContext& context) override;
    void EndChildren(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel) override;
    void Draw(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxCIH* instance) override;

    QvString maParameters[3];
    MoxRenderableCustomControl* GetRenderable() const { return mpRenderable; }
    // Takes `renderable` (one reference) in place of the current one, which is released.
    void ReplaceRenderable(MoxRenderableCustomControl* renderable);

private:
    MoxRenderableCustomControl* mpRenderable = nullptr;
};

// The text-field state a dynamic-text item keeps.
struct MoxTextRenderState {
    QvString text;
    QvString variableName;
    MoxRenderableString* pTextRenderable = nullptr;
    uint32_t nTextColour = 0;
    int32_t nWord = 1;
    uint32_t nBorderWord = 0;     // colour 0xFFFFFF, flag bit 24, alignment in bits 25-28
    uint32_t nBackgroundWord = 0; // colour, flag bit 24, input bit 25, bits 26-29 = 3, multiline bit 31
    MoxRect rect{};
    float fFontHeight = 0.0f;
    int32_t nFontID = 0;
    MoxTextFormat* pTextFormat = nullptr;
    uint32_t nLayoutFlags = 4; // bit 0: laid out and current
};

// What the text-field code supplies: its layout step (which sets the item's text renderable)
// and the copy and destruction of text-format records. Until it installs them, no text is laid
// out and no text-format record exists.
struct MoxTextFieldHooks {
    void (*layout)(MoxCIH* instance);
    MoxTextFormat* (*copyFormat)(const MoxTextFormat* format);
    void (*destroyFormat)(MoxTextFormat* format);
};
void MoxSetTextFieldHooks(const MoxTextFieldHooks* hooks);

class MoxRenderItemDynamicText : public MoxRenderItem {
public:
    MoxRenderItemDynamicText(MoxCharacter* character, uint32_t tick);
    ~MoxRenderItemDynamicText() override;
    MoxRenderItem* Clone(uint32_t tick) const override;
    void Draw(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxCIH* instance) override;
    // Keeps the renderable when it already wraps `hostString`; else releases it and wraps the
    // new object (none for null).
    void SetTextRenderable(void* hostString);
    void SetTextFormat(MoxTextFormat* format);
    MoxTextRenderState& State() { return mState; }

private:
    MoxTextRenderState mState;
};

class MoxRenderItemStaticText : public MoxRenderItem {
public:
    MoxRenderItemStaticText(MoxCharacter* character, uint32_t tick)
        : MoxRenderItem(character, kMoxItemStaticText, tick)
    {
    }
    MoxRenderItem* Clone(uint32_t tick) const override;
    void Draw(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxCIH* instance) override;
};

class MoxRenderItemMorph : public MoxRenderItem {
public:
    MoxRenderItemMorph(MoxCharacter* character, uint32_t tick)
        : MoxRenderItem(character, kMoxItemMorph, tick)
    {
    }
    MoxRenderItem* Clone(uint32_t tick) const override;
    void Draw(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxCIH* instance) override;
    float fRatio = 0.0f;
};

class MoxRenderItemShape : public MoxRenderItem {
public:
    MoxRenderItemShape(MoxCharacter* character, uint32_t tick)
        : MoxRenderItem(character, kMoxItemShape, tick)
    {
    }
    MoxRenderItem* Clone(uint32_t tick) const override;
    void Draw(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxCIH* instance) override;
    void PrepareDraw() override;
};

class MoxRenderItemLevel : public MoxRenderItem {
public:
    explicit MoxRenderItemLevel(uint32_t tick) : MoxRenderItem(nullptr, kMoxItemLevel, tick) {}
    MoxRenderItem* Clone(uint32_t tick) const override;
    void Draw(MoxRenderingContext&, int32_t, int32_t, MoxCIH*) override {}
};

// The shared characters of clips and text fields made by script (they live as long as the
// runtime); clones of script-made items take them. Null clears.
void MoxSetScriptMadeCharacters(MoxCharacter* sprite, MoxCharacter* text);
