/*
 * Draws many small rotated, scaled and coloured copies of one template mesh, either from a
 * per-instance vertex stream or in batches of up to 60 from shader constants. BuildGeometry puts
 * 60 numbered copies of the template into shared buffers, and AddInstances turns 64-byte particle
 * elements into instance records for the current frame slot. RecordGlobalDraws queues a draw for
 * each registered mesh that has records, and ExecuteTemplateDraw later runs it through Draw. A
 * frame is filled, then recorded, and only then advanced, because AdvanceFrame moves to the next
 * slot and empties it.
 */
#include "game/render/device/sprites/TemplateInstancedMesh.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/util/CommandQueue.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eSolidPC.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/effects/eUserDraw.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/states/cEffectManager.h"
#include "game/render/device/states/cEffectPass.h"
#include "game/render/device/states/cShaderProgram.h"
#include "game/render/device/views/eRenderViews.h"
#include "host/Fatal.h"
#include "host/d3d9/D3D9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace host::d3d9;

// AddInstances picks one of these by three bits of an element's flags. They have unit length,
// which its rotation matrix relies on; a longer or shorter axis would distort the copy as it
// turns.
const bVector3 kTemplateRotationAxes[8] = {
    {-0.150451f, 0.843678f, 0.515337f},     {-0.868783f, 0.280418f, -0.408144f},
    {0.990398f, 0.116988f, 0.0736539f},     {-0.0498141f, 0.969392f, -0.240413f},
    {-0.493831f, 0.858213f, -0.140006f},    {0.0102103f, -0.00776249f, -0.999918f},
    {-0.0723008f, 0.119382f, 0.990212f},    {-0.737889f, 0.454359f, -0.499076f},
};

namespace {

constexpr uint8_t kTemplateSemanticNormal = 3;
constexpr uint8_t kTemplateSemanticColour = 9;
// Maps a byte to the range 0 to 4, so 64 gives about 1.0 and 255 gives 4.0.
constexpr float kTemplateByteScale = 0.015686275f; // 4 / 255
// A full turn is 65536 steps, so an angle of 16384 becomes a quarter turn, about 1.571 radians.
constexpr float kTemplateAngleScale = 6.2831853f / 65536.0f;
constexpr const char* kTemplateSchemaName = "Template Instanced Mesh Schema";

bool gTemplateHardwareSwitch = true;
// Pointers to meshes owned elsewhere. The table also serves as the liveness test for queued draws,
// so a mesh has to leave it before its memory goes; the destructor sees to that.
TemplateInstancedMesh* gTemplateGlobals[kTemplateGlobalMeshes] = {};

float TemplateClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Uploads the vector and float slots of the scope that the pass's vertex shader has constants for.
void TemplateUploadScope(const cEffectPass* pass, const cParameterScope* scope)
{
    if (pass == nullptr || pass->vertexShader == nullptr || scope == nullptr || scope->schema == nullptr)
        return;
    const std::vector<cScopeSchema::Entry>& entries = scope->schema->Entries();
    // Entries and slots run in parallel, so one index names both the parameter and its value; the
    // second bound covers a scope with fewer slots than its schema has entries.
    for (size_t i = 0; i < entries.size() && i < scope->slots.size(); ++i) {
        const cScopeSchema::Entry& e = entries[i];
        // Samplers hold textures, not float constants, and an unbound slot has nothing to copy.
        if (e.kind == kScopeSampler || scope->slots[i] == nullptr)
            continue;
        const int32_t binding = FindConstantRegisters(pass->vertexShader, Attrib::StringToKey(e.name.c_str()), e.kind);
        pass->vertexShader->program.UploadConstants(binding, static_cast<const float*>(scope->slots[i]), 1);
    }
}

} // namespace

// Finds the byte offsets of the normal and colour by adding up the sizes of the elements before
// them in the effect's first vertex layout. A 12-byte position followed by a normal, for instance,
// gives normal offset 12. This holds for elements packed without gaps. Offsets that are not found
// keep their defaults, and BuildCopies ignores negative ones.
TemplateTagOffsets FindTemplateTagOffsets(const cEffect* effect)
{
    TemplateTagOffsets out;
    if (effect == nullptr || effect->usage == nullptr || effect->usage->geometry[0].listCount == 0)
        return out;
    const eVertexElementList& list = effect->usage->geometry[0].lists[0];
    int32_t offset = 0;
    const uint32_t n = std::min<uint32_t>(list.count, eVertexElementList::kMaxElements);
    for (uint32_t i = 0; i < n; ++i) {
        const ePackedVertexElement& e = list.elements[i];
        if (e.usage == kTemplateSemanticNormal)
            out.normal = offset;
        else if (e.usage == kTemplateSemanticColour)
            out.colour = offset;
        if (e.type < kVertexTypeCount)
            offset += kVertexTypeSize[e.type];
    }
    return out;
}

