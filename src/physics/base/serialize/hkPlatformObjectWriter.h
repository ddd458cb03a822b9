#pragma once
// Object writers of the packfile writers: the interface, the writer that writes objects for a
// chosen platform layout, and a stream writer whose positions count from where it was opened.
#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/serialize/hkObjectCopier.h"
#include "physics/base/stream/hkStreamWriter.h"

class hkObjectWriter : public hkReferencedObject {
public:
    // Writes the object and what it owns; HK_FAILURE when the stream failed.
    virtual hkResult writeObject(hkStreamWriter* writer, const void* object, const hkClass& klass,
                                 hkRelocationInfo& relocations) = 0;
    // HK_FAILURE when the stream accepted fewer than size bytes.
    virtual hkResult writeRaw(hkStreamWriter* writer, const void* data, int size) = 0;
    int getAllocationTag() const override { return HK_MEMORY_CLASS_BASE; }
};

class hkPlatformObjectWriter : public hkObjectWriter {
public:
    // Writes for the target rules; class records are converted (copied and laid out for the
    // target) only when the rules differ from the running program's.
    explicit hkPlatformObjectWriter(const hkStructureLayout::LayoutRules& target);
    ~hkPlatformObjectWriter() override;

    hkResult writeObject(hkStreamWriter* writer, const void* object, const hkClass& klass,
                         hkRelocationInfo& relocations) override;
    hkResult writeRaw(hkStreamWriter* writer, const void* data, int size) override;

    const hkStructureLayout::LayoutRules& getLayoutRules() const { return m_copier->getTargetRules(); }
    // The record laid out for the target rules (the record itself when no conversion is needed);
    // null without memory.
    const hkClass* convertClass(const hkClass& klass);

private:
    struct ClassCopies {
        hkPointerMap<const void*, void*> m_copiedClasses;
        hkStructureLayout::LayoutDoneMap m_laidOut;
        hkArray<void*> m_blocks;
    };

    hkObjectCopier* m_copier;
    ClassCopies* m_classCopies;
};

// Forwards to a child writer; positions count from the child's position when it was made.
class hkSubStreamWriter : public hkStreamWriter {
public:
    explicit hkSubStreamWriter(hkStreamWriter* child) : m_child(child), m_origin(child->tell()) {}

    hkBool isOk() const override { return m_child->isOk(); }
    int write(const void* buffer, int count) override { return m_child->write(buffer, count); }
    void flush() override { m_child->flush(); }
    hkBool canSeekAndTell() const override { return m_child->canSeekAndTell(); }
    int seek(int offset, SeekOrigin origin) override
    {
        return m_child->seek(origin == SEEK_FROM_START ? offset + m_origin : offset, origin);
    }
    int tell() const override { return m_child->tell() - m_origin; }

private:
    hkStreamWriter* m_child;
    int m_origin;
};
