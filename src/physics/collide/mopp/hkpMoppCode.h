#pragma once
// The MOPP code: a bounding-volume tree over the children of a shape collection, compiled into a
// compact byte program. The program works in a 24-bit integer space per axis: a point P of the
// shape's frame has coordinates q = round((P - offset) * w), offset and w being info.offset's
// xyz and w. Machines (one per kind of query) interpret the program and report the shape keys
// of the terminals a query reaches; the commands are listed in MoppCommand.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkVector4.h"
#include "physics/base/object/hkReferencedObject.h"

class hkpMoppBoxTree;

struct alignas(16) hkpMoppCodeCodeInfo {
    hkVector4 m_offset; // origin of the code's integer space (xyz) and its scale (w)
};

// A terminal's key before and after a re-indexing of the primitives (chunked builds).
struct hkpMoppCodeReindexedTerminal {
    uint32_t m_origShapeKey;
    uint32_t m_reindexedShapeKey;
};
static_assert(sizeof(hkpMoppCodeReindexedTerminal) == 8, "two 32-bit keys");

class hkpMoppCode : public hkReferencedObject {
public:
    enum BuildType : int8_t { BUILT_WITH_CHUNK_SUBDIVISION = 0, BUILT_WITHOUT_CHUNK_SUBDIVISION = 1 };
    // Chunked code is laid out in blocks of this many bytes (the goal of CMD_GOTO_CHUNK).
    enum : int { CHUNK_SIZE = 512 };

    hkpMoppCode() : m_buildType(BUILT_WITHOUT_CHUNK_SUBDIVISION) { m_info.m_offset.set(0, 0, 0, 1); }
    // Completes a code loaded in place: the stored info, data (not owned) and build type stay; the
    // byte after the build type is no stored field, so whatever the file held there is cleared
    // (the loader verifies the finished code).
    explicit hkpMoppCode(hkFinishLoadedObjectFlag f)
        : hkReferencedObject(f), m_data(f), m_verifiedWalks(0), m_boxTree(nullptr)
    {
    }
    // The byte storage goes back to thread memory unless it is not owned (bit 31 of capacity).
    ~hkpMoppCode() override;

    // "hkpMoppCode" with its byte array as "Code" when the storage is owned.
    void calcStatistics(hkStatisticsCollector* collector) const override;

    // True when the first byte is CMD_CHUNK_HEADER: keys then carry the chunk number in bits 8+.
    bool isChunked() const { return m_data.getSize() > 0 && m_data[0] == 0x0D; }

    // The walks whose every command, jump, chunk, rescale and nesting level a verification of the
    // code's bytes has proved sound: those walks then run without checks of their own.
    enum VerifiedWalks : uint8_t {
        VERIFIED_WITH_CHUNK_SUPPORT = 1,    // walks that follow chunk commands
        VERIFIED_WITHOUT_CHUNK_SUPPORT = 2, // walks to which chunk commands are unknown
    };
    // Verifies the bytes as they are now (bounded: every command is read at most as often as a
    // checked walk may read it) and records which walks may skip their checks. A code that fails
    // keeps its checked walks, which report the fault where a query meets it. Whoever changes
    // m_data of a verified code verifies it again. A code verified for the box walk is decoded
    // into its box tree as well (see hkpMoppBoxTree), which box queries then walk instead.
    void verifyWalks();
    // The box tree decoded from the bytes as they are, when the box walk may use it: the code is
    // verified for it and its storage is the one the tree was decoded from. Null otherwise.
    const hkpMoppBoxTree* boxTree() const;
    bool walksVerified(bool chunkSupport) const
    {
        return (m_verifiedWalks & (chunkSupport ? VERIFIED_WITH_CHUNK_SUPPORT : VERIFIED_WITHOUT_CHUNK_SUPPORT)) != 0;
    }

    alignas(16) hkpMoppCodeCodeInfo m_info;
    hkArray<uint8_t> m_data;
    int8_t m_buildType;
    // Kept in memory only, in the record's padding: a stored code is verified when it is loaded.
    uint8_t m_verifiedWalks = 0;

private:
    // Owned, memory only, in the record's padding as well (the object keeps its size).
    hkpMoppBoxTree* m_boxTree = nullptr;
};

// Loaded-object hooks of the code (for the type registry): finish installs the table and a
// reference count of 1 keeping the stored members; cleanup destroys in place without freeing the
// object; the table is the class's. checkLoaded refuses a code whose array is unsound.
namespace hkpMoppCodeHooks {
void finishMoppCode(void* object);
void cleanupMoppCode(void* object);
const void* moppCodeTable();
bool checkLoadedMoppCode(const void* object);
} // namespace hkpMoppCodeHooks

class hkpShapeContainer;

// Walks every branch of a code (chunked or not) and checks that it is sound and that each key it
// reports is a key of container: a loaded code must not send a shape's queries to children the
// container does not have. Faults are reported (corrupt-code id) and give false.
bool hkpCheckMoppCodeKeys(const hkpMoppCode* code, const hkpShapeContainer& container);
