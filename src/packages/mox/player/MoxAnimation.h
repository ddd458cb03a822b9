#pragma once
// The movie image and its fix-up. A movie reaches the runtime as one block of bytes (the image)
// in which every reference is a 32-bit offset from its start, plus a companion constant file
// holding the constant items of its action streams. The image keeps its bytes: the fix-up checks
// every offset, count, ID and index against the two blocks and decodes the image into the native
// model below (characters, timelines, frame controls, imports, exports), which also holds the
// run-time slots (use counts, file references, host handles, label hashes, prepared streams).
// The undo releases the model and the host resources; the image bytes are never written, so a
// resident image can be fixed up, undone and fixed up again.
//
// Image layout (little-endian, 32-bit words):
//   header bytes 8-9 ":1" (offset form), 10-11 ":d" (script version d; 6 without ':'),
//   12-13 ":4" (pointer size 4; passes without ':').
//   Character table: nCharacters offsets, one per ID, 0 = empty slot (an import fills it).
//   Character: u32 type, u32 placeholder 0x09876543, u16 0, u16 flags, u32 0, payload.
// Constant file: word 0x14 = offset of the movie character in the image, word 0x1c = offset of
// the 8-byte constant items {u32 kind, u32 value}, which run to the end of the file.
#include "packages/mox/player/MoxActionStream.h"
#include "packages/mox/script/MoxMath.h"

#include <cstddef>
#include <cstdint>

class MoxFile;
class MoxNativeHash;
class MoxRenderableGeometry;
class MoxAnimation;

enum MoxCharacterType : uint32_t {
    MoxCharacterType_Shape = 1,
    MoxCharacterType_DynamicText = 2,
    MoxCharacterType_Font = 3,
    MoxCharacterType_Button = 4,
    MoxCharacterType_Sprite = 5,
    MoxCharacterType_Sound = 6,
    MoxCharacterType_Bitmap = 7,
    MoxCharacterType_Morph = 8,
    MoxCharacterType_Animation = 9,
    MoxCharacterType_StaticText = 10,
    MoxCharacterType_11 = 11,
    MoxCharacterType_12 = 12,
};

enum MoxControlType : uint32_t {
    MoxControlType_DoAction = 1,
    MoxControlType_FrameLabel = 2,
    MoxControlType_PlaceObject2 = 3,
    MoxControlType_RemoveObject2 = 4,
    MoxControlType_BackgroundColour = 5,
    MoxControlType_StartSound = 6,
    MoxControlType_StartSoundStream = 7,
    MoxControlType_DoInitAction = 8,
};

// The placeholder every character's parent word holds in a stored image.
constexpr uint32_t kMoxParentPlaceholder = 0x09876543u;

struct MoxBounds {
    float xMin, yMin, xMax, yMax;
};

struct MoxClipAction {
    uint32_t nEventFlags;
    uint32_t nKeyCode;
    MoxActionStream stream;
};

// PlaceObject2 flag bits.
constexpr uint32_t kMoxPlaceMove = 1u << 0;
constexpr uint32_t kMoxPlaceHasCharacter = 1u << 1;
constexpr uint32_t kMoxPlaceHasMatrix = 1u << 2;
constexpr uint32_t kMoxPlaceHasColourTransform = 1u << 3;
constexpr uint32_t kMoxPlaceHasRatio = 1u << 4;
constexpr uint32_t kMoxPlaceHasName = 1u << 5;
constexpr uint32_t kMoxPlaceHasClipActions = 1u << 7;

struct MoxPlaceObject2 {
    uint32_t nFlags;
    uint32_t nDepth;
    int32_t nCharacterID; // -1 = none
    MoxMatrix2x3 matrix;
    uint32_t nMultiplyColour;
    uint32_t nAddColour;
    float fRatio;
    const char* pName; // null = none
    uint32_t nClipDepth;
    bool bHasClipActionList; // a list was stored (possibly empty)
    uint32_t nClipActions;
    MoxClipAction* pClipActions;
};

struct MoxControl {
    uint32_t eType;
    uint32_t nWord;        // RemoveObject2 depth, BackgroundColour colour, StartSound sound ID
    int32_t nSpriteID;     // DoInitAction: negative once its actions ran
    const char* pLabel;    // FrameLabel
    MoxActionStream* pStream; // DoAction, DoInitAction
    MoxPlaceObject2* pPlace;  // PlaceObject2
};

struct MoxFrame {
    uint32_t nControls;
    MoxControl* pControls;
};

// The timeline of a sprite and of the movie character.
struct MoxMovie {
    uint32_t nFrames;
    MoxFrame* pFrames;
    MoxNativeHash* phLabels; // label -> frame number (integer value), made at fix-up

    // The frame of a label (letter case ignored; a label met again in a later frame names the
    // later one), or -1.
    int32_t labelToFrame(const char* label) const;
};

