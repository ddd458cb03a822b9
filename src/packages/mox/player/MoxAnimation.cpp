/*
 * Turns a stored movie image and its constant file into a native model, and takes that model apart
 * again. FixUp checks both headers, then a decoder works in two phases: Decode copies the checked
 * tables, characters and timelines out of the image, and Acquire takes host resources, prepares
 * action streams and looks up imported files. ResolveImports later fills the slots borrowed from
 * other movies, and PrepareDraw loads textures when a shape is first drawn. UndoFixUp accepts a
 * half-built model and walks its slots in Acquire's order, because both share one running constant
 * index. Live models are chained in a list that exposes a second fix-up of the same image.
 */
#include "packages/mox/player/MoxAnimation.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxRenderable.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

#include <cstring>
#include <new>

namespace {

// Head of a chain linked through mpNextLive. FixUp puts a model here before decoding it and
// UndoFixUp takes it out, so failed models leave the chain and the count as they were.
MoxAnimation* spLiveImages = nullptr;
int32_t snLiveImages = 0;

// Builds the word byte by byte, least significant first, so the pointer needs no alignment: bytes
// 78 56 34 12 give 0x12345678. Nothing is checked here; the caller must already know that four
// bytes lie inside the buffer.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float ReadF32(const uint8_t* p)
{
    // The bits go through an integer and memcpy because reading the bytes through a float pointer
    // would break the aliasing and alignment rules.
    uint32_t bits = ReadU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

const char* FileNameOf(const MoxFile* file) { return file ? file->GetName().CStr() : ""; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Constant file

bool MoxConstantFile::GetItem(uint32_t i, uint32_t* kind, uint32_t* value) const
{
    // nItems counts whole 8-byte items up to the end of the file, so an index that passes this
    // test has all its bytes inside. On failure kind and value are left as the caller had them.
    if (i >= nItems)
        return false;
    const uint8_t* p = pData + nItemsOffset + size_t(i) * 8;
    *kind = ReadU32(p);
    *value = ReadU32(p + 4);
    return true;
}

const char* MoxConstantFile::GetString(uint32_t offset) const
{
    if (offset >= nSize)
        return nullptr;
    // The search is limited to the bytes left after the offset. A text that runs to the end of the
    // file without a terminator therefore gives null instead of reading on.
    const void* end = std::memchr(pData + offset, 0, nSize - offset);
    return end ? reinterpret_cast<const char*>(pData + offset) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Characters

void MoxCharacter::Init()
{
    // Acquire calls this for a freshly decoded character that holds no file yet, so the pointer is
    // simply cleared. On a character that has a file this would lose the reference without
    // releasing it; SetAnimFile is the way to do that.
    m_pAnimFile = nullptr;
    m_nRef = 0;
    switch (eType) {
    case MoxCharacterType_Shape:
        // The masked bits hold the ID of the shape's bitmap character. A shape with 0 there has no
        // texture, so the pending bit is cleared and PrepareDraw returns early for it.
        if (m_nFlags & kShapeTextureMask)
            m_nFlags |= kShapeTexturesPending;
        else
            m_nFlags &= uint16_t(~kShapeTexturesPending);
        break;
    case MoxCharacterType_Bitmap:
        // Stored flag bits must not pass for run-time state. If the loaded bit stayed set,
        // PrepareDraw would skip the load and UndoFixUp would queue a texture that was never
        // loaded.
        m_nFlags &= uint16_t(~(kBitmapLoaded | kBitmapBoundElsewhere));
        break;
    default:
        MOX_ASSERT(eType >= 1 && eType <= 12, "false");
        break;
    }
}

// Counts a user of the character. Its file must be set first: the assertion wants one for shapes
// and bitmaps, and for other types unless they are the movie character or made at run time. The
// count stops at 0xFFFF with a report, because wrapping to 0 would make a character in use look
// unused.
void MoxCharacter::AddRef()
{
    const bool needsFile = eType == MoxCharacterType_Shape || eType == MoxCharacterType_Bitmap ||
                           (eType != MoxCharacterType_Animation && !(m_nFlags & kMadeAtRunTime));
    if (needsFile)
        MOX_ASSERT(m_pAnimFile != nullptr, "this->m_pAnimFile.pData != NULL && \"pData should not be NULL!\"");
    if (m_nRef < 0xFFFF)
        ++m_nRef;
    else
        MoxReportAssert("false && \"MOX_RENDER_MAX_REFCOUNT hit for pCharacter\"", __FILE__, __LINE__);
}

void MoxCharacter::Release()
{
    // A release at 0 is reported and leaves 0: wrapping to 0xFFFF would pin the character and
    // its movie file for good.
    if (m_nRef == 0) {
        MoxReportAssert("m_shapeData.m_nRef > 0 && \"pCharacter ref count hitting negative values\"", __FILE__,
                        __LINE__);
        return;
    }
    // The last user gone means the character lets go of its movie file. The character's own
    // storage is not freed here.
    if (--m_nRef == 0)
        SetAnimFile(nullptr);
}

// Swaps the counted file reference. Setting the same file again returns early and changes no
// count. The new file is counted before the old one is released, and the field is switched in
// between, so anything the release sets off already sees the new file.
void MoxCharacter::SetAnimFile(MoxFile* file)
{
    if (file == m_pAnimFile)
        return;
    if (file)
        file->AddRef();
    MoxFile* old = m_pAnimFile;
    m_pAnimFile = file;
    if (old)
        old->Release();
}

// Called for a shape about to be drawn. The first pending shape does the work for its whole movie:
// the loop loads or binds the bitmaps and clears the pending bit of the shapes it meets, so later
// shapes of that movie return at the pending test.
void MoxCharacter::PrepareDraw()
{
    if (eType == MoxCharacterType_11)
        return;
    if (eType != MoxCharacterType_Shape) {
        MoxReportAssert("NOT_REACHED", __FILE__, __LINE__);
        return;
    }
    if (!(m_nFlags & kShapeTexturesPending))
        return;
    MoxAnimation* movie = pImage;
    if (!movie)
        return;
    // The result feeds just the assertion below. The loop goes through all bitmaps of the movie
    // and not merely the one this shape names.
    MoxCharacter* named = movie->GetCharacter(m_nFlags & kShapeTextureMask);
    MOX_ASSERT(named && named->eType == MoxCharacterType_Bitmap,
               "pParentAnim->animation.apCharacters[m_shapeData.m_textID]->eType == MoxCharacterType_Bitmap");
    // Tells the host which texture belongs to a character ID of a given file. A null file or a
    // missing hook makes it do nothing, so the calls below need no tests of their own.
    auto bind = [](MoxFile* file, int32_t id, void* texture) {
        if (file && gMoxFuncs.pfnBindTexture)
            gMoxFuncs.pfnBindTexture(file->GetHostData(), id, texture);
    };
    auto load = [](MoxFile* file, int32_t id) -> void* {
        return gMoxFuncs.pfnLoadTexture ? gMoxFuncs.pfnLoadTexture(file->GetHostData(), id) : nullptr;
    };
    for (uint32_t i = 0; i < movie->nCharacters; ++i) {
        MoxCharacter* c = movie->GetCharacter(int32_t(i));
        if (!c)
            continue;
        if (c->eType == MoxCharacterType_Shape) {
            c->m_nFlags &= uint16_t(~kShapeTexturesPending);
            continue;
        }
        if (c->eType != MoxCharacterType_Bitmap)
            continue;
        // Read afresh for each bitmap because the shape branch above also clears this shape's own
        // bit. With the shape in slot 5, a bitmap in slot 3 sees true and one in slot 8 sees
        // false.
        const bool stillPending = (m_nFlags & kShapeTexturesPending) != 0;
        // A loaded bitmap is not loaded again, at most bound again. One that came with another
        // file is bound under this movie's slot number, and the bound-elsewhere bit stops repeats
        // unless the shape is still pending. One without a file is bound while the shape is
        // pending.
        if (c->m_nFlags & kBitmapLoaded) {
            if (c->m_pAnimFile && c->m_pAnimFile != m_pAnimFile) {
                if (!(c->m_nFlags & kBitmapBoundElsewhere) || stillPending) {
                    bind(m_pAnimFile, int32_t(i), c->bitmap.zID);
                    c->m_nFlags |= kBitmapBoundElsewhere;
                }
            } else if (!c->m_pAnimFile && stillPending) {
                bind(m_pAnimFile, int32_t(i), c->bitmap.zID);
            }
            continue;
        }
        // A negative result means the slot is this movie's own bitmap. Otherwise the bitmap was
        // borrowed and the host knows its texture under the exporting movie's number.
        const int32_t import = movie->FindImport(int32_t(i));
        if (import < 0) {
            // The texture comes through the shape's file, or through the first export of the
            // movie whose character has one.
            MoxFile* file = m_pAnimFile;
            uint32_t e = 0;
            for (; !file && e < movie->nExports; ++e) {
                // A negative export ID is a run-time mark on the same character, so the sign is
                // dropped before the lookup: -3 and 3 both name slot 3.
                MoxCharacter* exported = movie->GetCharacter(movie->aExports[e].nID < 0 ? -movie->aExports[e].nID
                                                                                          : movie->aExports[e].nID);
                if (exported && exported->m_pAnimFile)
                    file = exported->m_pAnimFile;
            }
            if (!file) {
                // Without a file the host cannot be asked: the bitmap stays unloaded.
                MoxReportAssert("ii != pParentAnim->animation.nExports", __FILE__, __LINE__);
                continue;
            }
            // The host is asked with this movie's own slot number. The loaded bit is set whatever
            // came back, so a load that gave null is not repeated at the next draw.
            c->bitmap.zID = load(file, int32_t(i));
            bind(file, int32_t(i), c->bitmap.zID);
            c->m_nFlags |= kBitmapLoaded;
        } else {
            // Load by the exporter's number, then bind in both files. If slot 7 here imports
            // character 3 of another movie, the texture is loaded as 3 from that file, bound as 7
            // in the shape's file and bound as 3 in the exporter's. Without a file or a matching
            // export the bitmap stays unloaded.
            const int32_t exported = movie->FindExportedId(import);
            if (!c->m_pAnimFile || exported < 0)
                continue;
            c->bitmap.zID = load(c->m_pAnimFile, exported);
            bind(m_pAnimFile, int32_t(i), c->bitmap.zID);
            bind(c->m_pAnimFile, exported, c->bitmap.zID);
            c->m_nFlags |= kBitmapLoaded | kBitmapBoundElsewhere;
        }
    }
}

// Gives the timeline of a character that has one. The movie character's timeline is kept in the
// image model and not in the character, so it is reached through pImage; other types give null.
MoxMovie* MoxCharacter::GetMovie()
{
    if (eType == MoxCharacterType_Sprite)
        return &sprite;
    if (eType == MoxCharacterType_Animation && pImage)
        return &pImage->movie;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Image model storage

struct MoxAnimation::Chunk {
    // Header of one storage chunk; the data follows it, rounded up to a multiple of 16. size
    // counts data bytes without the header, and used is how many of them are handed out.
    Chunk* next;
    size_t size;
    size_t used;
};

// Declared noexcept so that a null from the allocator makes the new expression yield null without
// running the constructor. The null test in FixUp depends on this.
void* MoxAnimation::operator new(size_t size) noexcept { return MoxNonGCAllocSized(uint32_t(size)); }
void MoxAnimation::operator delete(void* block, size_t) { MoxNonGCFreeSized(block); }

// Hands out model storage from chunks by moving a fill mark. Blocks cannot be freed singly; they
// go with the model. Sizes are rounded up to 16, so 20 bytes take 32, and a request for 0 still
// takes 16 and gets an address of its own. Null means no memory.
void* MoxAnimation::Allocate(size_t bytes)
{
    bytes = (bytes + 15) & ~size_t(15);
    if (bytes == 0)
        bytes = 16;
    const size_t header = (sizeof(Chunk) + 15) & ~size_t(15);
    if (!mpChunks || mpChunks->size - mpChunks->used < bytes) {
        // A chunk offers at least 16 KiB of data. A larger request gets a chunk of exactly its own
        // size, which is full from the start.
        size_t size = bytes > 16384 ? bytes : 16384;
        // The allocator takes a 32-bit size, so a total that the cast would cut short is refused
        // here.
        if (header + size > 0xFFFFFFF0u)
            return nullptr;
        auto* chunk = static_cast<Chunk*>(MoxNonGCAllocSized(uint32_t(header + size)));
        if (!chunk)
            return nullptr;
        chunk->size = size;
        chunk->used = 0;
        // Keep the chunk with room in front when an oversized block gets a chunk of its own.
        if (mpChunks && size == bytes && mpChunks->size - mpChunks->used > 0) {
            // The oversized chunk goes in second place. Only the front chunk is tried for new
            // blocks, so putting a full chunk in front would waste the room left in the old one.
            chunk->next = mpChunks->next;
            mpChunks->next = chunk;
        } else {
            chunk->next = mpChunks;
            mpChunks = chunk;
        }
        chunk->used = bytes;
        return reinterpret_cast<uint8_t*>(chunk) + header;
    }
    uint8_t* data = reinterpret_cast<uint8_t*>(mpChunks) + header + mpChunks->used;
    mpChunks->used += bytes;
    return data;
}

// Frees raw chunks and runs no destructor for the objects inside them. Render units, sounds, label
// tables and file references must be given back first, which UndoFixUp does before it deletes the
// model.
MoxAnimation::~MoxAnimation()
{
    while (mpChunks) {
        // The link lives inside the chunk, so it has to be read before the chunk is freed.
        Chunk* next = mpChunks->next;
        MoxNonGCFreeSized(mpChunks);
        mpChunks = next;
    }
}

int32_t MoxGetLiveImageCount() { return snLiveImages; }

// ---------------------------------------------------------------------------------------------
// Header

bool MoxAnimation::IsBuiltForDecoupling(const uint8_t* image, size_t size)
{
    // Three header fields are each a colon and one digit, at bytes 8, 10 and 12. With ":1:7:4"
    // there, the image is built for decoupling, has script version 7 and uses 4-byte pointers.
    return size >= 10 && image[8] == ':' && image[9] == '1';
}

bool MoxAnimation::CheckCorrectPtrSize(const uint8_t* image, size_t size)
{
    if (size < 14)
        return false;
    // An image without the pointer-size field is accepted. When the field is there its digit must
    // be 4, so ":8" is refused.
    if (image[12] != ':')
        return true;
    return image[13] - '0' == 4;
}

int32_t MoxAnimation::GetScriptVersion(const uint8_t* image, size_t size)
{
    // Images without the version field count as version 6. The digit is not checked against a
    // range here.
    if (size < 12 || image[10] != ':')
        return 6;
    return image[11] - '0';
}

// ---------------------------------------------------------------------------------------------
// Decoding

// Reads a stored image into the native model. Every offset, count and ID is checked against the
// image and constant-file sizes; the first failure names what was wrong and where.
class MoxImageDecoder {
public:
    // Stores references and pointers without owning them. The decoder lives on the stack of FixUp
    // and must not outlast the model, the image or the constant table.
    MoxImageDecoder(MoxAnimation& a, const uint8_t* image, size_t size, MoxFile* file)
        : A(a), mpImage(image), mnSize(size), mpFile(file)
    {
    }

    bool Decode(uint32_t movieOffset);
    bool Acquire(const MoxConstantFile& constants, uintptr_t hostData);
    MoxFixUpResult Result() const { return meResult; }

private:
    // Keeps and prints just the first failure, so a later one cannot hide the cause. Returning
    // false lets a caller fail in one statement, and meResult lets a caller make several
    // allocations and test once after them.
    bool Fail(const char* what, uint32_t offset, MoxFixUpResult result = kMoxFixUpBadImage)
    {
        if (meResult == kMoxFixUpOk) {
            meResult = result;
            MoxDebugPrintf(0, "FILE[%s.swf] IS DAMAGED: %s (offset 0x%X)\n", FileNameOf(mpFile), what, offset);
        }
        return false;
    }
    // Compares with the room left instead of adding, so a huge size cannot wrap. In a 96-byte
    // image, 8 bytes at offset 90 fail because only 6 remain. Offsets are 64-bit, so adding a
    // field position to a 32-bit offset cannot wrap either.
    bool Has(uint64_t offset, uint64_t bytes) const { return offset <= mnSize && bytes <= mnSize - offset; }
    bool U32(uint64_t offset, uint32_t& out)
    {
        if (!Has(offset, 4))
            return Fail("word past the end", uint32_t(offset));
        out = ReadU32(mpImage + offset);
        return true;
    }
    bool I32(uint64_t offset, int32_t& out)
    {
        uint32_t v;
        if (!U32(offset, v))
            return false;
        out = int32_t(v);
        return true;
    }
    // Fills n floats in a row from the address given. Callers pass the first member of a bounds or
    // a matrix, so those members must stay adjacent and in stored order. Nothing is written when
    // the range check fails.
    bool F32s(uint64_t offset, float* out, int n)
    {
        if (!Has(offset, uint64_t(n) * 4))
            return Fail("floats past the end", uint32_t(offset));
        for (int i = 0; i < n; ++i)
            out[i] = ReadF32(mpImage + offset + uint64_t(i) * 4);
        return true;
    }
    // An array of `count` elements of `elem` bytes at a non-zero offset inside the image.
    bool Span(uint32_t offset, uint64_t count, uint64_t elem, const char* what)
    {
        // An empty array passes whatever its offset says, because nothing will be read from it.
        // For other counts the product is formed in 64 bits, where a 32-bit count times these
        // small element sizes cannot overflow.
        if (count == 0)
            return true;
        if (offset == 0 || !Has(offset, count * elem))
            return Fail(what, offset);
        return true;
    }
    // A NUL-terminated text ending inside the image; offset 0 gives null.
    bool Str(uint64_t fieldOffset, const char*& out)
    {
        uint32_t offset;
        if (!U32(fieldOffset, offset))
            return false;
        out = nullptr;
        if (offset == 0)
            return true;
        if (offset >= mnSize || !std::memchr(mpImage + offset, 0, mnSize - offset))
            return Fail("text does not end inside the image", offset);
        // The text is not copied. Labels and names in the model point into the image bytes, which
        // must stay in place as long as the model lives.
        out = reinterpret_cast<const char*>(mpImage + offset);
        return true;
    }
    bool Stream(uint64_t fieldOffset, MoxActionStream& s)
    {
        uint32_t offset;
        if (!U32(fieldOffset, offset))
            return false;
        // Offset 0 means no stream and is accepted; PrepareStream skips it. Just the start is
        // tested here, since the length is known only to the interpreter that decodes the stream.
        if (offset != 0 && offset >= mnSize)
            return Fail("action stream outside the image", offset);
        s.nOffset = offset;
        s.pPrepared = nullptr;
        return true;
    }
    // Checks the range and not whether the slot is filled, because an import may fill it later.
    // ResolveImports indexes the table with these IDs without testing them again. Where allowed, 0
    // means that nothing is named.
    bool CharacterId(int32_t id, bool allowNone, uint32_t where)
    {
        if (allowNone && id == 0)
            return true;
        if (id < 0 || uint32_t(id) >= A.nCharacters)
            return Fail("character ID outside the table", where);
        return true;
    }
    // Model storage for count elements, all value-initialised, so a half-decoded model has null
    // where an array is still to come and the undo can test for it. Null comes back for a count of
    // 0 as well as for lack of memory; the latter also sets meResult.
    template <typename T>
    T* Array(uint64_t count)
    {
        if (count == 0)
            return nullptr;
        void* p = A.Allocate(size_t(count) * sizeof(T));
        if (!p) {
            Fail("out of memory", 0, kMoxFixUpNoMemory);
            return nullptr;
        }
        return new (p) T[size_t(count)]();
    }

    bool Movie(uint32_t at, MoxMovie& movie);
    bool Control(uint32_t offset, MoxControl& control);
    bool Character(uint32_t id, uint32_t offset);
    bool Button(uint32_t at, MoxCharacter& c);
    bool StaticText(uint32_t at, MoxCharacter& c);
    bool PrepareStream(MoxActionStream& s);
    bool PrepareMovie(MoxMovie& movie);

    MoxAnimation& A;
    const uint8_t* mpImage;
    size_t mnSize;
    MoxFile* mpFile;
    const MoxConstantFile* mpConstants = nullptr;
    MoxFixUpResult meResult = kMoxFixUpOk;
};

// Decodes a timeline: a frame count, the offset of the frame array and a label word. Each frame is
// a control count and the offset of a list of control offsets. The movie and its sprites share
// this layout, so both come through here.
bool MoxImageDecoder::Movie(uint32_t at, MoxMovie& movie)
{
    uint32_t nFrames, framesOffset, labels;
    if (!U32(at, nFrames) || !U32(uint64_t(at) + 4, framesOffset) || !U32(uint64_t(at) + 8, labels))
        return false;
    // The image is expected to hold 0 here. Other values are reported and ignored, since
    // PrepareMovie builds the label table from the frame label controls.
    if (labels != 0)
        MoxReportAssert("!phLabels", __FILE__, __LINE__);
    if (!Span(framesOffset, nFrames, 8, "frame array outside the image"))
        return false;
    movie.nFrames = nFrames;
    movie.phLabels = nullptr;
    movie.pFrames = Array<MoxFrame>(nFrames);
    if (nFrames && !movie.pFrames)
        return false;
    for (uint32_t f = 0; f < nFrames; ++f) {
        const uint64_t fo = uint64_t(framesOffset) + uint64_t(f) * 8;
        // Span has covered the whole frame array, so these words can be read without a check each.
        uint32_t nControls = ReadU32(mpImage + fo);
        uint32_t controlsOffset = ReadU32(mpImage + fo + 4);
        if (!Span(controlsOffset, nControls, 4, "control array outside the image"))
            return false;
        MoxFrame& frame = movie.pFrames[f];
        frame.nControls = nControls;
        frame.pControls = Array<MoxControl>(nControls);
        if (nControls && !frame.pControls)
            return false;
        for (uint32_t k = 0; k < nControls; ++k) {
            // The list holds offsets and not the controls themselves. Offset 0 is the image
            // header, so it cannot be a control.
            uint32_t co = ReadU32(mpImage + controlsOffset + uint64_t(k) * 4);
            if (co == 0 || co >= mnSize)
                return Fail("frame control outside the image", co);
            if (!Control(co, frame.pControls[k]))
                return false;
        }
    }
    return true;
}

// Reads one frame control; its type is the first word and its data start at +4. What the type does
// not use stays as the array's initialisation left it.
bool MoxImageDecoder::Control(uint32_t offset, MoxControl& c)
{
    if (!U32(offset, c.eType))
        return false;
    const uint64_t o = offset;
    switch (c.eType) {
    case MoxControlType_DoAction:
        c.pStream = Array<MoxActionStream>(1);
        return c.pStream && Stream(o + 4, *c.pStream);
    case MoxControlType_FrameLabel:
        if (!Str(o + 4, c.pLabel))
            return false;
        // Str accepts offset 0 as no text, but PrepareMovie makes a table key from the label, so a
        // missing one is refused here.
        if (!c.pLabel)
            return Fail("frame label without text", offset);
        return true;
    case MoxControlType_PlaceObject2: {
        // One check covers the fixed 0x40 bytes, which is why the fields below are read directly
        // and the result of F32s is not looked at. The text and the action list lie elsewhere and
        // get their own checks.
        if (!Has(o, 0x40))
            return Fail("PlaceObject2 past the end", offset);
        MoxPlaceObject2* p = Array<MoxPlaceObject2>(1);
        if (!p)
            return false;
        c.pPlace = p;
        p->nFlags = ReadU32(mpImage + o + 4);
        p->nDepth = ReadU32(mpImage + o + 8);
        p->nCharacterID = int32_t(ReadU32(mpImage + o + 0x0c));
        F32s(o + 0x10, &p->matrix.a, 6);
        p->nMultiplyColour = ReadU32(mpImage + o + 0x28);
        p->nAddColour = ReadU32(mpImage + o + 0x2c);
        p->fRatio = ReadF32(mpImage + o + 0x30);
        if (!Str(o + 0x34, p->pName))
            return false;
        p->nClipDepth = ReadU32(mpImage + o + 0x38);
        uint32_t listOffset = ReadU32(mpImage + o + 0x3c);
        if (listOffset == 0)
            return true;
        uint32_t count, entries;
        if (!U32(listOffset, count) || !U32(uint64_t(listOffset) + 4, entries))
            return false;
        if (!Span(entries, count, 12, "clip actions outside the image"))
            return false;
        // Set for a list with no entries too, so a placement with an empty list can be told from
        // one without a list.
        p->bHasClipActionList = true;
        p->nClipActions = count;
        p->pClipActions = Array<MoxClipAction>(count);
        if (count && !p->pClipActions)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            // An entry is 12 bytes: event flags, key code and stream offset.
            const uint64_t e = uint64_t(entries) + uint64_t(i) * 12;
            p->pClipActions[i].nEventFlags = ReadU32(mpImage + e);
            p->pClipActions[i].nKeyCode = ReadU32(mpImage + e + 4);
            if (!Stream(e + 8, p->pClipActions[i].stream))
                return false;
        }
        return true;
    }
    case MoxControlType_RemoveObject2:
    case MoxControlType_BackgroundColour:
    case MoxControlType_StartSound:
        return U32(o + 4, c.nWord);
    case MoxControlType_DoInitAction: {
        int32_t sprite;
        if (!I32(o + 4, sprite))
            return false;
        // A stored image carries no marks: a negative sprite ID would read as "already ran".
        if (sprite < 0)
            return Fail("init actions with a negative sprite ID", offset);
        c.nSpriteID = sprite;
        c.pStream = Array<MoxActionStream>(1);
        return c.pStream && Stream(o + 8, *c.pStream);
    }
    default:
        return true; // StartSoundStream and unknown controls carry nothing the runtime reads
    }
}

// Decodes a button. All four arrays are checked against the image before storage is taken for
// them, so a damaged count fails before it leads to a large allocation.
bool MoxImageDecoder::Button(uint32_t at, MoxCharacter& c)
{
    const uint64_t o = at;
    if (!Has(o, 0x48))
        return Fail("button past the end", at);
    MoxCharacter::Button& b = c.button;
    F32s(o + 0x14, &b.bounds.xMin, 4);
    b.nHitTriangles = ReadU32(mpImage + o + 0x24);
    b.nHitVertices = ReadU32(mpImage + o + 0x28);
    uint32_t vertices = ReadU32(mpImage + o + 0x2c);
    uint32_t triangles = ReadU32(mpImage + o + 0x30);
    b.nRecords = ReadU32(mpImage + o + 0x34);
    uint32_t records = ReadU32(mpImage + o + 0x38);
    b.nActions = ReadU32(mpImage + o + 0x3c);
    uint32_t actions = ReadU32(mpImage + o + 0x40);
    uint32_t sounds = ReadU32(mpImage + o + 0x44);
    if (!Span(vertices, b.nHitVertices, 8, "button hit vertices outside the image") ||
        !Span(triangles, b.nHitTriangles, 6, "button hit triangles outside the image") ||
        !Span(records, b.nRecords, 68, "button records outside the image") ||
        !Span(actions, b.nActions, 8, "button actions outside the image"))
        return false;
    b.pHitVertices = Array<float>(uint64_t(b.nHitVertices) * 2);
    b.pHitTriangles = Array<int16_t>(uint64_t(b.nHitTriangles) * 3);
    b.pRecords = Array<MoxButtonRecord>(b.nRecords);
    b.pActions = Array<MoxButtonAction>(b.nActions);
    // Tests the result and not the pointers, because an array with count 0 is rightly null.
    if (meResult != kMoxFixUpOk)
        return false;
    F32s(vertices, b.pHitVertices, int(b.nHitVertices * 2));
    for (uint32_t t = 0; t < b.nHitTriangles * 3; ++t) {
        const uint8_t* p = mpImage + triangles + uint64_t(t) * 2;
        int16_t index = int16_t(uint16_t(p[0] | p[1] << 8));
        // An index must be below the vertex count: with 4 vertices, 0 to 3 pass and 4 fails.
        // Stored values from 0x8000 up read as negative and fail too. An index in the finished
        // array therefore falls on an existing vertex pair.
        if (index < 0 || uint32_t(index) >= b.nHitVertices)
            return Fail("button hit triangle index beyond its vertices", triangles);
        b.pHitTriangles[t] = index;
    }
    for (uint32_t r = 0; r < b.nRecords; ++r) {
        // A record takes 68 bytes. The last field read starts at 0x24 and has 8 floats, so it ends
        // at 0x24 + 0x20 = 0x44, which is exactly 68.
        const uint64_t ro = uint64_t(records) + uint64_t(r) * 68;
        MoxButtonRecord& rec = b.pRecords[r];
        rec.nStateFlags = ReadU32(mpImage + ro);
        rec.nCharacterID = int32_t(ReadU32(mpImage + ro + 4));
        if (!CharacterId(rec.nCharacterID, false, uint32_t(ro)))
            return false;
        F32s(ro + 0x0c, &rec.matrix.a, 6);
        F32s(ro + 0x24, rec.colourTransform, 8);
    }
    for (uint32_t a = 0; a < b.nActions; ++a) {
        const uint64_t ao = uint64_t(actions) + uint64_t(a) * 8;
        b.pActions[a].nCondition = ReadU32(mpImage + ao);
        if (!Stream(ao + 4, b.pActions[a].stream))
            return false;
    }
    // The sound block is optional. When present it holds exactly four IDs, and 0 among them means
    // that place has no sound.
    if (sounds != 0) {
        if (!Span(sounds, 4, 4, "button sounds outside the image"))
            return false;
        b.bHasSounds = true;
        for (int s = 0; s < 4; ++s) {
            b.aSoundIDs[s] = int32_t(ReadU32(mpImage + sounds + uint64_t(s) * 4));
            if (!CharacterId(b.aSoundIDs[s], true, sounds))
                return false;
        }
    }
    return true;
}

// Decodes a static text and its runs. Each run has its own font, colour, position and scale, and
// points to its own glyph list, so the glyph range is checked run by run.
bool MoxImageDecoder::StaticText(uint32_t at, MoxCharacter& c)
{
    const uint64_t o = at;
    if (!Has(o, 0x40))
        return Fail("static text past the end", at);
    MoxCharacter::StaticText& t = c.staticText;
    F32s(o + 0x10, &t.bounds.xMin, 4);
    F32s(o + 0x20, &t.matrix.a, 6);
    t.nRecords = ReadU32(mpImage + o + 0x38);
    uint32_t records = ReadU32(mpImage + o + 0x3c);
    if (!Span(records, t.nRecords, 56, "static text records outside the image"))
        return false;
    t.pRecords = Array<MoxStaticTextRecord>(t.nRecords);
    if (t.nRecords && !t.pRecords)
        return false;
    for (uint32_t r = 0; r < t.nRecords; ++r) {
        const uint64_t ro = uint64_t(records) + uint64_t(r) * 56;
        MoxStaticTextRecord& rec = t.pRecords[r];
        rec.nFontID = int32_t(ReadU32(mpImage + ro));
        F32s(ro + 0x04, rec.colourTransform, 8);
        rec.x = ReadF32(mpImage + ro + 0x24);
        rec.y = ReadF32(mpImage + ro + 0x28);
        rec.fGlyphScale = ReadF32(mpImage + ro + 0x2c);
        rec.nGlyphs = ReadU32(mpImage + ro + 0x30);
        uint32_t glyphs = ReadU32(mpImage + ro + 0x34);
        if (!Span(glyphs, rec.nGlyphs, 4, "glyph entries outside the image"))
            return false;
        // A glyph entry is two 16-bit values, so 3 glyphs take 12 bytes in the image and become 6
        // array elements. Readers must step through the array in pairs.
        rec.pGlyphs = Array<int16_t>(uint64_t(rec.nGlyphs) * 2);
        if (rec.nGlyphs && !rec.pGlyphs)
            return false;
        for (uint32_t g = 0; g < rec.nGlyphs * 2; ++g) {
            const uint8_t* p = mpImage + glyphs + uint64_t(g) * 2;
            rec.pGlyphs[g] = int16_t(uint16_t(p[0] | p[1] << 8));
        }
    }
    return true;
}

// Decodes the character at the given offset into a table slot. The common header is 16 bytes and
// the data of the type follow it. Links to other characters are kept as IDs, because their slots
// may still be empty.
bool MoxImageDecoder::Character(uint32_t id, uint32_t offset)
{
    const uint64_t o = offset;
    if (!Has(o, 16))
        return Fail("character header past the end", offset);
    MoxCharacter* c = Array<MoxCharacter>(1);
    if (!c)
        return false;
    // Put into the table before its data are read, so that after a failure further down UndoFixUp
    // still reaches it.
    A.mpCharacters[id] = c;
    c->eType = ReadU32(mpImage + o);
    c->pImage = &A;
    c->nImageOffset = offset;
    // The stored parent word must hold the known placeholder. The real parent is set in Acquire.
    if (ReadU32(mpImage + o + 4) != kMoxParentPlaceholder) {
        MoxReportAssert("(uintptr_t)apCharacters[i]->pParentAnim == 0x09876543", __FILE__, __LINE__);
        return Fail("character without its parent placeholder", offset);
    }
    // The flags are the upper half of the word at +8, stored low byte first.
    c->m_nFlags = uint16_t(mpImage[o + 10] | mpImage[o + 11] << 8);
    switch (c->eType) {
    case MoxCharacterType_Shape: {
        if (!F32s(o + 0x10, &c->shape.bounds.xMin, 4))
            return false;
        uint32_t self;
        if (!U32(o + 0x20, self))
            return false;
        // The word repeats the character's own slot number. A difference is asserted but does not
        // refuse the image.
        MOX_ASSERT(self == id, "(intptr_t)apCharacters[i]->shape.pRenderUnit == i");
        return true;
    }
    case MoxCharacterType_DynamicText: {
        if (!Has(o, 0x44))
            return Fail("dynamic text past the end", offset);
        MoxCharacter::DynamicText& t = c->text;
        F32s(o + 0x10, &t.bounds.xMin, 4);
        t.nFontID = int32_t(ReadU32(mpImage + o + 0x20));
        // The low four bits hold the alignment; the rest of the word is dropped.
        t.nAlign = ReadU32(mpImage + o + 0x24) & 0xF;
        t.nColour = ReadU32(mpImage + o + 0x28);
        t.fHeight = ReadF32(mpImage + o + 0x2c);
        return Str(o + 0x3c, t.pInitialText) && Str(o + 0x40, t.pVariableName);
    }
    case MoxCharacterType_Font: {
        MoxCharacter::Font& f = c->font;
        uint32_t glyphs;
        if (!Str(o + 0x10, f.pName) || !U32(o + 0x14, f.nGlyphs) || !U32(o + 0x18, glyphs))
            return false;
        if (!Span(glyphs, f.nGlyphs, 4, "font glyph table outside the image"))
            return false;
        // The IDs are filled in now, while the pointers stay null until ResolveImports, because a
        // glyph may be an imported character.
        f.pGlyphIDs = Array<int32_t>(f.nGlyphs);
        f.apGlyphs = Array<MoxCharacter*>(f.nGlyphs);
        if (meResult != kMoxFixUpOk)
            return false;
        for (uint32_t g = 0; g < f.nGlyphs; ++g) {
            f.pGlyphIDs[g] = int32_t(ReadU32(mpImage + glyphs + uint64_t(g) * 4));
            if (!CharacterId(f.pGlyphIDs[g], false, glyphs))
                return false;
        }
        return true;
    }
    case MoxCharacterType_Button:
        return Button(offset, *c);
    case MoxCharacterType_Sprite:
        // A sprite's timeline words follow its 16-byte header, just as the movie character's do.
        return Movie(offset + 0x10, c->sprite);
    case MoxCharacterType_Sound:
    case MoxCharacterType_Bitmap: {
        uint32_t self;
        if (!U32(o + 0x10, self))
            return false;
        if (c->eType == MoxCharacterType_Sound)
            MOX_ASSERT(self == id, "(intptr_t)apCharacters[i]->sound.zID == i");
        else
            MOX_ASSERT(self == id, "(intptr_t)apCharacters[i]->bitmap.zID == i");
        return true;
    }
    case MoxCharacterType_Morph:
        if (!I32(o + 0x10, c->morph.nStartID) || !I32(o + 0x14, c->morph.nEndID))
            return false;
        return CharacterId(c->morph.nStartID, false, offset) && CharacterId(c->morph.nEndID, false, offset);
    case MoxCharacterType_Animation:
        // The movie character is decoded by Decode; another one in the table is a damaged image.
        if (id != 0) {
            MoxReportAssert("i == 0", __FILE__, __LINE__);
            return Fail("movie character outside slot 0", offset);
        }
        return true;
    case MoxCharacterType_StaticText:
        return StaticText(offset, *c);
    case MoxCharacterType_12:
        return true;
    default:
        // Type 11 and unknown types carry nothing the runtime reads.
        MoxReportAssert("NOT_REACHED", __FILE__, __LINE__);
        return true;
    }
}

// First phase: reads the movie character, then the exports, the characters, the main timeline and
// the imports. It calls no host hook, so an image found damaged here has taken nothing from the
// host. On failure the model keeps what was built so far and the caller undoes it.
bool MoxImageDecoder::Decode(uint32_t movieOffset)
{
    const uint64_t m = movieOffset;
    if (!Has(m, 0x44))
        return Fail("movie character past the end", movieOffset);
    if (ReadU32(mpImage + m) != MoxCharacterType_Animation)
        return Fail("the constant file does not name a movie character", movieOffset);
    A.nCharacters = ReadU32(mpImage + m + 0x1c);
    uint32_t table = ReadU32(mpImage + m + 0x20);
    A.nStageWidth = ReadU32(mpImage + m + 0x24);
    A.nStageHeight = ReadU32(mpImage + m + 0x28);
    A.nMsPerFrame = ReadU32(mpImage + m + 0x2c);
    A.nImports = ReadU32(mpImage + m + 0x30);
    uint32_t imports = ReadU32(mpImage + m + 0x34);
    A.nExports = ReadU32(mpImage + m + 0x38);
    uint32_t exports = ReadU32(mpImage + m + 0x3c);
    if (A.nMsPerFrame == 0)
        return Fail("0 ms per frame", movieOffset);
    if (A.nCharacters == 0)
        return Fail("empty character table", movieOffset);
    if (!Span(table, A.nCharacters, 4, "character table outside the image") ||
        !Span(imports, A.nImports, 16, "imports outside the image") ||
        !Span(exports, A.nExports, 8, "exports outside the image"))
        return false;
    // Acquire makes slot 0 the parent of the characters, and the main timeline is prepared and
    // restored when the walk comes to slot 0. Another character there would leave that timeline
    // out.
    if (ReadU32(mpImage + table) != movieOffset)
        return Fail("slot 0 is not the movie character", table);

    A.mpCharacters = Array<MoxCharacter*>(A.nCharacters);
    // One byte per slot, 0 for a character of this movie. ResolveImports sets it to 1 for a
    // borrowed one, which the linking and undo walks then leave alone.
    A.mpImportSlot = Array<uint8_t>(A.nCharacters);
    A.aExports = Array<MoxExport>(A.nExports);
    A.aImports = Array<MoxImport>(A.nImports);
    if (meResult != kMoxFixUpOk)
        return false;
    for (uint32_t e = 0; e < A.nExports; ++e) {
        const uint64_t eo = uint64_t(exports) + uint64_t(e) * 8;
        if (!Str(eo, A.aExports[e].pName))
            return false;
        // The sign of an export ID is used as a mark at run time, and lookups drop it. A stored
        // negative ID would look marked from the start.
        const int32_t id = int32_t(ReadU32(mpImage + eo + 4));
        if (id < 0)
            return Fail("export with a negative character ID", uint32_t(eo));
        A.aExports[e].nID = id;
    }
    for (uint32_t i = 0; i < A.nCharacters; ++i) {
        uint32_t offset = ReadU32(mpImage + table + uint64_t(i) * 4);
        // An empty slot is legal. It is normally the place of an import, filled by ResolveImports.
        if (offset == 0)
            continue;
        if (!Character(i, offset))
            return false;
    }
    if (!Movie(movieOffset + 0x10, A.movie))
        return false;
    for (uint32_t k = 0; k < A.nImports; ++k) {
        const uint64_t io = uint64_t(imports) + uint64_t(k) * 16;
        MoxImport& imp = A.aImports[k];
        if (!Str(io, imp.pMovieName) || !Str(io + 4, imp.pSymbolName))
            return false;
        if (!imp.pMovieName || !imp.pSymbolName)
            return Fail("import without a movie or symbol name", uint32_t(io));
        imp.nID = ReadU32(mpImage + io + 8);
        // ResolveImports writes to the table at this index without testing it again.
        if (imp.nID >= A.nCharacters)
            return Fail("import slot outside the table", uint32_t(io));
    }
    return true;
}

// Hands one stream to the interpreter together with the running constant index, which moves on
// past the items the stream takes. The result thus depends on the order in which streams come
// here. Without a preparer, or for offset 0, the stream stays unprepared and that is no failure.
bool MoxImageDecoder::PrepareStream(MoxActionStream& s)
{
    if (s.nOffset == 0 || !gMoxStreamPreparation.pfnPrepare)
        return true;
    if (!gMoxStreamPreparation.pfnPrepare(s, mpImage, mnSize, *mpConstants, &A.nConstantIndex)) {
        s.pPrepared = nullptr;
        return Fail("action stream refused by the interpreter", s.nOffset, kMoxFixUpBadStream);
    }
    return true;
}

// Builds the label table of a timeline and prepares its streams in frame, control and clip action
// order. RestoreMovie must visit them in the same order, or the constant index would no longer fit
// the streams.
bool MoxImageDecoder::PrepareMovie(MoxMovie& movie)
{
    MOX_ASSERT(!movie.phLabels, "!phLabels");
    movie.phLabels = new MoxNativeHash(2);
    if (!movie.phLabels)
        return Fail("out of memory", 0, kMoxFixUpNoMemory);
    for (uint32_t f = 0; f < movie.nFrames; ++f) {
        MoxFrame& frame = movie.pFrames[f];
        for (uint32_t k = 0; k < frame.nControls; ++k) {
            MoxControl& c = frame.pControls[k];
            switch (c.eType) {
            case MoxControlType_DoAction:
            case MoxControlType_DoInitAction:
                if (!PrepareStream(*c.pStream))
                    return false;
                break;
            case MoxControlType_FrameLabel:
                // Labels map to frame numbers counted from 0, so a label in the third frame is
                // stored as 2.
                movie.phLabels->Set(QvString(c.pLabel), MoxInteger::Create(int32_t(f)));
                break;
            case MoxControlType_PlaceObject2:
                for (uint32_t i = 0; i < c.pPlace->nClipActions; ++i)
                    if (!PrepareStream(c.pPlace->pClipActions[i].stream))
                        return false;
                break;
            default:
                break;
            }
        }
    }
    return true;
}

// Second phase, run after the whole image has decoded: takes render units and sounds from the
// host, prepares streams and finds the imported files. Slots are visited in ascending order, so
// the streams of the main timeline in slot 0 take their constants first. A refused stream stops
// the walk, and UndoFixUp then returns what was taken.
bool MoxImageDecoder::Acquire(const MoxConstantFile& constants, uintptr_t hostData)
{
    mpConstants = &constants;
    A.nConstantIndex = 0;
    for (uint32_t i = 0; i < A.nCharacters; ++i) {
        MoxCharacter* c = A.mpCharacters[i];
        if (!c)
            continue;
        // Decode has made sure that slot 0 is filled with the movie character.
        c->pParentAnim = A.mpCharacters[0];
        switch (c->eType) {
        case MoxCharacterType_Shape: {
            void* unit = gMoxFuncs.pfnLoadRenderingUnit ? gMoxFuncs.pfnLoadRenderingUnit(hostData, int32_t(i)) : nullptr;
            c->shape.pRenderUnit = new MoxRenderableGeometry(unit, mpFile);
            // Without the object the unit could never be given back: hand it back now.
            if (!c->shape.pRenderUnit && gMoxFuncs.pfnFreeRenderingUnit)
                gMoxFuncs.pfnFreeRenderingUnit(unit);
            break;
        }
        case MoxCharacterType_Button:
            for (uint32_t a = 0; a < c->button.nActions; ++a)
                if (!PrepareStream(c->button.pActions[a].stream))
                    return false;
            break;
        case MoxCharacterType_Sprite:
            if (!PrepareMovie(c->sprite))
                return false;
            break;
        case MoxCharacterType_Sound: {
            const char* name = nullptr;
            // The loop does not stop at a match, so a sound exported under two names is loaded
            // with the later one. A sound without an export is loaded with a null name.
            for (uint32_t e = 0; e < A.nExports; ++e)
                if (A.aExports[e].nID == int32_t(i))
                    name = A.aExports[e].pName;
            c->sound.zID = gMoxFuncs.pfnLoadSound ? gMoxFuncs.pfnLoadSound(hostData, int32_t(i), name) : nullptr;
            break;
        }
        case MoxCharacterType_Animation:
            if (!PrepareMovie(A.movie))
                return false;
            break;
        default:
            break;
        }
        c->Init();
    }
    // Imported movies are files of the importing file's own list (its target's).
    MoxFileList* files = mpFile && mpFile->GetList() ? mpFile->GetList() : gpMoxFiles;
    // Just the files are found here, since an imported movie may not be loaded yet; the characters
    // follow in ResolveImports. The reference in each import is given back by ReleaseImports.
    for (uint32_t k = 0; k < A.nImports; ++k)
        A.aImports[k].pFile = files ? files->FindOrAddFile(A.aImports[k].pMovieName) : nullptr;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Fix-up and undo

MoxAnimation* MoxAnimation::FixUp(const uint8_t* image, size_t imageSize, const uint8_t* constants,
                                  size_t constantsSize, uintptr_t hostData, MoxFile* file,
                                  MoxFixUpResult* result)
{
    // Stands in when the caller passes no result pointer. The tests that follow come before the
    // model is created, so their early returns have nothing to undo.
    MoxFixUpResult dummy;
    MoxFixUpResult& out = result ? *result : dummy;
    const char* name = FileNameOf(file);
    // 14 bytes reach the pointer-size digit at byte 13, the last header byte looked at.
    if (!image || imageSize < 14) {
        MoxDebugPrintf(0, "FILE[%s.swf] IS DAMAGED: image too short for its header (offset 0x0)\n", name);
        out = kMoxFixUpBadImage;
        return nullptr;
    }
    if (!IsBuiltForDecoupling(image, imageSize)) {
        MoxDebugPrintf(0, "FILE[%s.swf] IS NOT BUILT FOR DECOUPLING, PLEASE REBUILD THIS FILE USING THE --decouple OPTION IN MOVK\n", name);
        MoxReportAssert("IsBuiltForDecoupling(pMoxData) && \"THIS FILE IS NOT BUILT FOR DECOUPLING, PLEASE REBUILD THIS FILE USING THE --decouple OPTION IN MOVK\"",
                        __FILE__, __LINE__);
        out = kMoxFixUpNotDecoupled;
        return nullptr;
    }
    if (!CheckCorrectPtrSize(image, imageSize)) {
        MoxDebugPrintf(0, "FILE[%s.swf] IS NOT BUILT WITH CORRECT POINTER SIZE, PLEASE REBUILD THIS FILE USING --ptrsize=%i IN MOVK\n", name, 4);
        MoxReportAssert("CheckCorrectPtrSize(pMoxData) && \"THIS FILE IS NOT BUILT WITH CORRECT POINTER SIZE, PLEASE REBUILD THIS FILE USING THE --ptrsize OPTION IN MOVK\"",
                        __FILE__, __LINE__);
        out = kMoxFixUpWrongPointerSize;
        return nullptr;
    }
    // The constant file names the movie character and its item array.
    if (!constants || constantsSize < 0x20) {
        MoxDebugPrintf(0, "FILE[%s.swf] IS DAMAGED: constant file too short (offset 0x0)\n", name);
        out = kMoxFixUpBadConstantFile;
        return nullptr;
    }
    // The offset is not trusted yet; Decode checks it against the image. Both header words read
    // here lie inside the 0x20 bytes tested above.
    const uint32_t movieOffset = ReadU32(constants + 0x14);
    MoxConstantFile table{constants, constantsSize, ReadU32(constants + 0x1c), 0};
    if (table.nItemsOffset < 0x20 || table.nItemsOffset > constantsSize) {
        MoxDebugPrintf(0, "FILE[%s.swf] IS DAMAGED: constant items outside the constant file (offset 0x%X)\n", name,
                       table.nItemsOffset);
        out = kMoxFixUpBadConstantFile;
        return nullptr;
    }
    // Bytes after the last whole item are ignored: with 20 bytes from the item offset on, there
    // are 2 items and 4 unused bytes.
    table.nItems = uint32_t((constantsSize - table.nItemsOffset) / 8);

    // An image already fixed up (the same bytes held by a live model), or one whose character
    // table lies beyond the first 64 KiB, is left untouched.
    bool alreadyFixedUp = false;
    // Compares the address and not the contents, so a second copy of the same movie in another
    // buffer can be fixed up.
    for (MoxAnimation* a = spLiveImages; a; a = a->mpNextLive)
        alreadyFixedUp |= a->mpImage == image;
    // The word at +0x20 needs 0x24 bytes, and the test makes sure of them before reading. A
    // shorter image falls through to Decode, which refuses it as damaged. A table offset of 65535
    // passes and 65536 counts as fixed up.
    if (!alreadyFixedUp && movieOffset <= imageSize && imageSize - movieOffset >= 0x24)
        alreadyFixedUp = ReadU32(image + movieOffset + 0x20) >= 65536;
    if (alreadyFixedUp) {
        MoxReportAssert("(uintptr_t)apCharacters < 65536 && \"file already fixed up!!\"", __FILE__, __LINE__);
        out = kMoxFixUpAlreadyFixedUp;
        return nullptr;
    }

    MoxAnimation* a = new MoxAnimation();
    if (!a) {
        out = kMoxFixUpNoMemory;
        return nullptr;
    }
    a->mpImage = image;
    a->mnImageSize = imageSize;
    a->mpFile = file;
    a->mnScriptVersion = GetScriptVersion(image, imageSize);
    // Linked in before decoding because UndoFixUp, which also handles the failure below, expects
    // to unlink the model and lower the count.
    a->mpNextLive = spLiveImages;
    spLiveImages = a;
    ++snLiveImages;

    MoxImageDecoder decoder(*a, image, imageSize, file);
    if (!decoder.Decode(movieOffset) || !decoder.Acquire(table, hostData)) {
        // The undo takes any stage of a model, so a failure in either phase ends the same way. The
        // decoder refers to the model and must not be used after it.
        out = decoder.Result();
        UndoFixUp(a);
        return nullptr;
    }
    out = kMoxFixUpOk;
    return a;
}

namespace {

// Frees the prepared form and moves the index past its constants. A stream that was never prepared
// took no constants and leaves the index alone. Clearing the pointer makes a second call do
// nothing.
void RestoreStream(MoxActionStream& s, int32_t* index)
{
    if (s.pPrepared && gMoxStreamPreparation.pfnRestore)
        gMoxStreamPreparation.pfnRestore(s, index);
    s.pPrepared = nullptr;
}

// A model whose decoding stopped part-way has counts without arrays: every walk of the undo
// goes by the arrays that exist.
void RestoreMovie(MoxMovie& movie, int32_t* index)
{
    for (uint32_t f = 0; movie.pFrames && f < movie.nFrames; ++f) {
        MoxFrame& frame = movie.pFrames[f];
        for (uint32_t k = 0; frame.pControls && k < frame.nControls; ++k) {
            MoxControl& c = frame.pControls[k];
            // Goes by the pointer and not by the control type, which covers frame actions and init
            // actions alike.
            if (c.pStream)
                RestoreStream(*c.pStream, index);
            if (c.eType == MoxControlType_DoInitAction && c.nSpriteID < 0)
                c.nSpriteID = -c.nSpriteID;
            if (c.pPlace && c.pPlace->pClipActions)
                for (uint32_t i = 0; i < c.pPlace->nClipActions; ++i)
                    RestoreStream(c.pPlace->pClipActions[i].stream, index);
        }
    }
    if (movie.phLabels) {
        movie.phLabels->DestroyGCPointers();
        delete movie.phLabels;
        movie.phLabels = nullptr;
    }
}

} // namespace

// Gives back what Acquire, ResolveImports and PrepareDraw took, then deletes the model. Null is
// accepted. Pointers into the model, including texts and characters, are invalid afterwards.
void MoxAnimation::UndoFixUp(MoxAnimation* a)
{
    if (!a)
        return;
    // The index starts from 0 and the slots go in ascending order, as in Acquire, so each stream
    // is restored with the index it was prepared with.
    a->nConstantIndex = 0;
    // Borrowed characters go first. Their slots become null, so the loop below cannot free
    // resources that belong to another movie.
    a->ReleaseImports();
    MoxCharacter** slots = a->mpCharacters;
    const uint32_t n = slots ? a->nCharacters : 0;
    for (uint32_t i = 0; i < n; ++i) {
        MoxCharacter* c = slots[i];
        if (!c || a->mpImportSlot[i])
            continue;
        switch (c->eType) {
        case MoxCharacterType_Shape:
            if (c->shape.pRenderUnit)
                c->shape.pRenderUnit->Release();
            c->shape.pRenderUnit = nullptr;
            break;
        case MoxCharacterType_Button:
            for (uint32_t k = 0; c->button.pActions && k < c->button.nActions; ++k)
                RestoreStream(c->button.pActions[k].stream, &a->nConstantIndex);
            break;
        case MoxCharacterType_Sprite:
            RestoreMovie(c->sprite, &a->nConstantIndex);
            break;
        case MoxCharacterType_Sound:
            // A null sound was never loaded, or its load gave nothing, so there is nothing to
            // free.
            if (c->sound.zID && gMoxFuncs.pfnFreeSound)
                gMoxFuncs.pfnFreeSound(c->sound.zID);
            c->sound.zID = nullptr;
            break;
        case MoxCharacterType_Bitmap:
            // Textures go to the free queue drained at a safe point of the frame; the queue
            // grows, so no texture is ever dropped.
            if (c->m_nFlags & MoxCharacter::kBitmapLoaded)
                MoxQueueTextureFree(c->bitmap.zID);
            c->m_nFlags &= uint16_t(~(MoxCharacter::kBitmapLoaded | MoxCharacter::kBitmapBoundElsewhere));
            c->bitmap.zID = nullptr;
            break;
        case MoxCharacterType_Animation:
            RestoreMovie(a->movie, &a->nConstantIndex);
            break;
        default:
            break;
        }
        // The character no longer keeps a file alive.
        c->SetAnimFile(nullptr);
    }
    a->nConstantIndex = 0;
    // Walks the links themselves instead of the models, so taking out the first model needs no
    // special case.
    for (MoxAnimation** p = &spLiveImages; *p; p = &(*p)->mpNextLive)
        if (*p == a) {
            *p = a->mpNextLive;
            --snLiveImages;
            break;
        }
    // Comes last because the characters, arrays and import records used above all lie in the
    // model's chunks.
    delete a;
}

// ---------------------------------------------------------------------------------------------
// Imports and lookups

void MoxAnimation::ResolveImports(uintptr_t hostData)
{
    // Runs once per model. The flag is set before the work, so a further call returns at once and
    // an import that could not be found is not tried again.
    if (mbImportsResolved)
        return;
    mbImportsResolved = true;
    for (uint32_t k = 0; k < nImports; ++k) {
        MoxImport& imp = aImports[k];
        // An import slot should be empty. A character already stored there is reported and kept,
        // and the import is dropped.
        if (mpCharacters[imp.nID]) {
            MoxReportAssert("apCharacters[aImports[i].nID] == NULL", __FILE__, __LINE__);
            continue;
        }
        MoxCharacter* c = imp.pFile ? MoxFileList::FindExport(imp.pFile, imp.pSymbolName) : nullptr;
        // The file may be missing or may not export the symbol. The slot then stays null, and so
        // do the links made to it below.
        if (!c)
            continue;
        mpCharacters[imp.nID] = c;
        mpImportSlot[imp.nID] = 1;
        // The file is set before the reference is counted, because AddRef asserts that most types
        // have one. The reference on the file also goes with the character's last Release.
        c->SetAnimFile(imp.pFile);
        c->AddRef();
    }
    // A second pass, run when the imports are in place, because a glyph, button record or morph
    // shape may name an import slot. Borrowed characters are skipped: their IDs count in their own
    // movie's table and would pick wrong characters here.
    for (uint32_t i = 0; i < nCharacters; ++i) {
        MoxCharacter* c = mpCharacters[i];
        if (!c || mpImportSlot[i])
            continue;
        switch (c->eType) {
        case MoxCharacterType_Font:
            for (uint32_t g = 0; g < c->font.nGlyphs; ++g)
                c->font.apGlyphs[g] = mpCharacters[c->font.pGlyphIDs[g]];
            break;
        case MoxCharacterType_Button:
            for (uint32_t r = 0; r < c->button.nRecords; ++r)
                c->button.pRecords[r].pCharacter = mpCharacters[c->button.pRecords[r].nCharacterID];
            // Sound ID 0 means none and must not be looked up, since slot 0 is the movie
            // character.
            for (int s = 0; s < 4 && c->button.bHasSounds; ++s)
                c->button.apSounds[s] = c->button.aSoundIDs[s] ? mpCharacters[c->button.aSoundIDs[s]] : nullptr;
            break;
        case MoxCharacterType_Bitmap:
            if (gMoxFuncs.pfnBindTexture)
                gMoxFuncs.pfnBindTexture(hostData, int32_t(i), c->bitmap.zID);
            break;
        case MoxCharacterType_Morph:
            c->morph.pStart = mpCharacters[c->morph.nStartID];
            c->morph.pEnd = mpCharacters[c->morph.nEndID];
            break;
        default:
            break;
        }
    }
}

// Gives back the borrowed characters, then the imported files. The order matters: the characters
// are stored in the exporting movies, and the imports' file references must still be held while
// Release touches them. It copes with tables that were never allocated.
void MoxAnimation::ReleaseImports()
{
    for (uint32_t i = 0; mpCharacters && i < nCharacters; ++i)
        if (mpImportSlot[i] && mpCharacters[i]) {
            mpCharacters[i]->Release();
            mpCharacters[i] = nullptr;
            mpImportSlot[i] = 0;
        }
    for (uint32_t k = 0; aImports && k < nImports; ++k) {
        MoxFile* file = aImports[k].pFile;
        // Cleared before the release, so code reached from the release cannot find the file here
        // and release it twice.
        aImports[k].pFile = nullptr;
        if (file)
            file->Release();
    }
}

// Returns a position in the import list and not a character ID, for use with FindExportedId. If
// import 2 fills slot 7, asking for 7 gives 2; a slot without an import gives -1.
int32_t MoxAnimation::FindImport(int32_t characterID) const
{
    for (uint32_t k = 0; k < nImports; ++k)
        if (int32_t(aImports[k].nID) == characterID)
            return int32_t(k);
    return -1;
}

// Translates an import into the character ID used by the exporting movie, matching by symbol name.
// It gives -1 when the index is out of range, the other movie is not loaded or the name is not
// exported. A marked ID is returned without its sign.
int32_t MoxAnimation::FindExportedId(int32_t importIndex) const
{
    if (importIndex < 0 || uint32_t(importIndex) >= nImports)
        return -1;
    const MoxImport& imp = aImports[importIndex];
    MoxAnimation* other = imp.pFile ? imp.pFile->GetAnimation() : nullptr;
    if (!other)
        return -1;
    for (uint32_t e = 0; e < other->nExports; ++e)
        if (std::strcmp(other->aExports[e].pName, imp.pSymbolName) == 0) {
            int32_t id = other->aExports[e].nID;
            return id < 0 ? -id : id;
        }
    return -1;
}

// Finds the slot by pointer, so a borrowed character is found under this movie's number and not
// the exporter's. Callers are expected to ask for a character that is here; otherwise it is
// reported and -1 returned.
int32_t MoxAnimation::FindCharacterIndex(const MoxCharacter* character) const
{
    for (uint32_t i = 0; i < nCharacters; ++i)
        if (mpCharacters[i] == character)
            return int32_t(i);
    MoxReportAssert("NOT_REACHED", __FILE__, __LINE__);
    return -1;
}

// Returns the first export with that name. The ID comes back without its mark, or as -1 when
// nothing matches. The ID can be valid while the character is null, if the exported slot is empty,
// so the two results should be tested separately.
MoxCharacter* MoxAnimation::FindExportByName(const char* name, int32_t* id) const
{
    for (uint32_t e = 0; e < nExports; ++e)
        if (aExports[e].pName && std::strcmp(aExports[e].pName, name) == 0) {
            int32_t n = aExports[e].nID < 0 ? -aExports[e].nID : aExports[e].nID;
            if (id)
                *id = n;
            return GetCharacter(n);
        }
    if (id)
        *id = -1;
    return nullptr;
}

// Takes back the marks that running the movie leaves in the model: a DoInitAction sprite ID of -12
// becomes 12 again, and so do marked export IDs. Sprite IDs are looked at in the first frame of
// each timeline. Borrowed characters are skipped, because their marks belong to the exporting
// movie.
void MoxAnimation::RestoreInitActionMarks()
{
    auto unmark = [](MoxMovie* movie) {
        // GetMovie gives null for characters without a timeline, and a timeline with no frames has
        // no frame array to look into.
        if (!movie || movie->nFrames == 0)
            return;
        MoxFrame& first = movie->pFrames[0];
        for (uint32_t k = 0; k < first.nControls; ++k)
            if (first.pControls[k].eType == MoxControlType_DoInitAction && first.pControls[k].nSpriteID < 0)
                first.pControls[k].nSpriteID = -first.pControls[k].nSpriteID;
    };
    for (uint32_t i = 0; i < nCharacters; ++i)
        if (mpCharacters[i] && !mpImportSlot[i])
            unmark(mpCharacters[i]->GetMovie());
    for (uint32_t e = 0; e < nExports; ++e)
        if (aExports[e].nID < 0)
            aExports[e].nID = -aExports[e].nID;
}
