#pragma once
// The section side of the shadow-map meshes: when a scenery section loads, its instances that cast
// shadows are batched and each batch becomes one shadow-map mesh of the renderer's list (owner key
// = the section number); they go again when the section unloads. A batch closes before 2048
// indices (a larger single instance forms its own), before 4096 instances and before its vertices
// would leave the 16-bit index range (an instance that alone would is skipped); the list's 40 mesh
// slots refuse with a message when full. The meshes themselves, their filling and drawing are the
// renderer's (game/render/device/views/eShadowMapMesh.h).
#include "game/render/world/ScenerySection.h"

#include <cstdint>

struct eDrawSolid;

// The solid a model draws, for the shadow builder; null when it has none (or it is not loaded).
// The default takes the model's draw record's solid.
using eShadowSolidResolver = const eDrawSolid* (*)(const eModel* model);
void eSetShadowSolidResolver(eShadowSolidResolver resolver);

class eShadowMapSections {
public:
    static constexpr int kMaxBatchPairs = 4096;
    static constexpr uint32_t kBatchIndexLimit = 2048;
    static constexpr uint32_t kMaxMeshVertices = 65535;

    // Installs the scenery sections' loaded and unloading hooks (each only when still empty).
    eShadowMapSections();
    ~eShadowMapSections();
    eShadowMapSections(const eShadowMapSections&) = delete;
    eShadowMapSections& operator=(const eShadowMapSections&) = delete;

    static void OnSectionLoaded(ScenerySection* section);
    static void OnSectionUnloading(ScenerySection* section);

    // Does nothing while the world-shadow option (display option 14) is 0.
    void BuildSectionMeshes(ScenerySection* section);
    void RemoveSectionMeshes(int32_t sectionId);
    // Meshes asked for and refused by the renderer's list.
    int RefusedMeshes() const { return mRefused; }

private:
    int mRefused = 0;
};

// Creates the one object at render start-up (kept until eDestroyShadowMapSections).
eShadowMapSections* eCreateShadowMapSections();
eShadowMapSections* eGetShadowMapSections();
void eDestroyShadowMapSections();