// The returned holder is one static object shared by all meshes. Its schema and slot numbers are
// made once and kept, and a failed build is tried again on the next call.
TemplateMeshSchema& TemplateInstancedMesh::BuildSchema()
{
    static TemplateMeshSchema holder;
    if (holder.built == nullptr) {
        eScopeFactory::cParameterDescription d(6);
        // 240 vectors are 60 instance records of four rows each, one record for each template copy
        // in a batch.
        d.AddVector("cvInstanceArray", 240);
        d.AddFloat("cfSmokeLightInfluence");
        d.AddVector("cmInstanceVP", 4);
        d.AddVector("cvInstanceWorldSunColour", 1);
        d.AddVector("cvInstanceWorldSunPosition", 1);
        d.AddSampler("DIFFUSE_SAMPLER");
        holder.built = eScopeFactory::BuildNamedSchema(kTemplateSchemaName, d, &holder.schema);
        if (holder.built != nullptr) {
            holder.slots[TemplateMeshSchema::kInstanceArray] = holder.built->FindVector("cvInstanceArray");
            holder.slots[TemplateMeshSchema::kLightInfluence] = holder.built->FindFloat("cfSmokeLightInfluence");
            holder.slots[TemplateMeshSchema::kInstanceVP] = holder.built->FindVector("cmInstanceVP");
            holder.slots[TemplateMeshSchema::kSunColour] = holder.built->FindVector("cvInstanceWorldSunColour");
            holder.slots[TemplateMeshSchema::kSunPosition] = holder.built->FindVector("cvInstanceWorldSunPosition");
            holder.slots[TemplateMeshSchema::kDiffuse] = holder.built->FindSampler("DIFFUSE_SAMPLER");
        }
    }
    // Looked up on every call: the effect library may load (or go) after the schema was made.
    holder.effect = FindEffect("rk3_smokegeo");
    holder.technique = FindTechnique(holder.effect, "SmokeGeo");
    holder.instancedTechnique = FindTechnique(holder.effect, "SmokeGeoInstanced");
    return holder;
}

TemplateInstancedMesh::~TemplateInstancedMesh()
{
    // Leaving the table first means a draw still queued for this mesh finds no match in
    // ExecuteTemplateDraw and does nothing.
    for (TemplateInstancedMesh*& g : gTemplateGlobals)
        if (g == this)
            g = nullptr;
    Release();
}

// Takes the vertices of the solid's first segment but the index data of the whole mesh. A solid
// whose indices reach beyond that segment's vertices is therefore refused by BuildGeometry.
bool TemplateInstancedMesh::Init(const eSolidPC& solid, const cEffect* effect, uint32_t capacity)
{
    const eSolidMesh* mesh = solid.Mesh();
    if (mesh == nullptr || solid.Segments().empty())
        return false;
    const eSolidSegment& first = solid.Segments()[0];
    TemplateGeometry g;
    g.vertices = first.vertexData;
    g.vertexBytes = first.vertexDataBytes;
    g.strideWord = first.strideWord;
    g.indices = mesh->indexData;
    // Indices are 16 bits wide, so the byte size halved is the number really present; the smaller
    // figure keeps later reads inside the data.
    g.indexCount = std::min<uint32_t>(mesh->IndexCount(), mesh->indexDataBytes / 2);
    g.effect = effect;
    if (!BuildGeometry(g, capacity))
        return false;
    // The device's answer decides whether the instance stream is used.
    if (const D3DEngine* engine = GetRenderDisplayConfig().Engine())
        mHardwareInstancing = engine->mHardwareInstancing;
    return true;
}

// Writes the template kTemplateCopies times in a row and marks every vertex with the number of its
// copy, which lets the constant-instancing shader find its record. vertexOut and indexOut must
// have room for all copies.
void TemplateInstancedMesh::BuildCopies(const TemplateGeometry& g, const TemplateTagOffsets& tags, uint8_t* vertexOut,
                                        uint16_t* indexOut)
{
    // Only the low 15 bits of the stride word are the stride in bytes.
    const uint32_t stride = g.strideWord & 0x7FFFu;
    const uint32_t vertexCount = stride != 0 ? g.vertexBytes / stride : 0;
    // The tag goes into the last two of the normal's eight bytes, so all eight must lie inside the
    // vertex. The colour's fourth byte is used only when there is no usable normal.
    const bool normalTag = tags.normal >= 0 && uint32_t(tags.normal) + 8 <= stride;
    const bool colourTag = !normalTag && tags.colour >= 0 && uint32_t(tags.colour) + 4 <= stride;
    uint8_t* out = vertexOut;
    for (uint32_t k = 0; k < kTemplateCopies; ++k) {
        // The copy number is spread over the positive 16-bit range: copy 1 stores 546 and copy 59
        // stores 32220. In the colour byte the same copies store 4 and 251.
        const uint16_t normalValue = uint16_t(k * 32767u / kTemplateCopies);
        const uint8_t colourValue = uint8_t(k * 256u / kTemplateCopies);
        for (uint32_t v = 0; v < vertexCount; ++v, out += stride) {
            std::memcpy(out, g.vertices + size_t(v) * stride, stride);
            if (normalTag)
                std::memcpy(out + tags.normal + 6, &normalValue, 2);
            else if (colourTag)
                out[tags.colour + 3] = colourValue;
        }
    }
    // Each copy's indices are shifted past the vertices of the copies before it. With 24 vertices
    // per template, index 5 of copy 2 becomes 53. The sum must fit 16 bits, which the vertex limit
    // in BuildGeometry is there to guarantee.
    for (uint32_t k = 0; k < kTemplateCopies; ++k)
        for (uint32_t i = 0; i < g.indexCount; ++i)
            indexOut[size_t(k) * g.indexCount + i] = uint16_t(k * vertexCount + g.indices[i]);
}

