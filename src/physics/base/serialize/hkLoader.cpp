/*
 * Turns a packfile stream or file into a usable top-level object. The convenience calls all end in
 * the four-argument load, which picks a reader by format, reads everything, updates versions,
 * looks up the object and then takes a reference on the data behind it in m_loaded. The object
 * lives in that data, so its pointer stays valid only while something, normally this loader, holds
 * the data.
 */
#include "physics/base/serialize/hkLoader.h"

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/serialize/hkBinaryPackfileReader.h"
#include "physics/base/serialize/hkRootLevelContainer.h"
#include "physics/base/serialize/hkVersionRegistry.h"
#include "physics/base/serialize/hkXmlPackfileReader.h"
#include "physics/base/stream/hkIstream.h"

namespace {
const hkTypeInfoRegistry* defaultFinishRegistry()
{
    // The registry pointer may be null here; load is then given a null finishRegistry instead of
    // this function failing.
    hkBuiltinTypeRegistry* builtin = hkBuiltinTypeRegistry::getInstancePtr();
    return builtin ? builtin->getTypeInfoRegistry() : nullptr;
}
} // namespace

hkLoader::~hkLoader()
{
    // every clean-up runs while all loaded memory is still there
    for (hkResource* r : m_loaded) {
        // A count of 1 means the loader's reference is the last one. With a count of 2 someone
        // else still uses the objects, so no clean-up runs and only the loader's reference goes
        // below.
        if (r->getReferenceCount() == 1) {
            r->cleanupAll();
        }
    }
    for (hkResource* r : m_loaded) {
        r->removeReference();
    }
}

void* hkLoader::load(hkStreamReader* stream, const hkClass* klass, const hkTypeInfoRegistry* finishRegistry)
{
    return load(stream, klass, finishRegistry, &hkVersionRegistry::getInstance());
}

void* hkLoader::load(hkStreamReader* stream, const hkClass* klass, const hkTypeInfoRegistry* finishRegistry,
                     const hkVersionRegistry* versionRegistry)
{
    if (!stream) {
        return nullptr;
    }
    hkPackfileReader* reader = nullptr;
    switch (hkPackfileReader::detectFormat(stream)) {
    case hkPackfileReader::FORMAT_BINARY: reader = hkCreateObject<hkBinaryPackfileReader>(); break;
    case hkPackfileReader::FORMAT_XML: reader = hkCreateObject<hkXmlPackfileReader>(); break;
    default: return nullptr;
    }
    if (!reader) {
        return nullptr;
    }
    void* object = nullptr;
    if (reader->loadWholeFile(stream) == HK_SUCCESS) {
        // The update comes before the lookup, so that the lookup by class name sees the data in
        // its updated form.
        if (versionRegistry) {
            hkVersionUtil::updateToCurrentVersion(*reader, *versionRegistry); // data of no path stays as stored
        }
        object = reader->getTopLevelObject(klass ? klass->getName() : nullptr, finishRegistry);
    }
    if (object) {
        // The loader's reference is taken before the reader is released below, since the data
        // could otherwise go together with the reader. A failed load adds nothing to m_loaded, so
        // getNumLoaded counts successful loads only.
        hkPackfileData* data = reader->packfileData();
        data->addReference();
        m_loaded.pushBack(data);
    }
    reader->removeReference();
    return object;
}

void* hkLoader::loadDefault(hkStreamReader* stream, const hkClass* klass)
{
    return load(stream, klass, defaultFinishRegistry());
}

hkRootLevelContainer* hkLoader::loadContainer(hkStreamReader* stream, const hkTypeInfoRegistry* finishRegistry)
{
    return static_cast<hkRootLevelContainer*>(load(stream, &hkRootLevelContainerClass, finishRegistry));
}

hkRootLevelContainer* hkLoader::loadContainer(hkStreamReader* stream)
{
    return loadContainer(stream, defaultFinishRegistry());
}

void* hkLoader::loadFile(const char* fileName, const hkClass* klass, const hkTypeInfoRegistry* finishRegistry)
{
    hkIstream file(fileName);
    if (!file.isOk()) {
        return nullptr;
    }
    return load(file.getStreamReader(), klass, finishRegistry);
}

void* hkLoader::loadFileDefault(const char* fileName, const hkClass* klass)
{
    return loadFile(fileName, klass, defaultFinishRegistry());
}

hkRootLevelContainer* hkLoader::loadContainerFile(const char* fileName, const hkTypeInfoRegistry* finishRegistry)
{
    return static_cast<hkRootLevelContainer*>(loadFile(fileName, &hkRootLevelContainerClass, finishRegistry));
}

hkRootLevelContainer* hkLoader::loadContainerFile(const char* fileName)
{
    return loadContainerFile(fileName, defaultFinishRegistry());
}
