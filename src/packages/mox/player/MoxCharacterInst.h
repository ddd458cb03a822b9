#pragma once
// Character instances: the per-placement object made each time a timeline or a script places a
// character. A character is a shared read-only template in a fixed-up image; its instance holds
// the placement's own state: its type, its render item (matrix, colour transform, depth, clip
// depth, visibility, mask links), its property hash, and by type a timeline position and child
// list (sprites and loaded movies), a button state and child list (buttons), text metrics
// (dynamic texts) or a morph ratio. One class per character type, so no instance carries fields
// of another type; instances come from the runtime allocator.
//
// Ownership: the clip handle owns its instance; the instance holds one reference to its render
// item and owns its property hash; a loaded-movie instance holds one use of every character of
// its image from slot 1 on and a reference to the movie file.
#include "packages/mox/player/MoxDisplayList.h"
#include "packages/mox/player/MoxRenderItem.h"

#include <cstddef>
#include <cstdint>

struct MoxCharacter;
class MoxFile;
class MoxNativeHash;
class MoxValue;

class MoxCharacterInst {
public:
    // Type values; 15 is an instance without a character (a level), 16 the custom-control code.
    enum : int32_t {
        kShape = 1,
        kDynamicText = 2,
        kButton = 4,
        kSprite = 5,
        kMorph = 8,
        kAnimation = 9,
        kStaticText = 10,
        kLevel = 15,
        kCustomControl = 16,
    };

