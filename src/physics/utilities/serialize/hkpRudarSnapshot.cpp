/*
 * Writes physics objects as binary or XML packfiles and reads physics data back. The saving calls
 * narrow down to one writer: saveWorld gathers the world into a temporary hkpPhysicsData,
 * saveUnderRootLevel wraps an object in a one-entry root container, and save streams it out. While
 * the contents are collected, a ConvertListener swaps certain shapes for copies, which it has to
 * keep alive until the file is written. Loading looks the physics data up in the root container
 * and hands the caller a reference on the memory behind it.
 */
#include "physics/utilities/serialize/hkpRudarSnapshot.h"

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/serialize/hkBinaryPackfileWriter.h"
#include "physics/base/serialize/hkLoader.h"
#include "physics/base/serialize/hkPackfileData.h"
#include "physics/base/serialize/hkRootLevelContainer.h"
#include "physics/base/serialize/hkXmlPackfileWriter.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpStorageMeshShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"
#include "physics/dynamics/world/hkpWorld.h"

// Drops the creation reference of each storage copy. The packfile writer is given pointers to
// these copies, so the listener has to outlive the write.
hkpRudarSnapshot::ConvertListener::~ConvertListener()
{
    for (int i = 0; i < m_createdObjects.getSize(); ++i) {
        m_createdObjects[i]->removeReference();
    }
}

// Works by overwriting the two reference parameters as a pair, so the class handed back describes
// the object handed back. If a copy cannot be created, both stay as they were and the original
// shape is written.
void hkpRudarSnapshot::ConvertListener::addObjectCallback(const void*& object, const hkClass*& klass)
{
    if (!object || !klass) {
        return;
    }
    // The second test keeps a shape that is already in storage form from being copied once more.
    if (klass->isSuperClass(hkpMeshShapeClass) && klass != &hkpStorageMeshShapeClass) {
        hkpStorageMeshShape* copy = hkCreateObject<hkpStorageMeshShape>(static_cast<const hkpMeshShape*>(object));
        if (copy) {
            m_createdObjects.pushBack(copy);
            object = copy;
            klass = &hkpStorageMeshShapeClass;
        }
    }
    if (klass->isSuperClass(hkpExtendedMeshShapeClass) && klass != &hkpStorageExtendedMeshShapeClass) {
        hkpStorageExtendedMeshShape* copy =
            hkCreateObject<hkpStorageExtendedMeshShape>(static_cast<const hkpExtendedMeshShape*>(object));
        if (copy) {
            m_createdObjects.pushBack(copy);
            object = copy;
            klass = &hkpStorageExtendedMeshShapeClass;
        }
        return;
    }
    if (klass->isSuperClass(hkpSampledHeightFieldShapeClass) && klass != &hkpStorageSampledHeightFieldShapeClass) {
        hkpStorageSampledHeightFieldShape* copy = hkCreateObject<hkpStorageSampledHeightFieldShape>(
            *static_cast<const hkpSampledHeightFieldShape*>(object));
        if (copy) {
            m_createdObjects.pushBack(copy);
            object = copy;
            klass = &hkpStorageSampledHeightFieldShapeClass;
        }
        return;
    }
    if (klass->isSuperClass(hkpRigidBodyClass)) {
        const hkpRigidBody* body = static_cast<const hkpRigidBody*>(object);
        // Only the body that its own world names as its fixed body is dropped; other bodies, fixed
        // or not, are written. A body outside a world has a null m_world and is kept.
        if (body->m_world && body->m_world->getFixedRigidBody() == body) {
            object = nullptr;
            klass = nullptr;
        }
    }
}

bool hkpRudarSnapshot::saveWorld(const hkpWorld* world, hkStreamWriter* writer, bool binary,
                                 const hkStructureLayout::LayoutRules* targetLayout, bool saveContactPoints)
{
    if (!world || !writer) {
        return false;
    }
    hkpPhysicsData data;
    data.populateFromWorld(world, saveContactPoints);
    return savePhysicsData(&data, writer, binary, targetLayout);
}

bool hkpRudarSnapshot::savePhysicsData(const hkpPhysicsData* data, hkStreamWriter* writer, bool binary,
                                       const hkStructureLayout::LayoutRules* targetLayout)
{
    return saveUnderRootLevel(data, hkpPhysicsDataClass, writer, binary, targetLayout);
}