// Replaces whatever the mesh held with new buffers and empty instance arrays of the given
// capacity. The old contents go first, so a false return leaves the mesh empty rather than
// unchanged.
bool TemplateInstancedMesh::BuildGeometry(const TemplateGeometry& g, uint32_t capacity)
{
    Release();
    const uint32_t stride = g.strideWord & 0x7FFFu;
    if (stride == 0 || g.vertices == nullptr || g.indices == nullptr || g.indexCount < 3 || capacity == 0) {
        host::Reportf("TemplateInstancedMesh: the template has no geometry");
        return false;
    }
    const uint32_t vertexCount = g.vertexBytes / stride;
    if (vertexCount == 0 || vertexCount > kTemplateMaxVertices) {
        host::Reportf("TemplateInstancedMesh: a template of %u vertices cannot be copied 60 times with 16-bit indices",
                      vertexCount);
        return false;
    }
    // An index beyond the template would land in the next copy's vertices, or past the end in the
    // last copy, so one bad index rejects the whole template.
    for (uint32_t i = 0; i < g.indexCount; ++i)
        if (g.indices[i] >= vertexCount) {
            host::Reportf("TemplateInstancedMesh: index %u names vertex %u of %u", i, g.indices[i], vertexCount);
            return false;
        }
    eD3DBufferManager* manager = eGetBufferManager();
    if (manager == nullptr)
        return false;
    // The template's copies ("TemplateInstancedMesh::meshVertices", "TemplatedInstancedMesh::tempIndexBuffer").
    const uint32_t vertexBytes = stride * vertexCount * kTemplateCopies;
    const uint32_t indexEntries = g.indexCount * kTemplateCopies;
    std::vector<uint8_t> vertices(vertexBytes);
    std::vector<uint16_t> indices(indexEntries);
    BuildCopies(g, FindTemplateTagOffsets(g.effect), vertices.data(), indices.data());
    int32_t vOffset = -1, iOffset = -1;
    const int32_t vKey = manager->AllocateVertexBlock(stride, vertexBytes, &vOffset);
    if (vKey == -1)
        return false;
    const int32_t iKey = manager->AllocateIndexBlock(indexEntries * 2, &iOffset);
    // The vertex block is handed back here because the members do not hold its key yet, so a later
    // Release could not find it.
    if (iKey == -1) {
        manager->ReleaseVertexBlock(vKey, vOffset);
        return false;
    }
    if (uint8_t* at = manager->LockVertices(vKey, vOffset, vertexBytes, 0)) {
        std::memcpy(at, vertices.data(), vertexBytes);
        manager->UnlockVertices(vKey, vOffset, 0);
    }
    manager->WriteIndices(iKey, iOffset, indices.data(), indexEntries * 2);
    // Keys are stored only once both blocks exist; until then the members keep the empty state
    // that Release left.
    mVertexKey = vKey;
    mVertexOffset = vOffset;
    mIndexKey = iKey;
    mIndexOffset = iOffset;
    mEffect = g.effect;
    mVertexStride = stride;
    mVertexCount = vertexCount;
    mIndexCount = g.indexCount;
    mBuilt = 1;
    for (int s = 0; s < kTemplateFrameSlots; ++s) {
        // The trailing parentheses zero the records. Each frame slot has an array of its own, so
        // filling one slot leaves the records of the others alone.
        mArrays[s] = new TemplateInstance[capacity]();
        mCounts[s] = 0;
        mSources[s] = nullptr;
    }
    mShared = new TemplateInstance[capacity]();
    mSharedState = TemplateSharedInstances{};
    mCurrent = 0;
    mFilling = 0;
    mCapacity = capacity;
    CreateInstanceBlocks();
    return true;
}