    virtual ~MoxCharacterInst();
    MoxCharacterInst(const MoxCharacterInst&) = delete;
    MoxCharacterInst& operator=(const MoxCharacterInst&) = delete;
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);

    // Sprites, loaded movies and buttons let go of their children; other kinds have none.
    virtual void ReleaseChildren() {}

    int32_t GetType() const { return mnType; }
    bool IsShapeInst() const { return mnType == kShape; }
    bool IsDynamicTextInst() const { return mnType == kDynamicText; }
    bool IsButtonInst() const { return mnType == kButton; }
    bool IsSpriteInst() const { return mnType == kSprite || mnType == kCustomControl; }
    bool IsMorphInst() const { return mnType == kMorph; }
    bool IsAnimationInst() const { return mnType == kAnimation; }
    bool IsSpriteInstBase() const { return mnType == kSprite || mnType == kAnimation; }
    bool IsStaticTextInst() const { return mnType == kStaticText; }
    bool IsLevelInst() const { return mnType == kLevel; }
    bool IsCustomControlInst() const { return mnType == kCustomControl; }

    // The render item; the checked form reports a missing one ("mpRenderItem").
    MoxRenderItem* GetRenderItem() const { return mpRenderItem; }
    MoxRenderItem* GetRenderItemChecked() const;
    // Replaces the item: the new one is referenced first, the old one released.
    void SetRenderItem(MoxRenderItem* item);
    MoxCharacter* GetCharacter() const;

    // The render item as the item of the instance's kind; a wrong kind reports the type test
    // and gives null. The checked forms also report a missing item.
    MoxRenderItemSprite* GetSpriteItem(bool checked = true) const;
    MoxRenderItemDynamicText* GetDynamicTextItem(bool checked = true) const;
    MoxRenderItemStaticText* GetStaticTextItem(bool checked = true) const;
    MoxRenderItemMorph* GetMorphItem(bool checked = true) const;
    MoxRenderItemSprite* GetButtonItem(bool checked = true) const;
    MoxRenderItemSprite* GetAnimationItem(bool checked = true) const;
    MoxRenderItemShape* GetShapeItem(bool checked = true) const;
    MoxRenderItemCustomControl* GetCustomControlItem(bool checked = true) const;

    // The other item's matrix, colour transform, clip depth and visibility.
    void CopyRenderState(const MoxCharacterInst& other);
    // CopyRenderState, the other's depth, and the other's property hash when it has one (this
    // instance's own hash is destroyed then).
    void TakeStateFrom(MoxCharacterInst& other);
    // Run by the handle before deleting the instance: the item is marked deleted in the current
    // target's render tree and the property hash is destroyed.
    void ReleaseRenderItemAndHash();

    MoxNativeHash* GetNativeHash() const { return mpNativeHash; }
    void SetNativeHash(MoxNativeHash* hash) { mpNativeHash = hash; }

    // Forwarders to the render item (a missing item is reported; reads then give defaults).
    const MoxMatrix2x3* GetMatrix() const;
    MoxMatrix2x3* GetMatrixForWrite();
    const MoxColourTransform* GetColourTransform() const;
    MoxColourTransform* GetColourTransformForWrite();
    float GetZ() const;
    void SetZ(float v);
    float GetXRotation() const;
    void SetXRotation(float v);
    float GetYRotation() const;
    void SetYRotation(float v);
    int16_t GetDepth() const;
    void SetDepth(int16_t depth);
    int16_t GetClipDepth() const;
    void SetClipDepth(int16_t depth);
    bool IsVisible() const;
    void SetVisible(bool on);
    bool HasMaskMatrix() const;
    void SetMaskMatrix(bool on, const MoxMatrix2x3* matrix);
    bool HasMask() const;
    void SetHasMask(bool on, MoxRenderItem* mask);
    void SetCharacter(MoxCharacter* character);
    // For sprites, loaded movies and dynamic texts only (others are reported).
    bool IsMadeByScript() const;
    void SetMadeByScript(bool on);

    // Dynamic-text forwarders: each checks the instance is a dynamic text ("IsDynamicTextInst()")
    // and reads or writes one field of the item's text state.
    MoxTextRenderState* GetTextState() const;
    const QvString* GetText() const;
    void SetText(const QvString& text);
    const QvString* GetVariableName() const;
    void SetVariableName(const QvString& name);
    uint32_t GetTextColour() const;
    void SetTextColour(uint32_t colour);
    uint32_t GetScroll() const;
    void SetScroll(uint32_t scroll);
    const MoxRect* GetTextRect() const;
    void SetTextRect(const MoxRect& rect);
    float GetFontHeight() const;
    void SetFontHeight(float height);
    int32_t GetFont() const;
    MoxTextFormat* GetTextFormat() const;
    void SetTextFormat(MoxTextFormat* format);
    uint32_t GetLayoutFlags() const;
    void ClearLayoutFlags(uint32_t bits);
    void SetLayoutFlags(uint32_t bits);

    // A dynamic text bound to a script variable, in the scope of the nearest sprite or movie
    // clip from `context` up. Binding shows the variable's value, or creates the variable with
    // the field's initial text; a name beginning with '$' is shown as it stands. Refreshing takes
    // a changed value over and marks the text as taken from the variable.
    void BindVariable(MoxValue* context);
    void RefreshFromVariable(MoxValue* context);
    // The text a dynamic-text character starts with ("" when it has none).
    const char* GetInitialText() const;

protected:
    explicit MoxCharacterInst(MoxCharacter* character);

    MoxRenderItem* mpRenderItem = nullptr;
    int32_t mnType = kLevel;
    MoxNativeHash* mpNativeHash = nullptr;
};

// Shapes, static texts and levels.
class MoxLeafInst : public MoxCharacterInst {
public:
    explicit MoxLeafInst(MoxCharacter* character) : MoxCharacterInst(character) {}
};

class MoxMorphInst : public MoxCharacterInst {
public:
    explicit MoxMorphInst(MoxCharacter* character) : MoxCharacterInst(character) {}
    float GetRatio() const { return mfRatio; }
    void SetRatio(float ratio) { mfRatio = ratio; }

private:
    float mfRatio = 0.0f;
};

class MoxButtonInst : public MoxCharacterInst {
public:
    // State mask bits.
    static constexpr uint32_t kUp = 1u << 0;
    static constexpr uint32_t kOver = 1u << 1;
    static constexpr uint32_t kDown = 1u << 2;
    static constexpr uint32_t kHitTest = 1u << 3;

