#include "demo/DemoCutScenes.h"

#include "formats/ChunkWriter.h"
#include "formats/NISCatalogueWriter.h"
#include "formats/VaultWriter.h"
#include "game/camera/cutscene/NISAttributeNames.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"

namespace nrtools {
namespace {

constexpr uint8_t kNisInlineNode = 0x40;
constexpr uint8_t kNisDefNode = 0x00;
// Catalogue flags: animation data and a main bundle.
constexpr uint8_t kAnimatedWithBundle = 0x01 | 0x08;
// The kind of a finish scene; the finish outcome of a won (0) and a lost (1) race.
constexpr int32_t kFinishKind = 1;

uint32_t NisName(const char* name) { return Attrib::StringToKey(name); }

} // namespace

void WriteDemoCutSceneCatalogue(ChunkWriter& out)
{
    WriteNISCatalogue(out, {{kAnimatedWithBundle, kDemoFinishWonScene, kDemoCutSceneBundlePath, "", true},
                            {kAnimatedWithBundle, kDemoFinishLostScene, kDemoCutSceneBundlePath, "", true}});
}

std::vector<uint8_t> DemoCutSceneBundle()
{
    ChunkWriter out;
    // A prop entity: its owner tag at +4 and four solid keys at +80 of the payload (none: the prop
    // has a node and no models).
    NISSceneEntitySpec prop;
    prop.type = 2;
    prop.bytes.assign(92, 0);
    for (const char* scene : {kDemoFinishWonScene, kDemoFinishLostScene})
        WriteNISSceneData(out, bStringHash(scene), {prop});
    return out.Take();
}

std::vector<uint8_t> DemoNISOverlayTextures()
{
    ChunkWriter out;
    out.Chunk(0, std::vector<uint8_t>(8, 0));
    return out.Take();
}

void AddDemoCutSceneAttributes(VaultWriter& w)
{
    namespace N = NISAttributeNames;
    const uint32_t kInt = Attrib::StringToKey("int32_t");
    VaultClass nis;
    nis.key = NisName(N::kClass);
    nis.collectionSlots = kDemoCutSceneCollections;
    for (const char* field : {N::kEnabled, N::kKind, N::kFinishOutcome, N::kOnlineAvailability})
        nis.definitions.push_back({NisName(field), kInt, 0, 4, 0, kNisDefNode});
    w.AddClass(nis);
    const struct {
        const char* scene;
        int32_t outcome;
    } scenes[] = {{kDemoFinishWonScene, 0}, {kDemoFinishLostScene, 1}};
    for (const auto& s : scenes) {
        VaultCollection c;
        c.key = Attrib::StringToLowerCaseKey(s.scene);
        c.classKey = nis.key;
        c.nodes.push_back({NisName(N::kEnabled), 1u, kInt, kNisInlineNode});
        c.nodes.push_back({NisName(N::kKind), uint32_t(kFinishKind), kInt, kNisInlineNode});
        c.nodes.push_back({NisName(N::kFinishOutcome), uint32_t(s.outcome), kInt, kNisInlineNode});
        // Offline and online alike.
        c.nodes.push_back({NisName(N::kOnlineAvailability), 2u, kInt, kNisInlineNode});
        w.AddCollection(c);
    }
}

} // namespace nrtools