// Gives each frame slot its own vertex block for instance records. Without a device or manager the
// keys stay -1, UseHardware answers false, and the mesh draws through shader constants instead.
void TemplateInstancedMesh::CreateInstanceBlocks()
{
    eD3DBufferManager* manager = eGetBufferManager();
    if (manager == nullptr || gD3DDevice == nullptr)
        return;
    for (int s = 0; s < kTemplateFrameSlots; ++s)
        mInstanceKeys[s] = manager->AllocateVertexBlock(kTemplateInstanceBytes, mCapacity * kTemplateInstanceBytes,
                                                        &mInstanceOffsets[s]);
}

// Frees the arrays, the declaration and the buffer blocks. Pointers go back to null and keys to
// -1, so calling it again frees nothing twice. The blocks are released through the queueing calls,
// unlike in ReleaseDeviceObjects.
void TemplateInstancedMesh::Release()
{
    // The array test matters after ReleaseDeviceObjects, which clears mBuilt but keeps the arrays;
    // they still have to be freed here.
    if (!mHardwareInstancing && !mBuilt && mArrays[0] == nullptr)
        return;
    mVertexStride = 0;
    delete[] mShared;
    mShared = nullptr;
    mSharedState = TemplateSharedInstances{};
    for (int s = 0; s < kTemplateFrameSlots; ++s) {
        delete[] mArrays[s];
        mArrays[s] = nullptr;
        mCounts[s] = 0;
        mSources[s] = nullptr;
        if (mInstanceKeys[s] != -1)
            eReleaseVertexBlock(mInstanceKeys[s], mInstanceOffsets[s]);
        mInstanceKeys[s] = mInstanceOffsets[s] = -1;
    }
    if (mInstancedDeclaration != nullptr) {
        mInstancedDeclaration->Release();
        mInstancedDeclaration = nullptr;
    }
    if (mVertexKey != -1)
        eReleaseVertexBlock(mVertexKey, mVertexOffset);
    if (mIndexKey != -1)
        eReleaseIndexBlock(mIndexKey, mIndexOffset);
    mVertexKey = mVertexOffset = mIndexKey = mIndexOffset = -1;
    mBuilt = 0;
    mCapacity = 0;
    mFilling = 0;
}

// Drops what belongs to the device and keeps the instance arrays, counts and capacity. With mBuilt
// at 0 the mesh draws nothing until BuildGeometry runs again.
void TemplateInstancedMesh::ReleaseDeviceObjects()
{
    if (mInstancedDeclaration != nullptr) {
        mInstancedDeclaration->Release();
        mInstancedDeclaration = nullptr;
    }
    // Straight to the buffer manager, which the display deletes right after: a queued release
    // would find no manager, or the next device's.
    eD3DBufferManager* manager = eGetBufferManager();
    for (int s = 0; s < kTemplateFrameSlots; ++s) {
        if (mInstanceKeys[s] != -1 && manager != nullptr)
            manager->ReleaseVertexBlock(mInstanceKeys[s], mInstanceOffsets[s]);
        mInstanceKeys[s] = mInstanceOffsets[s] = -1;
    }
    if (mVertexKey != -1 && manager != nullptr)
        manager->ReleaseVertexBlock(mVertexKey, mVertexOffset);
    if (mIndexKey != -1 && manager != nullptr)
        manager->PushIndexRelease(mIndexKey, mIndexOffset);
    mVertexKey = mVertexOffset = mIndexKey = mIndexOffset = -1;
    mBuilt = 0;
}

// Empties the current slot and returns its number. The shared array's count is not touched;
// ClearSharedInstances resets that, and without it new records are appended after the old ones.
int TemplateInstancedMesh::BeginInstances()
{
    mFilling = 1;
    mCounts[mCurrent] = 0;
    mSources[mCurrent] = nullptr;
    return mCurrent;
}

// Slots are used in rotation, and the one entered is emptied at once. Its earlier contents must
// have been drawn by then, and the frame just filled must already be recorded.
void TemplateInstancedMesh::AdvanceFrame()
{
    mCurrent = (mCurrent + 1) % kTemplateFrameSlots;
    mCounts[mCurrent] = 0;
    mSources[mCurrent] = nullptr;
    mFilling = 0;
}

void TemplateInstancedMesh::ClearSharedInstances()
{
    mSharedState = TemplateSharedInstances{};
    mSharedState.slot = uint32_t(mCurrent);
}

bool TemplateInstancedMesh::FillsSharedArray() const
{
    return mShared != nullptr && UseHardware();
}

