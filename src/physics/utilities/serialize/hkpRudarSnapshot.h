#pragma once
// World snapshots: a physics world, or any reflected physics object, written as a packfile
// (binary or XML) under a root-level container, and physics data read back from one. Shapes that
// refer to data outside themselves are written as self-contained storage shapes; the world's own
// fixed body is written as null.
#include "physics/base/container/hkArray.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/serialize/hkPackfileWriter.h"

class hkClass;
class hkResource;
class hkStreamReader;
class hkStreamWriter;
class hkpPhysicsData;
class hkpWorld;

class hkpRudarSnapshot {
public:
    // "snap" in memory order, the user tag of every snapshot packfile.
    static constexpr int32_t USER_TAG = 0x70616E73;

    // Replaces mesh, extended-mesh and sampled height-field shapes by storage copies (owned by
    // the listener until it goes) and the world's fixed body by null.
    class ConvertListener : public hkPackfileWriter::AddObjectListener {
    public:
        ConvertListener() = default;
        ~ConvertListener() override;
        void addObjectCallback(const void*& object, const hkClass*& klass) override;

        hkArray<hkReferencedObject*> m_createdObjects;
    };

    // False for a null world or writer; otherwise the writer's answer. With saveContactPoints
    // the world's contact points are saved with its systems.
    static bool saveWorld(const hkpWorld* world, hkStreamWriter* writer, bool binary,
                          const hkStructureLayout::LayoutRules* targetLayout = nullptr,
                          bool saveContactPoints = false);
    static bool savePhysicsData(const hkpPhysicsData* data, hkStreamWriter* writer, bool binary,
                                const hkStructureLayout::LayoutRules* targetLayout = nullptr);
    // The object under a one-entry root container named after its class.
    static bool saveUnderRootLevel(const void* object, const hkClass& klass, hkStreamWriter* writer, bool binary,
                                   const hkStructureLayout::LayoutRules* targetLayout = nullptr);
    // Writes the root object through the given listener (a local ConvertListener when null).
    static bool save(const void* root, const hkClass& rootClass, hkStreamWriter* writer, bool binary,
                     const hkStructureLayout::LayoutRules* targetLayout = nullptr,
                     hkPackfileWriter::AddObjectListener* listener = nullptr);
    // The physics data of a snapshot, or null (dataOut untouched). On success dataOut holds a
    // reference on the loaded file's data, which keeps the objects alive: release it when done.
    static hkpPhysicsData* load(hkStreamReader* reader, hkResource** dataOut);
};
