#include "demo/DemoCutScenes.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoAudio.h"
#include "formats/audio/MomentAttributesWriter.h"
#include "demo/DemoNISCharacter.h"
#include "formats/AnimChunkWriter.h"
#include "formats/ChunkWriter.h"
#include "formats/NISCatalogueWriter.h"
#include "formats/VaultWriter.h"
#include "game/camera/cutscene/NISAttributeNames.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"

#include <cstring>

namespace nrtools {
namespace {

constexpr uint8_t kNisInlineNode = 0x40;
constexpr uint8_t kNisDefNode = 0x00;
constexpr uint8_t kNisDefArray = 0x01;
constexpr uint8_t kNisArrayNode = 0x02;
// The scene's array of sound moments.
constexpr uint32_t kNisMomentArray = 0xe20da074;
// Catalogue flags: animation data and a main bundle.
constexpr uint8_t kAnimatedWithBundle = 0x01 | 0x08;
// The kind of a finish scene; the finish outcome of a won (0) and a lost (1) race.
constexpr int32_t kFinishKind = 1;

uint32_t NisName(const char* name) { return Attrib::StringToKey(name); }

} // namespace

void WriteDemoCutSceneCatalogue(ChunkWriter& out)
{
    WriteNISCatalogue(out, {{kAnimatedWithBundle, kDemoFinishWonScene, kDemoFinishWonBundlePath, "", true},
                            {kAnimatedWithBundle, kDemoFinishLostScene, kDemoFinishLostBundlePath, "", true}});
}

const char* DemoCutSceneBundlePath(const char* scene)
{
    if (scene == nullptr)
        return nullptr;
    if (std::strcmp(scene, kDemoFinishWonScene) == 0)
        return kDemoFinishWonBundlePath;
    if (std::strcmp(scene, kDemoFinishLostScene) == 0)
        return kDemoFinishLostBundlePath;
    return nullptr;
}

std::vector<SkeletonPartSpec> DemoSceneCarSkeleton()
{
    std::vector<SkeletonPartSpec> parts;
    for (const char* name : {"CarBody", "CarMeta", "CarMetaB", "CarAudio", "CarAudioB"}) {
        SkeletonPartSpec part;
        part.id = AnimNameHash(name);
        AnimBoneSpec bone;
        bone.name = name;
        part.bones = {bone};
        part.transMap = {0};
        part.rotMap = {0};
        parts.push_back(part);
    }
    return parts;
}

std::vector<uint8_t> DemoCutSceneBundle(const char* scene)
{
    if (DemoCutSceneBundlePath(scene) == nullptr)
        return {};
    ChunkWriter out;
    // A prop entity: its owner tag at +4 and four solid keys at +80 of the payload (none: the prop
    // has a node and no models).
    NISSceneEntitySpec prop;
    prop.type = 2;
    prop.bytes.assign(92, 0);
    // And the marshal beside the car, waving.
    WriteNISSceneData(out, bStringHash(scene), {prop, DemoNISMarshalEntity()});
    // The scene car's skeleton and the marshal's (each scene's bundle carries its own copies), and
    // the marshal's rig.
    std::vector<SkeletonPartSpec> skeletons = DemoSceneCarSkeleton();
    skeletons.push_back(DemoNISMarshalSkeleton());
    WriteAnimDataChunk(out, skeletons, {});
    WriteModelDescChunk(out, DemoNISMarshalRig());
    // The scene's clip bank: car 1 (the player's car) rolls 2 m forward along the scene's x axis
    // in 0.2 s, keeping the scene's heading (the rotation angles (1, 1, 1) are no turn), and its
    // controls ask for a little throttle and no steering. The scene plays in real time, and the
    // unattended run ends soon after the race: a short scene still reaches its end there.
    {
        constexpr int kFrames = 7;
        AnimClipSpec body;
        body.frameCount = kFrames;
        body.framesPerSecond = 30.0f;
        AnimChannelSpec bodyChannel;
        bodyChannel.partId = AnimNameHash("CarBody");
        for (int f = 0; f < kFrames; ++f) {
            bodyChannel.trans.insert(bodyChannel.trans.end(), {2.0f * float(f) / float(kFrames - 1), 0.0f, 0.0f});
            bodyChannel.rot.insert(bodyChannel.rot.end(), {1.0f, 1.0f, 1.0f});
        }
        body.channels.push_back(bodyChannel);
        AnimClipSpec meta;
        meta.frameCount = 2;
        meta.framesPerSecond = 5.0f;
        AnimChannelSpec metaChannel;
        metaChannel.partId = AnimNameHash("CarMeta");
        metaChannel.trans = {0.0f, 0.0f, 0.3f, 0.0f, 0.0f, 0.3f};
        meta.channels.push_back(metaChannel);
        // The engine sound while the car rolls: rpm 0.7 of its range, no trend, transmission value
        // 1, load 0.8 and throttle 0.9 ("CarAudio" x, y, z and "CarAudioB" x, y).
        AnimClipSpec audio;
        audio.frameCount = 2;
        audio.framesPerSecond = 5.0f;
        AnimChannelSpec audioChannel;
        audioChannel.partId = AnimNameHash("CarAudio");
        audioChannel.trans = {0.7f, 0.0f, 1.0f, 0.7f, 0.0f, 1.0f};
        AnimChannelSpec audioChannelB;
        audioChannelB.partId = AnimNameHash("CarAudioB");
        audioChannelB.trans = {0.8f, 0.9f, 0.0f, 0.8f, 0.9f, 0.0f};
        audio.channels = {audioChannel, audioChannelB};
        AnimBankSpec bank;
        bank.hash = AnimNameHash(scene);
        bank.clips = {body, meta, audio, DemoNISMarshalWaveClip()};
        AnimRecordSpec carBody;
        carBody.hash = AnimNameHash("Car1");
        carBody.entries = {AnimClipEntrySpec{}};
        AnimRecordSpec carMeta;
        carMeta.hash = AnimNameHash("CarMeta1");
        carMeta.entries = {AnimClipEntrySpec{}};
        carMeta.entries[0].clip = 1;
        AnimRecordSpec carAudio;
        carAudio.hash = AnimNameHash("CarAudio1");
        carAudio.entries = {AnimClipEntrySpec{}};
        carAudio.entries[0].clip = 2;
        bank.anims = {carBody, carMeta, carAudio, DemoNISMarshalWaveRecord(3)};
        WriteAnimBankChunk(out, bank);
    }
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
    // The scene's cars: an array of vehicle references.
    const uint32_t kRef = Attrib::StringToKey("Attrib::RefSpec");
    nis.definitions.push_back({NisName(N::kCars), kRef, 0, 12, 0, kNisDefArray});
    // The scene's sound moments: an array of moment references, the first played as the scene
    // starts.
    nis.definitions.push_back({kNisMomentArray, kRef, 0, 12, 0, kNisDefArray});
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
        // The player's car model plays car 1 of the scene.
        const uint16_t header[4] = {1, 1, 12, 0};
        const uint32_t ref[3] = {NisName("pvehicle"), NisName(kDemoPlayerCar), 0};
        uint8_t cars[sizeof header + sizeof ref];
        std::memcpy(cars, header, sizeof header);
        std::memcpy(cars + sizeof header, ref, sizeof ref);
        c.nodes.push_back({NisName(N::kCars), w.AddData(cars, sizeof cars, 4), kRef, kNisArrayNode});
        // Its start sounds the finish sting.
        const uint32_t sting[3] = {kMomentClass, Attrib::StringToKey(kDemoFinishSting), 0};
        uint8_t moments[sizeof header + sizeof sting];
        std::memcpy(moments, header, sizeof header);
        std::memcpy(moments + sizeof header, sting, sizeof sting);
        c.nodes.push_back({kNisMomentArray, w.AddData(moments, sizeof moments, 4), kRef, kNisArrayNode});
        w.AddCollection(c);
    }
}

} // namespace nrtools
