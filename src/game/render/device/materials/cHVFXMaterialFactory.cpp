/*
 * Creates materials by class name, hands out fixed-size pointer arrays for solids, and completes a
 * material from its attribute collection. A solid's material starts in CreateSolidMaterial: the
 * key's effect names the class, Create makes it without an effect, and Init then attaches the
 * effect, the textures and the parameter block. Release is put off until drawn frames are done
 * with the material. The pointer arrays come from one pool that stops at its first size, so
 * callers have to cope with a null array.
 */
#include "game/render/device/materials/cHVFXMaterialFactory.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/memory/SlotPool.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/eSolidDraw.h"
#include "game/render/device/materials/cHVFXMaterials.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "host/DebugOutput.h"

#include <cstring>

namespace {

// The parameter-collection reference of a "render_materials" collection.
constexpr uint32_t kParameterReferenceKey = 0xC82CC4C6u;

uint32_t RenderMaterialsClass()
{
    static const uint32_t key = Attrib::StringToKey("render_materials");
    return key;
}

// The class and collection keys of the collection's parameter reference (0, 0 when it has none).
void ParameterReference(uint32_t collectionKey, uint32_t* classKey, uint32_t* referenced)
{
    *classKey = *referenced = 0;
    Attrib::Collection* c = Attrib::FindCollection(RenderMaterialsClass(), collectionKey);
    if (c == nullptr)
        return;
    const Attrib::Instance instance(c, nullptr);
    const Attrib::Attribute a = instance.Get(kParameterReferenceKey);
    // A reference is {class key, collection key, cache word}; the cache is not read.
    uint32_t keys[2];
    // Only the first 8 bytes are asked for; with no such value both outputs keep the zeros stored
    // above.
    const void* p = a.GetElementOfSize(0, sizeof keys);
    if (p == nullptr)
        return;
    std::memcpy(keys, p, sizeof keys);
    *classKey = keys[0];
    *referenced = keys[1];
}

} // namespace

cHVFXMaterialFactory::cHVFXMaterialFactory()
{
    mPool = bNewSlotPool(int(sizeof(cHVFXMaterial*) * kMaterialsPerArray), kArrays, "HVFX Material Info Pool", 0, 0);
    // Without the grow flag, 4000 arrays of 10 pointers (80 bytes each with 8-byte pointers) stay
    // the upper limit that TakeArray tests.
    if (mPool != nullptr)
        mPool->flags &= ~uint32_t(SlotPool::kFlagMayGrow);
}

cHVFXMaterialFactory::~cHVFXMaterialFactory()
{
    if (mPool != nullptr)
        bDeleteSlotPool(mPool);
}

cHVFXMaterial* cHVFXMaterialFactory::Create(const cEffect* effect) const
{
    const char* name = effect != nullptr ? effect->className.c_str() : "";
    // The effect only selects the class here; Init or InitByName attaches it.
    return CreateHVFXMaterialByName(name, nullptr);
}

cHVFXMaterial** cHVFXMaterialFactory::TakeArray()
{
    if (mPool == nullptr || mPool->IsFull()) {
        host::DebugOutput("cHVFXMaterialFactory: all 4000 material arrays are taken; the solid gets none\n");
        return nullptr;
    }
    auto** array = static_cast<cHVFXMaterial**>(mPool->Malloc());
    // Cleared here so that a solid with 3 materials leaves entries 3 to 9 null.
    if (array != nullptr)
        for (int i = 0; i < kMaterialsPerArray; ++i)
            array[i] = nullptr;
    return array;
}

void cHVFXMaterialFactory::ReleaseArray(cHVFXMaterial** array)
{
    if (mPool != nullptr && array != nullptr)
        mPool->Free(array);
}

int cHVFXMaterialFactory::ArraysInUse() const
{
    return mPool != nullptr ? mPool->inUse : 0;
}

cHVFXMaterialFactory& eGetMaterialFactory()
{
    // Lives for the program, as the render globals do.
    static cHVFXMaterialFactory* factory = new cHVFXMaterialFactory;
    return *factory;
}

void cHVFXMaterial::Init(uint32_t collectionKey)
{
    mCollectionKey = collectionKey;
    mEffect = FindMaterialEffect(collectionKey);
    ResolveTextures();
    uint32_t classKey = 0, referenced = 0;
    ParameterReference(collectionKey, &classKey, &referenced);
    BindParameterBlock(classKey, referenced);
}

void cHVFXMaterial::InitByName(const char* name)
{
    mEffect = FindEffect(name);
    ResolveTextures();
    uint32_t classKey = 0, referenced = 0;
    // The one name serves twice: as the effect's name and, hashed, as the collection key; a null
    // name gives key 0.
    ParameterReference(name != nullptr ? Attrib::StringToKey(name) : 0, &classKey, &referenced);
    BindParameterBlock(classKey, referenced);
}

namespace {

void* CreateSolidMaterial(uint32_t key)
{
    // The effect is looked up here just to choose the class; Init looks it up again by the same
    // key and stores it.
    cHVFXMaterial* material = eGetMaterialFactory().Create(FindMaterialEffect(key));
    if (material != nullptr)
        material->Init(key);
    // Leaves as a void pointer made from cHVFXMaterial*, which is the exact type
    // ReleaseSolidMaterial has to cast back to.
    return material;
}

// A solid's material may be in the records of a frame the render thread is still drawing.
void ReleaseSolidMaterial(void* material)
{
    eDeleteAfterDrawnFrames(material, [](void* m) { delete static_cast<cHVFXMaterial*>(m); });
}

} // namespace

void eInstallSolidMaterialFactory()
{
    eSolidRendererServices services;
    services.createMaterial = &CreateSolidMaterial;
    services.releaseMaterial = &ReleaseSolidMaterial;
    services.drawableMaterials = true;
    eSetSolidRendererServices(services);
}