// Converts elements into instance records and returns how many were added. Records are appended,
// so several sources can fill one frame. Each element is 64 bytes, of which the position at 32,
// life at 52, angle at 54 and flags at 60 are read.
uint32_t TemplateInstancedMesh::AddInstances(const TemplateInstanceSource& source)
{
    // With hardware instancing the records go into the shared array, which the frame's draw
    // record hands the instance stream; otherwise into the slot's own array.
    const bool shared = FillsSharedArray();
    TemplateInstance* array = shared ? mShared : mArrays[mCurrent];
    if (array == nullptr || source.elements == nullptr)
        return 0;
    if (shared)
        mSharedState.slot = uint32_t(mCurrent);
    // Keeps the division below defined when the source gives a zero or negative lifetime.
    const float lifetime = source.lifetime > 0.0f ? source.lifetime : 1.0f;
    const float scale = 1.0f / (lifetime * 1024.0f);
    uint32_t added = 0;
    for (uint32_t e = 0; e < source.count; ++e) {
        uint32_t& count = shared ? mSharedState.count : mCounts[mCurrent];
        if (count >= mCapacity) {
            // All remaining elements are counted as dropped in one step. With room for 2 more and
            // a source of 5, the loop stops at e = 2 and adds 3.
            mDropped += source.count - e;
            if (shared)
                mSharedState.dropped += source.count - e;
            break;
        }
        const uint8_t* element = source.elements + size_t(e) * 64;
        float position[3];
        uint16_t life = 0, angle16 = 0;
        uint32_t flags = 0;
        std::memcpy(position, element + 32, 12);
        std::memcpy(&life, element + 52, 2);
        std::memcpy(&angle16, element + 54, 2);
        std::memcpy(&flags, element + 60, 4);
        // Life is counted in 1/1024 of the lifetime's unit and f runs from 1 down to 0 as it
        // grows. A life of 512 with a lifetime of 2 gives 1 - 512 / 2048 = 0.75.
        const float f = 1.0f - float(life) * scale;
        const float f2 = f * f, f3 = f2 * f;
        // A cubic in f with the highest power first: at f = 0 only fade[3] is left, and at f = 1
        // the result is the sum of the four coefficients.
        const float fade = source.fade[0] * f3 + source.fade[1] * f2 + source.fade[2] * f + source.fade[3];
        // Flags hold the axis number in bits 1 to 3, the size in bits 4 to 11 and the brightness
        // in bits 12 to 19. The value 0x40404 means axis 2 with size and brightness both 64, or
        // about 1.0 each.
        const float a = float((flags >> 4) & 0xFFu) * kTemplateByteScale * fade;
        const bVector3& axis = kTemplateRotationAxes[(flags >> 1) & 7u];
        const float theta = float(angle16) * kTemplateAngleScale;
        const float c = std::cos(theta), s = std::sin(theta), t = 1.0f - c;
        const float x = axis.x, y = axis.y, z = axis.z;
        // Row-vector rotation about the axis (v' = v R).
        const float r[3][3] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y},
                               {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
                               {t * x * z + s * y, t * y * z - s * x, t * z * z + c}};
        TemplateInstance& out = array[count++];
        // The slot's own count follows the shared one, because both draw paths take their number
        // of instances from mCounts.
        if (shared)
            ++mCounts[mCurrent];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                out.m[row][col] = r[row][col] * a;
        out.m[3][0] = position[0];
        out.m[3][1] = position[1];
        out.m[3][2] = position[2];
        // The curve's rows belong to the powers of f and its columns to the four colour channels.
        // Each channel goes into the fourth column of the record, beside the rotation and
        // position. Brightness can reach 4, so the product is clamped to 0 to 1 only after the
        // multiplication.
        const float v[4] = {f3, f2, f, 1.0f};
        const float brightness = float((flags >> 12) & 0xFFu) * kTemplateByteScale;
        for (int col = 0; col < 4; ++col) {
            float value = 0.0f;
            for (int row = 0; row < 4; ++row)
                value += v[row] * source.colourCurve.At(row, col);
            out.m[col][3] = TemplateClamp01(value * brightness);
        }
        ++added;
    }
    return added;
}

const TemplateInstance* TemplateInstancedMesh::SourceOf(int slot) const
{
    // A handed-over copy comes first because the shared array may already be filling for a later
    // frame.
    if (mSources[slot] != nullptr)
        return mSources[slot];
    // Not handed over by a frame record (a draw made where it was filled): the shared array while
    // it holds the slot's records.
    if (mShared != nullptr && mSharedState.count > 0 && mSharedState.slot == uint32_t(slot))
        return mShared;
    return mArrays[slot];
}

// Fixes the current slot's records for the queued draw and returns whether there is anything to
// draw. When the shared array is empty or belongs to another slot, the slot's own array is used as
// it stands and its count gives the answer.
bool TemplateInstancedMesh::HandOverSharedInstances()
{
    const int slot = mCurrent;
    if (mShared == nullptr || mSharedState.count == 0 || mSharedState.slot != uint32_t(slot))
        return mCounts[slot] > 0;
    // The render thread draws the slot while this thread fills the shared array for the frames
    // after it: it reads a copy in the frame's memory, which lives until the frame has been drawn.
    const uint32_t n = std::min(mSharedState.count, mCapacity);
    auto* copy = static_cast<TemplateInstance*>(eFrameMalloc(n * kTemplateInstanceBytes));
    if (copy == nullptr) {
        mCounts[slot] = 0; // an exhausted frame ring: nothing of the mesh drawn this frame
        return false;
    }
    std::memcpy(copy, mShared, size_t(n) * kTemplateInstanceBytes);
    mSources[slot] = copy;
    mCounts[slot] = n;
    return true;
}

