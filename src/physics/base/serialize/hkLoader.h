#pragma once
// The front of packfile reading: detects the format of a stream or file, runs the reader,
// finishes the objects and keeps every loaded file's data alive until the loader goes.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"

class hkClass;
class hkResource;
class hkRootLevelContainer;
class hkStreamReader;
class hkTypeInfoRegistry;
class hkVersionRegistry;

class hkLoader : public hkReferencedObject {
public:
    hkLoader() = default;
    // Cleans up the objects of every file only this loader holds, then releases all files.
    ~hkLoader() override;

    // The top-level object of the expected class (any with null), brought to the current version
    // through the default version registry, its objects finished through finishRegistry; null for an unknown format, a failed load or another class (nothing kept).
    void* load(hkStreamReader* stream, const hkClass* klass, const hkTypeInfoRegistry* finishRegistry);
    // The same, the data first brought to the current version through versionRegistry (none:
    // left as stored); a failed update leaves the data as it was and the load goes on.
    void* load(hkStreamReader* stream, const hkClass* klass, const hkTypeInfoRegistry* finishRegistry,
               const hkVersionRegistry* versionRegistry);
    // With the built-in type registry's type infos.
    void* loadDefault(hkStreamReader* stream, const hkClass* klass);
    hkRootLevelContainer* loadContainer(hkStreamReader* stream, const hkTypeInfoRegistry* finishRegistry);
    hkRootLevelContainer* loadContainer(hkStreamReader* stream);
    void* loadFile(const char* fileName, const hkClass* klass, const hkTypeInfoRegistry* finishRegistry);
    void* loadFileDefault(const char* fileName, const hkClass* klass);
    hkRootLevelContainer* loadContainerFile(const char* fileName, const hkTypeInfoRegistry* finishRegistry);
    hkRootLevelContainer* loadContainerFile(const char* fileName);

    int getAllocationTag() const override { return HK_MEMORY_CLASS_BASE; }
    int getNumLoaded() const { return m_loaded.getSize(); }
    // The data of the i-th loaded file (held by the loader; add a reference to keep it longer).
    hkResource* getLoaded(int i) const { return i >= 0 && i < m_loaded.getSize() ? m_loaded[i] : nullptr; }

private:
    hkArray<hkResource*> m_loaded;
};
