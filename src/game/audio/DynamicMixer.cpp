/*
 * Connects the mix-map network to the sound system: it loads a map, runs it once per frame and
 * answers the network's questions about state counts and object ids. LoadMixMap builds an
 * SKDMixMap, which calls back into GetStateCount and BindIO during the build, so a state count is
 * taken at load time. Objects then hold raw DMixIO pointers into the network, and Stop clears
 * these before it frees the map. The SoundSystemNeighbours functions forward to the single mixer
 * that GetGameDMix returns.
 */
#include "game/audio/DynamicMixer.h"

#include "game/audio/MixMapMath.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/SndBase.h"

#include <cstdint>
#include <cstdio>

namespace Tabrel {

uint32_t GetOutput(const DMixIO& io, int slot, int format)
{
    // Each output word packs two 16-bit slots, hence the limit of twice the word count.
    if (io.output == nullptr || format < 0 || format > 4 || slot < 0 || slot >= 2 * DMixIO::kOutputWords)
        return 0;
    const uint32_t value = io.GetOutput(slot);
    // The slot is sign-extended first, so negative cents lower the pitch; 0 cents gives 4096.
    if (format == 1)
        return uint32_t(int64_t(CentsToRatio(int16_t(value)) * 4096.0f));
    if (format == 3)
        return value;
    return value & 0x7FFF;
}

void SetInputF(DMixIO& io, int word, float value)
{
    // Converting an out-of-range float to an integer is undefined, so the limits are tested first.
    // 2147483520 is the largest float below 2^31, and NaN fails the comparison with itself and
    // leaves 0.
    int32_t v = 0;
    if (value >= 2147483520.0f)
        v = INT32_MAX;
    else if (value <= -2147483648.0f)
        v = INT32_MIN;
    else if (value == value)
        v = int32_t(value);
    io.SetInput(word, v);
}

IDynamicMixer::~IDynamicMixer() = default;

void IDynamicMixer::Init(const DMixConfig& config)
{
    mAllocator = config.allocator;
    mMaster = MixMaster{};
    mMaster.managerCount = config.managerCount;
    mSnapshot = SnapshotMixer{};
}

bool IDynamicMixer::LoadMixMap(const void* data, size_t bytes)
{
    // The running network goes before the new data is checked, so a refused map leaves the mixer
    // empty.
    if (mMaster.loaded)
        Stop();
    mError.clear();
    if (data == nullptr) {
        mError = "mix map: no map data";
        return false;
    }
    auto map = std::make_unique<SKDMixMap>();
    if (!map->Init(static_cast<const uint8_t*>(data), bytes, this, &mError)) {
        std::fprintf(stderr, "sound: %s; the mixer stays unloaded\n", mError.c_str());
        return false;
    }
    mMaster.data = data;
    mMaster.bytes = bytes;
    // Moving the unique_ptr leaves the network at its address, so pointers taken during Init stay
    // valid.
    mMaster.map = std::move(map);
    mMaster.loaded = true;
    mSnapshot.boundMap = mMaster.map.get(); // bound while idle: nothing happens
    const SKDMixMap& m = *mMaster.map;
    std::printf("sound: mix map 0x%08X loaded: %d entries, %d state network(s), %zu curve(s), %zu master mix(es), "
                "%zu DMixIO(s)\n",
                m.Key(), m.EntryCount(), m.StateObjectCount(), m.Curves().size(), m.Masters().size(), m.IOCount());
    return true;
}

void IDynamicMixer::Update(float frameTime)
{
    // The snapshot mixer does nothing while idle, which it always is.
    if (!mMaster.loaded)
        return;
    mMaster.map->Process(frameTime, mMode);
    ++mFramesMixed;
}

void IDynamicMixer::Stop()
{
    // The objects hold pointers to the network's DMixIO objects: clear them before the blocks go.
    if (mMaster.loaded)
        SoundObjectModel::DropAllMixIO();
    const int managers = mMaster.managerCount;
    mMaster = MixMaster{};
    mMaster.managerCount = managers;
    mSnapshot = SnapshotMixer{};
}

} // namespace Tabrel

bool GameDMixImp::BindIO(Tabrel::DMixIO* io)
{
    if (io == nullptr)
        return true;
    // An id without an object leaves the DMixIO unbound; the network still computes it.
    if (SndBase* node = QvXSound::FindNodeById(io->id))
        node->mixIO = io;
    return true;
}

int GameDMixImp::BoundIOs()
{
    Tabrel::SKDMixMap* map = Map();
    int bound = 0;
    for (size_t i = 0; map != nullptr && i < map->IOCount(); ++i) {
        Tabrel::DMixIO* io = map->IOAt(i);
        const SndBase* node = QvXSound::FindNodeById(io->id);
        // Looks each id up afresh and counts it only if the object still points at this very
        // DMixIO.
        bound += node != nullptr && node->mixIO == io;
    }
    return bound;
}

int GameDMixImp::GetStateCount(int slot)
{
    CSTATEMGR_Base* manager = SoundObjectModel::Manager(slot);
    return manager != nullptr ? manager->stateCount : 0;
}

GameDMixImp& GetGameDMix()
{
    static GameDMixImp mixer;
    return mixer;
}

std::string DescribeMixer()
{
    GameDMixImp& mixer = GetGameDMix();
    const Tabrel::SKDMixMap* map = mixer.Map();
    if (map == nullptr)
        return mixer.LastError().empty() ? "; mixer: no map loaded" : "; mixer: map refused (" + mixer.LastError() + ")";
    char line[200];
    std::snprintf(line, sizeof(line), "; mixer: map 0x%08X, %d state network(s), %zu DMixIO(s) (%d bound), %u frame(s) mixed",
                  map->Key(), map->StateObjectCount(), map->IOCount(), mixer.BoundIOs(), mixer.FramesMixed());
    return line;
}

// The built-in neighbours drive the sound system's own mixer.
void SoundSystemNeighbours::InitMixer(int first, int count, bMemoryResourceAllocator* allocator)
{
    GetGameDMix().Init(Tabrel::DMixConfig{first, count, allocator});
}

void SoundSystemNeighbours::SetMixerCameraMode(int mode) { GetGameDMix().SetMode(mode); }

void SoundSystemNeighbours::UpdateMixer(float dt) { GetGameDMix().Update(dt); }

void SoundSystemNeighbours::ResetMixer() { GetGameDMix().Stop(); }

// The load result is dropped here; a refusal shows up through LastError in DescribeMixer.
void SoundSystemNeighbours::BindMixMap(const void* data, uint32_t bytes) { GetGameDMix().LoadMixMap(data, bytes); }