// Cheap tests come first, so the effect lookup in BuildSchema runs only when an instance block
// exists. The answer may differ between filling and drawing as effects load or the switch changes;
// SourceOf still finds the records, since it goes by where they were stored.
bool TemplateInstancedMesh::UseHardware() const
{
    // The constant-instancing program finds its record by the copy number, which every instance of
    // a hardware-instanced draw shares: without the program that reads the instance stream the
    // copies would all stand in one place.
    return mHardwareInstancing && gTemplateHardwareSwitch && mInstanceKeys[0] != -1 &&
           eFindPassByName(BuildSchema().instancedTechnique, "P0") != nullptr;
}

// Copies the values of the current draw into frame memory, since the parameter scope binds
// pointers and mValues is overwritten by the next Draw. False means the frame memory ran out, and
// the callers then draw nothing.
bool TemplateInstancedMesh::CopyFrameValues(FrameValues* out) const
{
    out->sunPosition = static_cast<bVector4*>(eFrameMalloc(16));
    out->sunColour = static_cast<bVector4*>(eFrameMalloc(16));
    out->viewProjection = static_cast<bMatrix4*>(eFrameMalloc(64));
    out->influence = static_cast<float*>(eFrameMalloc(16));
    if (out->sunPosition == nullptr || out->sunColour == nullptr || out->viewProjection == nullptr ||
        out->influence == nullptr)
        return false;
    *out->sunPosition = mValues.sunPosition;
    *out->sunColour = mValues.sunColour;
    *out->viewProjection = mValues.viewProjection;
    // The influence is one float in a 16-byte block, the size of a shader register; the other
    // three words are zeroed so that they hold defined values.
    std::memset(out->influence, 0, 16);
    *out->influence = mValues.lightInfluence;
    return true;
}

// Made on first use and kept until Release or ReleaseDeviceObjects. Null means there is no device,
// no vertex layout to extend, or the device refused.
IDirect3DVertexDeclaration9* TemplateInstancedMesh::MakeInstancedDeclaration()
{
    if (mInstancedDeclaration != nullptr || gD3DDevice == nullptr)
        return mInstancedDeclaration;
    const cEffect* effect = BuildSchema().effect != nullptr ? BuildSchema().effect : mEffect;
    if (effect == nullptr || effect->usage == nullptr || effect->usage->geometry[0].listCount == 0)
        return nullptr;
    // The template's layout in stream 0, then the instance record's four rows in stream 1.
    eVertexElementList list = effect->usage->geometry[0].lists[0];
    // Five extra places hold the four instance rows and the end marker.
    D3DVERTEXELEMENT9 elements[eVertexElementList::kMaxElements + 5];
    const uint32_t n = BuildVertexElements(list, elements, nullptr);
    // Rows sit at byte offsets 0, 16, 32 and 48 of the instance record and reach the shader as
    // texture coordinates 4 to 7.
    for (uint32_t row = 0; row < 4; ++row)
        elements[n + row] = D3DVERTEXELEMENT9{1, uint16_t(row * 16), D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD,
                                              uint8_t(4 + row)};
    elements[n + 4] = D3DDECL_END();
    if (FAILED(gD3DDevice->CreateVertexDeclaration(elements, &mInstancedDeclaration)))
        mInstancedDeclaration = nullptr;
    return mInstancedDeclaration;
}

uint32_t TemplateInstancedMesh::Draw(int slot, const TemplateDrawValues& values)
{
    // Must be stored before either path runs, because CopyFrameValues reads the sun, matrix and
    // influence from mValues.
    mValues = values;
    if (UseHardware())
        return DrawHardwareInstancing(slot);
    return DrawConstantInstancing(slot, values.texture);
}