bool hkpRudarSnapshot::saveUnderRootLevel(const void* object, const hkClass& klass, hkStreamWriter* writer,
                                          bool binary, const hkStructureLayout::LayoutRules* targetLayout)
{
    // The container points at a local variant, and the variant at the caller's object; this holds
    // because save completes the write before returning.
    hkRootLevelContainerNamedVariant variant;
    variant.set(klass.getName(), const_cast<void*>(object), &klass);
    hkRootLevelContainer root;
    root.m_namedVariants = &variant;
    root.m_numNamedVariants = 1;
    return save(&root, hkRootLevelContainerClass, writer, binary, targetLayout, nullptr);
}

bool hkpRudarSnapshot::save(const void* root, const hkClass& rootClass, hkStreamWriter* writer, bool binary,
                            const hkStructureLayout::LayoutRules* targetLayout,
                            hkPackfileWriter::AddObjectListener* listener)
{
    if (!writer) {
        return false;
    }
    hkPackfileWriter* packfile = binary ? static_cast<hkPackfileWriter*>(hkCreateObject<hkBinaryPackfileWriter>())
                                        : static_cast<hkPackfileWriter*>(hkCreateObject<hkXmlPackfileWriter>());
    if (!packfile) {
        return false;
    }
    // Declared at function level so that its copies survive until writePackfile is done.
    ConvertListener local;
    // The SDK's registry once the base system runs; the built-in lists for a program without it.
    hkBuiltinTypeRegistry* builtin = hkBuiltinTypeRegistry::getInstancePtr();
    const hkVtableClassRegistry* classes = builtin ? builtin->getVtableClassRegistry() : nullptr;
    // Has to share the scope of classes, which may point at it up to the end of the write.
    hkVtableClassRegistry builtinClasses;
    if (!classes) {
        builtinClasses.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
        classes = &builtinClasses;
    }
    // A caller's listener replaces the local one entirely: shapes are then turned into storage
    // copies only if that listener does it.
    packfile->setContentsWithRegistry(root, rootClass, classes, listener ? listener : &local);
    hkPackfileWriter::Options options;
    options.m_userTag = USER_TAG;
    options.m_layoutRules = targetLayout ? *targetLayout : hkStructureLayout::HostLayoutRules;
    options.m_writeMetaInfo = true;
    const hkResult result = packfile->writePackfile(writer, options);
    packfile->removeReference();
    return result == HK_SUCCESS;
}

hkpPhysicsData* hkpRudarSnapshot::load(hkStreamReader* reader, hkResource** dataOut)
{
    if (!reader || !dataOut) {
        return nullptr;
    }
    hkBuiltinTypeRegistry* builtin = hkBuiltinTypeRegistry::getInstancePtr();
    const hkTypeInfoRegistry* types = builtin ? builtin->getTypeInfoRegistry() : nullptr;
    // Stays empty when the running system supplies a registry. Otherwise it is filled from the
    // built-in list, which ends with a null pointer, and must last until loadContainer has
    // returned.
    hkTypeInfoRegistry builtinTypes;
    if (!types) {
        for (const hkTypeInfo* const* i = hkBuiltinClasses::getTypeInfoList(); *i; ++i) {
            builtinTypes.registerTypeInfo(*i);
        }
        types = &builtinTypes;
    }
    hkLoader loader;
    hkRootLevelContainer* root = loader.loadContainer(reader, types);
    if (!root) {
        return nullptr;
    }
    // Looked up by class first, then by two names. The second name is the one saveUnderRootLevel
    // gives the entry, since it names an entry after its class.
    void* found = root->findObjectByType("hkpPhysicsData");
    if (!found) {
        found = root->findObjectByName("SnapshotSave");
    }
    if (!found) {
        found = root->findObjectByName("hkpPhysicsData");
    }
    if (!found) {
        return nullptr;
    }
    // The loader is a local, so the caller's reference has to be taken before it is destroyed.
    hkResource* data = loader.getLoaded(0);
    if (data) {
        data->addReference();
    }
    *dataOut = data;
    return static_cast<hkpPhysicsData*>(found);
}