struct MoxCharacter;
class MoxRenderingContext;
class MoxRenderItem;

struct MoxButtonRecord {
    uint32_t nStateFlags;
    int32_t nCharacterID;
    MoxCharacter* pCharacter; // set when imports are resolved
    MoxMatrix2x3 matrix;
    float colourTransform[8]; // float form: four multiply then four add components
};

struct MoxButtonAction {
    uint32_t nCondition;
    MoxActionStream stream;
};

struct MoxStaticTextRecord {
    int32_t nFontID;
    float colourTransform[8];
    float x, y, fGlyphScale;
    uint32_t nGlyphs;
    int16_t* pGlyphs; // pairs: glyph index, advance in twentieths
};

// One character of a fixed-up image. The header fields are the run-time slots of the stored
// 16-byte header; the payload of the character's type follows.
struct MoxCharacter {
    uint32_t eType;
    MoxCharacter* pParentAnim;  // the movie character of the image holding this character
    uint16_t m_nRef;            // use count, saturating at 0xFFFF
    uint16_t m_nFlags;
    MoxFile* m_pAnimFile;       // counted: the file whose host resources the character uses
    MoxAnimation* pImage;       // the image model holding this character
    uint32_t nImageOffset;      // where the character lies in the image

    struct Shape {
        MoxBounds bounds;
        MoxRenderableGeometry* pRenderUnit;
    };
    struct DynamicText {
        MoxBounds bounds;
        int32_t nFontID;
        uint32_t nAlign;
        uint32_t nColour;
        float fHeight;
        const char* pInitialText;
        const char* pVariableName;
    };
    struct Font {
        const char* pName;
        uint32_t nGlyphs;
        int32_t* pGlyphIDs;
        MoxCharacter** apGlyphs; // set when imports are resolved
    };
    struct Button {
        MoxBounds bounds;
        uint32_t nHitTriangles;
        uint32_t nHitVertices;
        float* pHitVertices;      // x, y pairs
        int16_t* pHitTriangles;   // three indices each
        uint32_t nRecords;
        MoxButtonRecord* pRecords;
        uint32_t nActions;
        MoxButtonAction* pActions;
        bool bHasSounds;
        int32_t aSoundIDs[4];
        MoxCharacter* apSounds[4];
    };
    struct Sound {
        void* zID; // host sound handle
    };
    struct Bitmap {
        void* zID; // host texture handle, set on first use
    };
    struct Morph {
        int32_t nStartID, nEndID;
        MoxCharacter* pStart;
        MoxCharacter* pEnd;
    };
    struct StaticText {
        MoxBounds bounds;
        MoxMatrix2x3 matrix;
        uint32_t nRecords;
        MoxStaticTextRecord* pRecords;
    };

    union {
        Shape shape;
        DynamicText text;
        Font font;
        Button button;
        MoxMovie sprite; // sprites; the movie character keeps its timeline in its image model
        Sound sound;
        Bitmap bitmap;
        Morph morph;
        StaticText staticText;
    };

    // Shape flags: bits 0-14 the bitmap ID the fills use; bit 15 textures pending.
    static constexpr uint16_t kShapeTextureMask = 0x7FFF;
    static constexpr uint16_t kShapeTexturesPending = 0x8000;
    // Bitmap flags.
    static constexpr uint16_t kBitmapLoaded = 0x1;
    static constexpr uint16_t kBitmapBoundElsewhere = 0x2;
    // Other types: bit 0 marks a character made at run time (no movie file).
    static constexpr uint16_t kMadeAtRunTime = 0x1;

    // Run-time header set-up (after the payload is decoded).
    void Init();
    // Use counting: saturates at 0xFFFF (reported); a release at 0 is reported and stays 0.
    // The release that reaches 0 drops the file reference.
    void AddRef();
    void Release();
    // Takes a reference to the new file before dropping the old one; the same file does nothing.
    void SetAnimFile(MoxFile* file);
    // Before a shape is first drawn: while its textures are pending (bit 15), loads and binds the
    // textures of every bitmap of its movie and clears the pending bit of every shape of it.
    void PrepareDraw();
    // The timeline of a sprite or movie character, else null.
    MoxMovie* GetMovie();
    // Draws the character for an item whose transform is already pushed: a shape adds one render
    // entry with its rendering unit; type 11 draws nothing; other types are reported. The context
    // is not used.
    void Render(MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel, MoxRenderItem* item);
    // Widens `bounds` (not reset first) by the character's bounds rectangle mapped through
    // `matrix`: shapes and static texts; type 11 adds nothing; other types are reported.
    void GetBounds(MoxBounds& bounds, const MoxMatrix2x3* matrix) const;
};

struct MoxImport {
    const char* pMovieName;
    const char* pSymbolName;
    uint32_t nID;       // the slot of this movie's table that the import fills
    MoxFile* pFile;     // counted reference to the imported movie's file
};