uint32_t TemplateInstancedMesh::DrawHardwareInstancing(int slot)
{
    // "TemplateInstancedMesh::DrawHardwareInstancing(...)"
    if (slot < 0 || slot >= kTemplateFrameSlots)
        return 0;
    const uint32_t n = mCounts[slot];
    IDirect3DDevice9* device = gD3DDevice;
    eD3DBufferManager* manager = eGetBufferManager();
    if (n == 0 || device == nullptr || manager == nullptr || !mBuilt || mInstanceKeys[slot] == -1)
        return 0;
    TemplateMeshSchema& schema = BuildSchema();
    const cEffect* effect = schema.effect != nullptr ? schema.effect : mEffect;
    const cEffectPass* pass = eFindPassByName(schema.instancedTechnique, "P0");
    IDirect3DVertexDeclaration9* declaration = MakeInstancedDeclaration();
    FrameValues values;
    // The copy comes last in the test, so no frame memory is spent when the pass or declaration is
    // missing.
    if (pass == nullptr || declaration == nullptr || !CopyFrameValues(&values))
        return 0;
    manager->WriteVertices(mInstanceKeys[slot], mInstanceOffsets[slot], 0, SourceOf(slot), n * kTemplateInstanceBytes);
    {
        cParameterScope* scope = eScopeFactory::CreateTransientScope(schema.built, eScopeFactory::eScopeSamplers::DeviceTextures);
        using eScopeFactory::BindSlot;
        BindSlot(scope, schema.slots[TemplateMeshSchema::kSunPosition], values.sunPosition);
        BindSlot(scope, schema.slots[TemplateMeshSchema::kSunColour], values.sunColour);
        BindSlot(scope, schema.slots[TemplateMeshSchema::kInstanceVP], values.viewProjection);
        BindSlot(scope, schema.slots[TemplateMeshSchema::kLightInfluence], values.influence);
        BindSlot(scope, schema.slots[TemplateMeshSchema::kDiffuse],
                 mValues.texture != nullptr ? mValues.texture : mTexture);
        eApplyPassWithScope(pass, effect, scope, true);
        TemplateUploadScope(pass, scope);
    }
    SetVertexDeclarationCached(device, declaration);
    // The block's start is given here as a byte offset, so the draw call below uses base vertex 0.
    // DrawConstantInstancing does the reverse, with stream offset 0 and mVertexOffset as base
    // vertex.
    SetStreamSourceCached(device, 0, manager->VertexBuffer(mVertexKey), uint32_t(mVertexOffset) * mVertexStride,
                          mVertexStride);
    SetIndicesCached(device, manager->IndexBuffer(mIndexKey));
    // Stream 0 is repeated n times while stream 1 moves on by one record per instance. Only the
    // first of the 60 template copies is drawn, hence mVertexCount and mIndexCount without a
    // factor.
    device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | n);
    SetStreamSourceCached(device, 1, manager->VertexBuffer(mInstanceKeys[slot]),
                          uint32_t(mInstanceOffsets[slot]) * kTemplateInstanceBytes, kTemplateInstanceBytes);
    device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1u);
    const uint32_t primitives = mIndexCount / 3;
    if (primitives <= 99999 &&
        SUCCEEDED(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, mVertexCount, uint32_t(mIndexOffset),
                                               primitives)))
        ++mHardwareDraws;
    // Stream frequencies are device state that outlasts the draw. They are restored even when the
    // draw was skipped, or later draws would still be treated as instanced.
    device->SetStreamSourceFreq(0, 1);
    device->SetStreamSourceFreq(1, 1);
    SetStreamSourceCached(device, 1, nullptr, 0, 0);
    return n;
}

// Draws the slot in batches of at most 60 copies, with the batch's records bound as the shader's
// instance array. Used whenever UseHardware says no.
uint32_t TemplateInstancedMesh::DrawConstantInstancing(int slot, IDirect3DBaseTexture9* texture)
{
    if (slot < 0 || slot >= kTemplateFrameSlots)
        return 0;
    TemplateMeshSchema& schema = BuildSchema();
    // The per-draw values live in the frame ring until the frame has been drawn.
    FrameValues values;
    if (!CopyFrameValues(&values))
        return 0; // an exhausted frame ring: nothing drawn this frame
    bVector4* sunPosition = values.sunPosition;
    bVector4* sunColour = values.sunColour;
    bMatrix4* viewProjection = values.viewProjection;
    float* influence = values.influence;
    uint32_t n = mCounts[slot];
    IDirect3DDevice9* device = gD3DDevice;
    eD3DBufferManager* manager = eGetBufferManager();
    if (n == 0 || device == nullptr || manager == nullptr || !mBuilt)
        return 0;
    SetStreamSourceCached(device, 0, manager->VertexBuffer(mVertexKey), 0, mVertexStride);
    SetIndicesCached(device, manager->IndexBuffer(mIndexKey));
    const cEffect* effect = schema.effect != nullptr ? schema.effect : mEffect;
    const cEffectTechnique* technique = schema.technique;
    const cEffectPass* pass = eFindPassByName(technique, "P0");
    IDirect3DBaseTexture9* sampler = texture != nullptr ? texture : mTexture;
    uint32_t first = 0;
    for (;;) {
        // With 150 instances the batches are 60, 60 and 30, starting at records 0, 60 and 120.
        const uint32_t m = std::min<uint32_t>(n, kTemplateCopies);
        cParameterScope* scope = eScopeFactory::CreateTransientScope(schema.built, eScopeFactory::eScopeSamplers::DeviceTextures);
        using eScopeFactory::BindSlot;
        BindSlot(scope, schema.slots[TemplateMeshSchema::kSunPosition], sunPosition);
        BindSlot(scope, schema.slots[TemplateMeshSchema::kSunColour], sunColour);
        BindSlot(scope, schema.slots[TemplateMeshSchema::kInstanceVP], viewProjection);
        BindSlot(scope, schema.slots[TemplateMeshSchema::kLightInfluence], influence);
        BindSlot(scope, schema.slots[TemplateMeshSchema::kDiffuse], sampler);
        // The array starts at the batch's first record, so copy k of the template reads record
        // first + k.
        BindSlot(scope, schema.slots[TemplateMeshSchema::kInstanceArray], SourceOf(slot) + first);
        if (pass != nullptr) {
            eApplyPassWithScope(pass, effect, scope, true);
            TemplateUploadScope(pass, scope);
        }
        if (effect != nullptr && effect->usage != nullptr && effect->usage->declarations[0] != nullptr)
            SetVertexDeclarationCached(device, effect->usage->declarations[0]);
        // "TemplateInstancedMesh::DrawConstantInstancing(...)"
        const uint32_t primitives = m * mIndexCount / 3;
        if (primitives <= 99999 &&
            SUCCEEDED(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, mVertexOffset, 0, m * mVertexCount,
                                                   uint32_t(mIndexOffset), primitives)))
            ++mConstantDraws;
        if (m == n)
            break;
        n -= m;
        first += m;
    }
    // n has been reduced by the loop, so the total is read from the slot again.
    return mCounts[slot];
}

