/*
 * Wraps host render units, strings and custom controls in reference-counted objects that
 * render-list entries can hold, and computes the transform states pushed for drawing. Draw passes
 * the wrapped pointer and the draw state to a host callback, and the destructor gives the pointer
 * back through the host's release path; a callback that is not installed is skipped. Objects and
 * control names come from the general pool. The direct pushes read the stack's top as parent, push
 * a new state and fill it from the parent and the item or arguments.
 */
#include "packages/mox/player/MoxRenderable.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxRenderItem.h"
#include "packages/mox/player/MoxRenderingContext.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxMath.h"

#include <cstdio>
#include <cstring>

namespace {
int32_t snLiveGeometry = 0;
}

void* MoxRenderable::operator new(size_t size) noexcept
{
    return gpMoxGeneralPool ? gpMoxGeneralPool->Alloc(uint32_t(size)) : nullptr;
}

void MoxRenderable::operator delete(void* block, size_t size)
{
    if (block && gpMoxGeneralPool)
        gpMoxGeneralPool->Free(block, uint32_t(size));
}

void MoxRenderable::Release()
{
    if (--mnRef == 0)
        delete this;
}

MoxRenderableGeometry::MoxRenderableGeometry(void* renderUnit, MoxFile* ownerFile)
    : mRenderUnit(renderUnit), mpOwnerFile(ownerFile)
{
    ++snLiveGeometry;
}

MoxRenderableGeometry::~MoxRenderableGeometry()
{
    void* unit = mRenderUnit;
    mRenderUnit = nullptr;
    if (gMoxFuncs.pfnFreeRenderingUnit)
        gMoxFuncs.pfnFreeRenderingUnit(unit);
    --snLiveGeometry;
}

void MoxRenderableGeometry::Draw(const MoxDrawState* state, MoxRenderable* /*second*/)
{
    MOX_ASSERT(mRenderUnit, "mRenderUnit");
    if (mRenderUnit && gMoxFuncs.pfnDrawRenderingUnit)
        gMoxFuncs.pfnDrawRenderingUnit(mRenderUnit, state);
}

int32_t MoxRenderableGeometry::GetLiveCount() { return snLiveGeometry; }

std::string MoxRenderableGeometry::Describe() const
{
    char text[48];
    std::snprintf(text, sizeof text, "geometry 0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mRenderUnit)));
    return text;
}

// ---- strings ----

namespace {
int32_t snLiveStrings = 0;
int32_t snLiveControls = 0;
char sEmptyTextString = 0;

char* CopyName(const char* text)
{
    if (!text || !gpMoxGeneralPool)
        return nullptr;
    const uint32_t bytes = uint32_t(std::strlen(text)) + 1;
    char* copy = static_cast<char*>(gpMoxGeneralPool->AllocSized(bytes));
    if (copy)
        std::memcpy(copy, text, bytes);
    return copy;
}

void FreeName(char*& name)
{
    // The size is measured again from the text: a three-letter name was allocated as 4 bytes and
    // is freed as 4. A stored name must therefore keep its length until it is freed.
    if (name && gpMoxGeneralPool)
        gpMoxGeneralPool->FreeSized(name, uint32_t(std::strlen(name)) + 1);
    name = nullptr;
}
} // namespace

// The address serves as a marker: a renderable holding it draws like any other, but its destructor
// does not pass it to the host for deallocation.
void* MoxGetEmptyTextString() { return &sEmptyTextString; }

MoxRenderableString::MoxRenderableString(void* hostString) : mString(hostString) { ++snLiveStrings; }

MoxRenderableString::~MoxRenderableString()
{
    void* string = mString;
    mString = nullptr;
    if (string && string != MoxGetEmptyTextString() && gMoxFuncs.pfnDeallocateString)
        gMoxFuncs.pfnDeallocateString(string, 2);
    --snLiveStrings;
}

void MoxRenderableString::Draw(const MoxDrawState* state, MoxRenderable* /*second*/)
{
    MOX_ASSERT(mString, "mString");
    if (gMoxFuncs.pfnDrawString)
        gMoxFuncs.pfnDrawString(mString, state);
}

std::string MoxRenderableString::Describe() const
{
    char text[48];
    std::snprintf(text, sizeof text, "string 0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mString)));
    return text;
}

int32_t MoxRenderableString::GetLiveCount() { return snLiveStrings; }

// ---- custom controls ----

MoxRenderableCustomControl::MoxRenderableCustomControl(void* control) : mControl(control) { ++snLiveControls; }

MoxRenderableCustomControl::~MoxRenderableCustomControl()
{
    void* control = mControl;
    mControl = nullptr;
    // The host object may still be drawn by the render side: it is released there.
    if (control && gMoxFuncs.pfnReleaseRenderData)
        MoxQueueRenderDataFree(control);
    --snLiveControls;
    for (char*& name : maNames)
        FreeName(name);
}

void MoxRenderableCustomControl::Draw(const MoxDrawState* state, MoxRenderable* second)
{
    // The second renderable is the geometry of the control's shape.
    void* shapeUnit = nullptr;
    // The cast gives null both for a null second and for a renderable of another kind; the
    // callbacks then receive a null shape unit.
    if (auto* geometry = dynamic_cast<MoxRenderableGeometry*>(second))
        shapeUnit = geometry->GetRenderUnit();
    // The host control takes precedence. The names are the fallback when there is no control or no
    // pfnDrawGeometry, and they need at least the first name.
    if (mControl && gMoxFuncs.pfnDrawGeometry) {
        gMoxFuncs.pfnDrawGeometry(mControl, shapeUnit, state);
        return;
    }
    if (maNames[0] && gMoxFuncs.pfnCustomControlRender)
        gMoxFuncs.pfnCustomControlRender(maNames[0], maNames[1], shapeUnit, maNames[2], state);
}

std::string MoxRenderableCustomControl::Describe() const
{
    char text[96];
    std::snprintf(text, sizeof text, "control 0x%llx %s", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mControl)),
                  maNames[0] ? maNames[0] : "-");
    return text;
}

