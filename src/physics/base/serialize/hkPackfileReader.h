#pragma once
// The common part of the packfile readers: format detection, the contents version, and the
// update tracker through which loaded data is versioned or converted (every place pointing at
// an object is known, so an object can be replaced and every reference follows).
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/reflection/hkClassEnum.h"
#include "physics/base/serialize/hkPackfileData.h"
#include "physics/base/serialize/hkPointerIndex.h"

class hkClass;
class hkStreamReader;
class hkTypeInfoRegistry;

class hkObjectUpdateTracker : public hkReferencedObject {
public:
    // A sized-allocation block the loaded data must own.
    virtual void trackAllocation(void* block) = 0;
    // A block of known size and tag the loaded data must own.
    virtual void trackChunk(void* block, int size, int tag) = 0;
    // The pointer at location now points at target.
    virtual void notePointer(void* target, void** location) = 0;
    // Replaces oldObject by newObject everywhere (and in the exports); with a class, the new
    // object is finished as that class.
    virtual void swapObject(void* oldObject, void* newObject, const hkClass* klass) = 0;
    virtual void noteFinish(void* object, const char* className) = 0;
    virtual void dropFinish(void* object) = 0;
};

class hkPackfileObjectUpdateTracker : public hkObjectUpdateTracker {
public:
    // Holds one reference to the data.
    explicit hkPackfileObjectUpdateTracker(hkPackfileData* data);
    ~hkPackfileObjectUpdateTracker() override;

    void trackAllocation(void* block) override { m_packfileData->trackAllocation(block); }
    void trackChunk(void* block, int size, int tag) override { m_packfileData->trackChunk(block, size, tag); }
    void notePointer(void* target, void** location) override { m_pointers.trackLocation(target, location); }
    void swapObject(void* oldObject, void* newObject, const hkClass* klass) override;
    void noteFinish(void* object, const char* className) override { m_finish.insert(object, className); }
    void dropFinish(void* object) override { m_finish.remove(object); }
    int getAllocationTag() const override { return HK_MEMORY_CLASS_BASE; }

    hkPackfileData* m_packfileData;
    hkPointerIndex m_pointers;
    hkPointerMap<void*, const char*> m_finish;
    void* m_topLevelObject = nullptr;
};

// Tracks the conversion of a file's class records into the current record layout: the
// converted records go into one new block (remembered here, owned by the loaded data); only
// pointers are moved when a record is replaced, nothing is finished. Lives on the stack for
// the length of one conversion and holds no reference to the data.
class ClassUpdateTracker : public hkObjectUpdateTracker {
public:
    explicit ClassUpdateTracker(hkPackfileData* data) : m_packfileData(data) {}

    void trackAllocation(void* block) override { m_packfileData->trackAllocation(block); }
    void trackChunk(void* block, int size, int tag) override
    {
        m_packfileData->trackChunk(block, size, tag);
        m_newBlock = block;
        m_newSize = size;
    }
    void notePointer(void* target, void** location) override { m_pointers.trackLocation(target, location); }
    void swapObject(void* oldObject, void* newObject, const hkClass* klass) override;
    void noteFinish(void*, const char*) override {}
    void dropFinish(void*) override {}

    hkPackfileData* m_packfileData;
    void* m_newBlock = nullptr;
    int m_newSize = 0;
    hkPointerIndex m_pointers;
};

class hkPackfileReader : public hkReferencedObject {
public:
    enum FormatType : int { FORMAT_ERROR = 0, FORMAT_UNKNOWN = 1, FORMAT_BINARY = 2, FORMAT_XML = 3 };

    ~hkPackfileReader() override;

    // HK_FAILURE when the stream does not hold a readable packfile.
    virtual hkResult loadWholeFile(hkStreamReader* reader) = 0;
    // The top-level object, its objects finished through finishRegistry (once); null when it
    // is not of the expected class (null: any).
    virtual void* getTopLevelObject(const char* expectedClassName, const hkTypeInfoRegistry* finishRegistry) = 0;
    // With the built-in type registry's type infos.
    virtual void* getTopLevelObjectDefault(const char* expectedClassName);
    virtual const char* getTopLevelClassName() const = 0;
    // Every loaded object with its class.
    virtual hkArray<hkVariant>& listLoadedObjects() = 0;
    virtual hkPackfileObjectUpdateTracker& obtainUpdateTracker() = 0;
    virtual const char* contentsVersionString() const { return m_contentsVersion; }
    virtual void assignContentsVersion(const char* version);
    virtual hkPackfileData* packfileData() const = 0;

    // The contents version equals this SDK's.
    bool isCurrentVersion() const;
    // Reports a warning (loading goes on) unless the contents are of the current version.
    void warnIfNotCurrentVersion() const;

    // Which format the stream holds, from its first 64 bytes (the stream is returned to them).
    static FormatType detectFormat(hkStreamReader* reader);

    int getAllocationTag() const override { return HK_MEMORY_CLASS_PACKFILE; }

protected:
    // Class records already adjusted to the file's version.
    hkPointerMap<const void*, int> m_updatedClasses;
    char* m_contentsVersion = nullptr;
};