void TemplateInstancedMesh::SetHardwareInstancingSwitch(bool on) { gTemplateHardwareSwitch = on; }
bool TemplateInstancedMesh::HardwareInstancingSwitch() { return gTemplateHardwareSwitch; }

// Registering a mesh twice succeeds and keeps a single entry, so it is not drawn twice per call.
// False means a null mesh or a full table.
bool TemplateInstancedMesh::RegisterGlobal(TemplateInstancedMesh* mesh)
{
    if (mesh == nullptr)
        return false;
    for (TemplateInstancedMesh* g : gTemplateGlobals)
        if (g == mesh)
            return true;
    for (TemplateInstancedMesh*& g : gTemplateGlobals)
        if (g == nullptr) {
            g = mesh;
            return true;
        }
    return false;
}

TemplateInstancedMesh* TemplateInstancedMesh::Global(int index)
{
    return index >= 0 && index < kTemplateGlobalMeshes ? gTemplateGlobals[index] : nullptr;
}

void TemplateInstancedMesh::AdvanceAll()
{
    for (TemplateInstancedMesh* g : gTemplateGlobals)
        if (g != nullptr)
            g->AdvanceFrame();
}

namespace {

// The command head must stay the first member, because the executor receives a pointer to it and
// casts that back to the whole record.
struct TemplateDrawRecord {
    CommandRecord head;
    TemplateInstancedMesh* mesh;
    int32_t viewId;
    int32_t slot;
};

void ExecuteTemplateDraw(CommandRecord* record)
{
    const auto* r = reinterpret_cast<const TemplateDrawRecord*>(record);
    // A mesh released since the frame was recorded is no longer among the global meshes.
    bool live = false;
    // Compares addresses only; the mesh is not dereferenced until it has been found in the table.
    for (TemplateInstancedMesh* g : gTemplateGlobals)
        live = live || g == r->mesh;
    if (!live || !r->mesh->Built())
        return;
    TemplateDrawValues values;
    values.viewProjection = RenderViews::SnapshotOf(r->viewId).matrices.viewProjection;
    r->mesh->Draw(r->slot, values);
}

} // namespace

// Queues one draw per registered mesh for the given view and returns how many records were
// accepted. It must run before AdvanceAll, which would make the current slot an empty one.
uint32_t TemplateInstancedMesh::RecordGlobalDraws(int viewId)
{
    uint32_t made = 0;
    for (TemplateInstancedMesh* g : gTemplateGlobals) {
        if (g == nullptr || !g->Built() || g->InstanceCount(g->mCurrent) == 0)
            continue;
        if (!g->HandOverSharedInstances())
            continue;
        TemplateDrawRecord r{};
        r.mesh = g;
        r.viewId = viewId;
        // The slot number is stored in the record because mCurrent may have moved on when the draw
        // runs.
        r.slot = g->mCurrent;
        if (eAddFrameRecord(&r.head, &ExecuteTemplateDraw, sizeof r))
            ++made;
    }
    return made;
}

// Empties the meshes and the table but deletes no mesh object. A mesh must be built and registered
// again before it takes part in global draws.
void TemplateInstancedMesh::ReleaseAll()
{
    for (TemplateInstancedMesh*& g : gTemplateGlobals) {
        if (g == nullptr)
            continue;
        g->Release();
        g->mBuilt = 0;
        g = nullptr;
    }
}

// Meshes stay registered here, unlike in ReleaseAll, so rebuilding their geometry is enough for
// them to be drawn again.
void TemplateInstancedMesh::ReleaseAllDeviceObjects()
{
    for (TemplateInstancedMesh* g : gTemplateGlobals)
        if (g != nullptr)
            g->ReleaseDeviceObjects();
}