// Makes the three slots match the arguments, keeping a slot whose text is unchanged and emptying
// one given null. The old name is freed before the new one is copied, so an argument must not
// point into the middle of the name it replaces.
void MoxRenderableCustomControl::SetNames(const char* typeName, const char* secondName, const char* thirdName)
{
    const char* names[3] = {typeName, secondName, thirdName};
    for (int i = 0; i < 3; ++i) {
        if (maNames[i] && names[i] && std::strcmp(maNames[i], names[i]) == 0)
            continue;
        if (!maNames[i] && !names[i])
            continue;
        FreeName(maNames[i]);
        maNames[i] = CopyName(names[i]);
    }
}

int32_t MoxRenderableCustomControl::GetLiveCount() { return snLiveControls; }

// ---- direct transforms ----

namespace {

// The new top after a push, with the previous top as its parent (null without a stack).
MoxTransformState* PushWithParent(const MoxTransformState** parent)
{
    *parent = MoxTransformStack::Top();
    return MoxTransformStack::Push();
}

// Multiply channels are scaled with 255 as one: parent 51 and colour 50 give 51 * 50 / 255 = 10.
// Add channels are summed, so 20 and 30 give 50, and the parent's multiply does not scale them. A
// null colour, or the shared identity object recognised by its address, passes the parent's words
// on unchanged.
void CombineColours(MoxTransformState& top, const MoxTransformState& parent, const MoxColourTransform* colour)
{
    if (!colour || colour == MoxIdentityColourTransform()) {
        top.multiplyWord = parent.multiplyWord;
        top.addWord = parent.addWord;
        return;
    }
    const MoxColourRecord parentMultiply(parent.multiplyWord), parentAdd(parent.addWord);
    MoxColourRecord multiply(colour->mMultiply.GetWord()), add(colour->mAdd.GetWord());
    for (int32_t i = 0; i < 4; ++i)
        multiply.SetChannel(i, parentMultiply.GetChannelFloat(i) * colour->mMultiply.GetChannelFloat(i) / 255.0f);
    for (int32_t i = 0; i < 4; ++i)
        add.SetChannel(i, parentAdd.GetChannel(i) + colour->mAdd.GetChannel(i));
    top.multiplyWord = multiply.GetWord();
    top.addWord = add.GetWord();
}

} // namespace

void PushItemTransformDirect(const MoxRenderItem* item)
{
    const MoxTransformState* parent = nullptr;
    MoxTransformState* top = PushWithParent(&parent);
    if (!top || !parent || !item)
        return;
    MoxTransformState saved = *parent; // the push may land on the parent's slot when refused
    float M[16];
    MoxMatrix::From2x3(M, *item->GetMatrix());
    // The rotations below turn the translation too, so tx and ty are kept and put back, which
    // makes the item turn about its own origin. With tx 100 and a Y rotation of 90 degrees, x
    // would otherwise end near 0.
    const float tx = M[12], ty = M[13];
    if (item->GetYRotation() != 0.0f) {
        float R[16];
        MoxMatrix::Identity(R);
        MoxMatrix::RotateY(R, item->GetYRotation() * 0.01745329f);
        Multiply4x4(R, M, M); // M x R
    }
    if (item->GetXRotation() != 0.0f) {
        float R[16];
        MoxMatrix::Identity(R);
        MoxMatrix::RotateX(R, item->GetXRotation() * 0.01745329f);
        Multiply4x4(R, M, M);
    }
    M[12] = tx;
    M[13] = ty;
    M[14] = item->GetZ();
    Multiply4x4(saved.matrix, M, top->matrix); // M x parent
    CombineColours(*top, saved, item->GetColourTransform());
}

// A null matrix counts as identity and a null colour leaves the parent's colours in force. Unlike
// the push for an item, this applies no rotation and no Z of its own.
void PushTransformDirect(const MoxMatrix2x3* matrix, const MoxColourTransform* colour)
{
    const MoxTransformState* parent = nullptr;
    MoxTransformState* top = PushWithParent(&parent);
    if (!top || !parent)
        return;
    MoxTransformState saved = *parent;
    float M[16];
    MoxMatrix::From2x3(M, matrix ? *matrix : *MoxIdentityMatrix());
    MoxMatrix::Multiply2D(M, saved.matrix, M); // matrix first, then the parent
    std::memcpy(top->matrix, M, sizeof M);
    CombineColours(*top, saved, colour);
}

// Places the item by its mask matrix alone: the parent contributes only its Z, and the colours are
// the item's own instead of being combined with the parent's.
void PushAbsoluteTransformDirect(const MoxRenderItem* item)
{
    const MoxTransformState* parent = nullptr;
    MoxTransformState* top = PushWithParent(&parent);
    if (!top || !parent || !item)
        return;
    // Read before the matrix is written, since a refused push may leave top on the parent's slot.
    const float parentZ = parent->matrix[14];
    const MoxMatrix2x3* mask = item->GetMaskMatrix();
    MOX_ASSERT(mask, "mpMaskMatrix");
    MoxMatrix::From2x3(top->matrix, mask ? *mask : *MoxIdentityMatrix());
    top->matrix[14] = parentZ;
    const MoxColourTransform* colour = item->GetColourTransform();
    top->multiplyWord = colour->mMultiply.GetWord();
    top->addWord = colour->mAdd.GetWord();
}