    explicit MoxButtonInst(MoxCharacter* character);
    ~MoxButtonInst() override;
    void ReleaseChildren() override { mDisplayList.Destroy(); }

    uint32_t GetState() const { return mnState; }
    void SetState(uint32_t state) { mnState = state; }
    MoxDisplayList& GetDisplayList() { return mDisplayList; }

private:
    uint32_t mnState = 0;
    MoxDisplayList mDisplayList;
};

// Dynamic texts: the layout step's metrics live here, the rest of the field in the item.
class MoxTextInst : public MoxCharacterInst {
public:
    explicit MoxTextInst(MoxCharacter* character) : MoxCharacterInst(character) {}

    uint32_t GetMaxScroll() const { return mnMaxScroll; }
    void SetMaxScroll(uint32_t v) { mnMaxScroll = v; }
    float GetTextWidth() const { return mfTextWidth; }
    void SetTextWidth(float v) { mfTextWidth = v; }
    float GetTextHeight() const { return mfTextHeight; }
    void SetTextHeight(float v) { mfTextHeight = v; }
    float GetMetric() const { return mfMetric; }
    void SetMetric(float v) { mfMetric = v; }
    bool IsMouseWheelEnabled() const { return mbMouseWheel; }
    void SetMouseWheelEnabled(bool on) { mbMouseWheel = on; }

private:
    uint32_t mnMaxScroll = 0;
    float mfTextWidth = 0.0f;
    float mfTextHeight = 0.0f;
    float mfMetric = 0.0f;
    bool mbMouseWheel = false;
};

struct MoxPlaceObject2;

// Sprites and loaded movies.
class MoxSpriteInstBase : public MoxCharacterInst {
public:
    // Flag bits: 0-23 clip-action event mask, 24 first frame pending, 25 playing, 26-27
    // custom-control kind.
    static constexpr uint32_t kEventMask = 0x00FFFFFFu;
    static constexpr uint32_t kFirstFramePending = 1u << 24;
    static constexpr uint32_t kPlaying = 1u << 25;
    static constexpr uint32_t kCustomControlShift = 26;
    static constexpr uint32_t kCustomControlMask = 3u << kCustomControlShift;

    ~MoxSpriteInstBase() override;
    void ReleaseChildren() override { mDisplayList.Destroy(); }

    int32_t mnFrame = -1;
    uint32_t mnFlags = kFirstFramePending | kPlaying;
    const MoxPlaceObject2* mpClipActions = nullptr; // the placement holding the clip actions
    int32_t mnActionFrame = 0;

    MoxDisplayList& GetDisplayList() { return mDisplayList; }

protected:
    explicit MoxSpriteInstBase(MoxCharacter* character);

    MoxDisplayList mDisplayList;
};

class MoxSpriteInst : public MoxSpriteInstBase {
public:
    explicit MoxSpriteInst(MoxCharacter* character) : MoxSpriteInstBase(character) {}
};

// The root clip of a loaded movie.
class MoxAnimationInst : public MoxSpriteInstBase {
public:
    // The movie character's image and every character from slot 1 on take the file; each of
    // those characters gains a use.
    MoxAnimationInst(MoxCharacter* movieCharacter, MoxFile* file);
    ~MoxAnimationInst() override;
    // Children are removed without unloading; the list itself stays.
    void ReleaseChildren() override { mDisplayList.RemoveAll(false); }

    // The digit after ':' at byte 10 of the image's header, 6 without ':'.
    int32_t GetScriptVersion() const;
    MoxFile* GetFile() const { return mpFile; }
    MoxCharacter* GetMovieCharacter() const { return mpMovieCharacter; }

    uint32_t mnTimeAccumulator = 0;

private:
    MoxFile* mpFile = nullptr;                 // counted
    MoxCharacter* mpMovieCharacter = nullptr; // the image's slot 0
};

// The instance of the class for the character's type: a level for null; null (reported) for a
// type that has no instance class. Loaded movies are made by their own constructor.
MoxCharacterInst* MakeCharacterInst(MoxCharacter* character);