struct MoxExport {
    const char* pName;
    int32_t nID; // negative once a package export's init actions ran
};

// Why a fix-up refused an image (kMoxFixUpOk on success).
enum MoxFixUpResult : int32_t {
    kMoxFixUpOk = 0,
    kMoxFixUpNotDecoupled,
    kMoxFixUpWrongPointerSize,
    kMoxFixUpAlreadyFixedUp,
    kMoxFixUpBadConstantFile,
    kMoxFixUpBadImage,
    kMoxFixUpBadStream,
    kMoxFixUpNoMemory,
};

// The decoded image: the movie character's payload and the bookkeeping of its native model.
class MoxAnimation {
public:
    // Header tests on the stored bytes (the image must hold at least 14 bytes).
    static bool IsBuiltForDecoupling(const uint8_t* image, size_t size);
    static bool CheckCorrectPtrSize(const uint8_t* image, size_t size);
    static int32_t GetScriptVersion(const uint8_t* image, size_t size);

    // Validates and decodes an image with its constant file, asks the host for geometry and
    // sounds, prepares the action streams in their fixed order and requests the imported movies
    // by name through the runtime's file list. `file` (may be null) names the movie in messages
    // and becomes the owner of the shapes' geometry. A refused image is reported with the
    // runtime's message, gets no model (null) and leaves no host resource behind.
    static MoxAnimation* FixUp(const uint8_t* image, size_t imageSize, const uint8_t* constants,
                               size_t constantsSize, uintptr_t hostData, MoxFile* file,
                               MoxFixUpResult* result = nullptr);
    // Releases the model: use counts of import-filled slots, render units, sounds, textures (to
    // the runtime's free-texture queue), import file references, label hashes, prepared streams.
    static void UndoFixUp(MoxAnimation* animation);

    // Fills the import slots from the imported movies' exports and resolves character
    // references (glyphs, button records and sounds, morphs) and binds bitmaps.
    void ResolveImports(uintptr_t hostData);
    // Gives up what the imports hold: the use counts of import-filled slots (emptied again) and
    // the references to the imported files. The undo does this first; the shutdown does it for
    // every file before undoing any, so that no image is undone while another still points
    // into it and files importing each other cannot keep each other alive.
    void ReleaseImports();

    int32_t FindImport(int32_t characterID) const;
    int32_t FindExportedId(int32_t importIndex) const;
    int32_t FindCharacterIndex(const MoxCharacter* character) const;
    // The character exported under `name` (exact comparison), or null.
    MoxCharacter* FindExportByName(const char* name, int32_t* id = nullptr) const;
    // Clears the init-action marks of every timeline and every export, so that a later instance
    // of the resident image runs its init actions anew.
    void RestoreInitActionMarks();

    MoxCharacter* GetMovieCharacter() const { return mpCharacters ? mpCharacters[0] : nullptr; }
    MoxCharacter* GetCharacter(int32_t id) const
    {
        return id >= 0 && uint32_t(id) < nCharacters ? mpCharacters[id] : nullptr;
    }
    bool IsImportSlot(int32_t id) const
    {
        return id >= 0 && uint32_t(id) < nCharacters && mpImportSlot[id] != 0;
    }
    int32_t GetScriptVersion() const { return mnScriptVersion; }
    const uint8_t* GetImage() const { return mpImage; }
    size_t GetImageSize() const { return mnImageSize; }

    MoxMovie movie;            // the main timeline
    uint32_t nCharacters = 0;
    uint32_t nStageWidth = 0;
    uint32_t nStageHeight = 0;
    uint32_t nMsPerFrame = 0;
    uint32_t nImports = 0;
    MoxImport* aImports = nullptr;
    uint32_t nExports = 0;
    MoxExport* aExports = nullptr;
    int32_t nConstantIndex = 0; // the running constant index while streams are prepared or restored

    MoxAnimation() = default;
    ~MoxAnimation();
    MoxAnimation(const MoxAnimation&) = delete;
    MoxAnimation& operator=(const MoxAnimation&) = delete;
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);

    // Native storage of the model: chunks from the runtime's general pool, freed together. The
    // bytes are not cleared (the decoder value-initialises what it places there).
    void* Allocate(size_t bytes);

private:
    friend class MoxImageDecoder;
    struct Chunk;

    const uint8_t* mpImage = nullptr;
    size_t mnImageSize = 0;
    MoxFile* mpFile = nullptr; // not counted: the file owns the model
    int32_t mnScriptVersion = 6;
    MoxCharacter** mpCharacters = nullptr;
    uint8_t* mpImportSlot = nullptr; // 1 where an import fills the slot
    bool mbImportsResolved = false;
    Chunk* mpChunks = nullptr;
    MoxAnimation* mpNextLive = nullptr; // the runtime's list of fixed-up images
};

// The number of images fixed up and not yet undone.
int32_t MoxGetLiveImageCount();
