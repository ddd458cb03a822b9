#pragma once
// The common part of the packfile writers: walks an object graph from its top-level object
// through the class records, decides which objects are written into which named section,
// merges duplicate class and enum records, lets a listener replace objects on the way, and keeps
// the export and import declarations. The concrete writers serialise the collected list.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/reflection/hkNameMap.h"
#include "physics/base/reflection/hkStructureLayout.h"

class hkClass;
class hkStreamWriter;
class hkVtableClassRegistry;

class hkPackfileWriter : public hkReferencedObject {
public:
    struct PendingWrite {
        const void* m_origPointer;   // the object written (after a listener's replacement)
        const hkClass* m_origClass;  // its real class
        const void* m_reachedObject; // the object as reached
        const hkClass* m_declaredClass;
        int32_t m_sectionIndex; // -2 once imported
        int32_t m_dataSize;     // always -1
    };
    struct Skipped {
        const void* m_object;
        const hkClass* m_declaredClass;
    };

    // Lets a caller replace each object (or its class) about to be added; a null object drops it.
    class AddObjectListener : public hkReferencedObject {
    public:
        virtual void addObjectCallback(const void*& object, const hkClass*& klass) = 0;
    };


    // What the concrete writers are asked to write.
    struct Options {
        int32_t m_userTag = 0;
        hkStructureLayout::LayoutRules m_layoutRules = hkStructureLayout::HostLayoutRules; // binary only
        bool m_writeMetaInfo = true; // false: class records are not stored
        const char* m_contentsVersion = nullptr; // null: this SDK's version
    };

    hkPackfileWriter();
    ~hkPackfileWriter() override;

    virtual void setContentsWithRegistry(const void* object, const hkClass& klass, const hkVtableClassRegistry* registry,
                                         AddObjectListener* listener = nullptr);
    // With the built-in type registry's virtual-table registry.
    virtual void setContents(const void* object, const hkClass& klass, AddObjectListener* listener = nullptr);
    // The name is borrowed: it must outlive the writer.
    virtual void declareImport(const void* object, const char* name);
    virtual void declareExport(const void* object, const char* name);
    virtual int sectionIndexForTag(const char* tag);
    virtual void placeObjectInSection(const void* object, const char* tag);
    virtual void placeClassInSection(const hkClass* klass, const char* tag);
    // Writes the collected objects. HK_FAILURE when setContents did not collect a top-level
    // object or the stream failed.
    virtual hkResult writePackfile(hkStreamWriter* stream, const Options& options) = 0;

    int getAllocationTag() const override { return HK_MEMORY_CLASS_PACKFILE; }

    int getNumSections() const { return m_sectionTags.getSize(); }
    const char* getSectionTag(int i) const { return m_sectionTags[i]; }
    // Pending index of the object: -1 skipped or not written, -2 imported, -3 never reached.
    int getObjectIndex(const void* object) const { return m_objectIndex.getWithDefault(object, -3); }

    hkArray<PendingWrite> m_pendingWrites;
    hkPointerMap<const void*, int> m_objectIndex;
    hkPointerMap<const void*, const char*> m_importNames;
    hkPointerMap<const void*, const char*> m_exportNames;
    hkNameMap m_classByName;
    hkNameMap m_enumByName;
    hkPointerMap<const void*, const void*> m_replacements;
    hkArray<char*> m_sectionTags;
    hkNameMap m_sectionIndexByTag;
    hkArray<Skipped> m_skipped;
    int m_contentsIndex;
    int m_contentsClassIndex;
    int m_objectCount;
    int m_classCount;
    hkPointerMap<const void*, int> m_sectionForObject;
    hkNameMap m_sectionForClassName;

protected:
    void collectObject(const void* object, const hkClass& declaredClass, const hkVtableClassRegistry* registry,
                       AddObjectListener* listener, const char* defaultTag);
    // 1 when the object is written, 0 when it is a duplicate record mapped to the registered one.
    int mergeMetadata(const void* object, const hkClass& klass);
    int chooseSection(const void* reachedObject, const hkClass& declaredClass, const char* defaultTag);
};
