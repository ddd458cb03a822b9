#include "demo/DemoAudio.h"

#include "formats/VaultWriter.h"
#include "formats/audio/MomentAttributesWriter.h"
#include "formats/audio/TrackBlockWriter.h"
#include "formats/audio/SampleBankWriter.h"
#include "formats/audio/SampleFileWriter.h"
#include "formats/audio/XasPacker.h"
#include "formats/granular/GranularImageWriter.h"
#include "formats/audio/SpliceBankWriter.h"
#include "formats/music/MusicMapWriter.h"
#include "formats/music/MusicStreamWriter.h"
#include "formats/soundevents/DreskBlockWriter.h"
#include "formats/ulmt/ModuleImageWriter.h"
#include "formats/audio/RevDataWriter.h"
#include "demo/DemoCutScenes.h"
#include "game/audio/siren/SirenModule.h"
#include "game/audio/world/HornModule.h"
#include "game/audio/world/RotorModule.h"
#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <tuple>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

namespace nrtools {

namespace {

uint32_t AudioKey(const char* name) { return Attrib::StringToKey(name); }

constexpr uint8_t kAudioInlineNode = 0x40;
constexpr uint8_t kAudioPointerNode = 0x00;
constexpr uint8_t kAudioNodeArray = 0x02;
constexpr uint8_t kAudioDefArray = 0x01;
constexpr uint8_t kAudioDefHandled = 0x20;

uint32_t FloatBits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// A stored node array: the 8-byte header {capacity, count, element size, 0}, then the elements.
std::vector<uint8_t> ArrayHeader(uint16_t count, uint16_t elementSize)
{
    const uint16_t header[4] = {count, count, elementSize, 0};
    std::vector<uint8_t> out(8 + size_t(count) * elementSize, 0);
    std::memcpy(out.data(), header, 8);
    return out;
}

void AddTextArray(VaultWriter& w, VaultCollection& c, uint32_t key, const std::vector<const char*>& texts)
{
    std::vector<uint32_t> at;
    for (const char* t : texts)
        at.push_back(w.AddData(t, std::strlen(t) + 1, 4));
    const std::vector<uint8_t> block = ArrayHeader(uint16_t(texts.size()), 4);
    const uint32_t base = w.AddData(block.data(), block.size());
    for (size_t i = 0; i < texts.size(); ++i)
        w.AddDataSlot(base + 8 + 4 * uint32_t(i), at[i]);
    c.nodes.push_back({key, base, AudioKey("Qv::Reflection::Text"), uint8_t(kAudioPointerNode | kAudioNodeArray)});
}

void AddRefArray(VaultWriter& w, VaultCollection& c, uint32_t key, const std::vector<const char*>& names)
{
    std::vector<uint8_t> block = ArrayHeader(uint16_t(names.size()), 12);
    for (size_t i = 0; i < names.size(); ++i) {
        const uint32_t ref[3] = {AudioKey("EngineAudio"), AudioKey(names[i]), 0};
        std::memcpy(block.data() + 8 + 12 * i, ref, 12);
    }
    c.nodes.push_back({key, w.AddData(block.data(), block.size()), AudioKey("Attrib::RefSpec"),
                       uint8_t(kAudioPointerNode | kAudioNodeArray)});
}

// An array of name keys ("Attrib::StringKey"): each stored element {key, 32-bit text slot}.
void AddStringKeyArray(VaultWriter& w, VaultCollection& c, uint32_t key, const std::vector<const char*>& texts)
{
    std::vector<uint32_t> at;
    for (const char* t : texts)
        at.push_back(w.AddData(t, std::strlen(t) + 1, 4));
    std::vector<uint8_t> block = ArrayHeader(uint16_t(texts.size()), 8);
    for (size_t i = 0; i < texts.size(); ++i) {
        const uint32_t name = AudioKey(texts[i]);
        std::memcpy(block.data() + 8 + 8 * i, &name, 4);
    }
    const uint32_t base = w.AddData(block.data(), block.size());
    for (size_t i = 0; i < texts.size(); ++i)
        w.AddDataSlot(base + 8 + 8 * uint32_t(i) + 4, at[i]);
    c.nodes.push_back({key, base, AudioKey("Attrib::StringKey"), uint8_t(kAudioPointerNode | kAudioNodeArray)});
}

void AddIntArray(VaultWriter& w, VaultCollection& c, uint32_t key, const std::vector<uint32_t>& values)
{
    std::vector<uint8_t> block = ArrayHeader(uint16_t(values.size()), 4);
    if (!values.empty())
        std::memcpy(block.data() + 8, values.data(), 4 * values.size());
    c.nodes.push_back({key, w.AddData(block.data(), block.size()), AudioKey("int32_t"),
                       uint8_t(kAudioPointerNode | kAudioNodeArray)});
}

// The sound-event data blocks, one file each, in the order the sound system's record names them.
struct DemoEventFile {
    const char* name;
    DreskBlockSpec spec;
};
std::vector<DemoEventFile> DemoEventFiles()
{
    return {
        {kDemoEventFiles[0],
         {0x6cdc,
          {},
          {"FX_NITROUS", "FX_PURGE", "FX_SHIFTING_01", "FX_Camera", "FX_UVES", "FX_Grind", "FX_Helicopter", "FX_Radar",
           "FX_Siren", "FX_Horn", "FX_SCRAPE", "FX_MAIN_MEM", "FX_WIND", "FX_WIND_Weather", "noise_A"},
          {}}},
        {kDemoEventFiles[1],
         {0x6a16,
          {"Sputter_Message"},
          {"CAR_SWTN", "CAR_WHINE", "CAR_TRANNY", "CAR_Sputter", "CAR_SputOutput", "FX_BOG", "FX_REV", "FX_Backfire"},
          {}}},
        {kDemoEventFiles[2], {0x5dbd, {}, {"FX_BLOWER"}, {}}},
        {kDemoEventFiles[3], {0x7686, {}, {"FX_SKID_NG", "FX_ROLL", "FX_ROLL_TRANS", "FX_BODY", "FX_Skid_Traffic"}, {}}},
    };
}

void AddFloat(VaultCollection& c, const char* name, float value)
{
    c.nodes.push_back({AudioKey(name), FloatBits(value), AudioKey("float"), kAudioInlineNode});
}

} // namespace

GranularImageSpec DemoEngineRecording(float lowRpm, float highRpm, uint32_t sampleRate, float tone)
{
    GranularImageSpec s;
    s.lowSpeed = lowRpm;
    s.highSpeed = highRpm;
    s.sampleRate = sampleRate;
    constexpr int kGrains = 48;
    for (int k = 0; k < kGrains; ++k) {
        s.grainTable.push_back(uint32_t(s.samples.size()));
        const float rpm = lowRpm + (highRpm - lowRpm) * float(k) / float(kGrains - 1);
        // One cycle of a four-stroke engine: two turns.
        const uint32_t length = uint32_t(std::lround(double(sampleRate) * 120.0 / double(rpm)));
        for (uint32_t i = 0; i < length; ++i) {
            const double phase = double(i) / double(length);
            double v = 0.0;
            for (int h = 1; h <= 8; ++h)
                v += std::sin(6.283185307179586 * h * phase + double(tone) * h) / (h * (1.0 + 0.15 * h));
            v += 0.5 * std::exp(-12.0 * phase); // the firing pulse
            s.samples.push_back(int16_t(std::lround(std::clamp(v * 9000.0, -30000.0, 30000.0))));
        }
    }
    s.grainTable.push_back(uint32_t(s.samples.size()));
    // Eight speed steps from the lowest to the highest speed: the grain of each.
    for (int m = 0; m <= 8; ++m)
        s.speedTable.push_back(s.grainTable[size_t(std::lround(double(m) * (kGrains - 1) / 8.0))]);
    return s;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoEngineFiles()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    const struct {
        const char* name;
        uint32_t identity;
        float tone;
    } banks[2] = {{kDemoEngineBank, 0x454E4731u, 0.0f}, {kDemoExhaustBank, 0x45584831u, 0.7f}};
    for (const auto& b : banks) {
        const std::vector<uint8_t> image =
            WriteGranularImage(DemoEngineRecording(kDemoEngineLowRpm, kDemoEngineHighRpm, 22050, b.tone));
        files.push_back({std::string("sound\\Engine\\") + b.name,
                         WriteTrackBlock(DemoEngineBlock(b.identity, image, kDemoEngineLowRpm, kDemoEngineHighRpm))});
    }
    // The sound-event data the car, tyre and effect sounds start their events from.
    for (const DemoEventFile& f : DemoEventFiles())
        files.push_back({std::string("sound\\evt_sys\\") + f.name, WriteDreskBlock(f.spec)});
    for (auto& f : DemoMusicFiles())
        files.push_back(std::move(f));
    files.push_back(DemoChirpFile());
    files.push_back(DemoImpactFile());
    files.push_back(DemoCommonBankFile());
    files.push_back(DemoSirenModuleFile());
    files.push_back(DemoMiscBankFile());
    // Each cut-scene's rev data: the engine-rev listeners' tables, one record in the first.
    for (const char* scene : {kDemoFinishWonScene, kDemoFinishLostScene}) {
        RevDataDesc rev;
        rev.tables[0][0].push_back({1, 0x3F000000u, 0x3F800000u});
        files.push_back({std::string("sound\\NISRevData\\") + scene + ".bin", WriteRevData(rev)});
    }
    return files;
}

namespace {

// Streamed data is cut into blocks of at most this many frames (9728 bytes of mono 'Xas1'): a
// player's stream buffer holds a few blocks at once, never one block the size of the buffer.
constexpr uint32_t kDemoStreamBlockFrames = 128 * 128;

// A mono 'Xas1' sample at 48 kHz: a square wave of 48000 / (64 * period) Hz at level / 8 of full
// scale (runs of 32 * period samples alternating between +level / 8 and -level / 8). A resident
// sample is one block; a streamed one is cut into blocks of `kDemoStreamBlockFrames`.
SampleFile DemoToneSample(uint32_t frames, uint8_t storage, int level, int period)
{
    SampleSpec spec;
    spec.storage = storage;
    const uint32_t perBlock = storage == 0 ? frames : kDemoStreamBlockFrames;
    std::vector<SampleBlock> blocks;
    int run = 0;
    for (uint32_t p = 0; p < (frames + 127) / 128; ++p) {
        if (blocks.empty() || blocks.back().frames >= perBlock)
            blocks.emplace_back();
        SampleBlock& block = blocks.back();
        block.frames += std::min<uint32_t>(128, frames - p * 128);
        std::array<XasSubBlock, 4> subs;
        for (XasSubBlock& sub : subs) {
            const int v = (run++ / period) % 2 == 0 ? level : -level;
            sub.sample0 = sub.sample1 = int16_t(v * 4096);
            sub.codes.fill(int8_t(v));
        }
        const auto bytes = PackXasBlock(subs);
        block.payload.insert(block.payload.end(), bytes.begin(), bytes.end());
    }
    return WriteSampleFile(spec, blocks);
}

// A resident mono 'Xas1' wave of `frames` samples at 48 kHz: `wave(n)` in -1..1 for sample n, in 15
// steps of 1024 (about a quarter of full scale); each sub-block holds 32 samples as codes without
// prediction.
template <typename Wave>
SampleFile DemoWaveSample(uint32_t frames, Wave wave)
{
    SampleSpec spec;
    spec.storage = 0;
    SampleBlock block;
    uint32_t n = 0;
    for (uint32_t p = 0; p < (frames + 127) / 128; ++p) {
        block.frames += std::min<uint32_t>(128, frames - p * 128);
        std::array<XasSubBlock, 4> subs;
        for (XasSubBlock& sub : subs) {
            sub.shift = 2;
            int8_t codes[32];
            for (int8_t& c : codes)
                c = int8_t(std::lround(7.0 * std::clamp(wave(n++), -1.0, 1.0)));
            sub.sample0 = int16_t(codes[0] * 1024);
            sub.sample1 = int16_t(codes[1] * 1024);
            std::copy(codes + 2, codes + 32, sub.codes.begin());
        }
        const auto bytes = PackXasBlock(subs);
        block.payload.insert(block.payload.end(), bytes.begin(), bytes.end());
    }
    return WriteSampleFile(spec, {block});
}

// A sine of `frequency` Hz (DemoWaveSample).
SampleFile DemoSineSample(uint32_t frames, double frequency)
{
    return DemoWaveSample(frames, [frequency](uint32_t n) {
        return std::sin(6.283185307179586 * frequency * double(n) / 48000.0);
    });
}

} // namespace

namespace {

// The pursuit music (map slot 1): one track whose node 0 plays a lower tone and loops on itself.
// The pursuit's start hands over (marker 'a') and a tenth of a second later jumps the track
// through the selector node 1 to the loop (passing the selector ends the hand-over); the
// pursuit's ends stop the music (marker 'c').
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoPursuitMusicFiles()
{
    constexpr uint32_t kFrames = 4 * 48000;
    const MusicStreamFile stream = WriteMusicStream({DemoToneSample(kFrames, 1, 2, 2)});
    MusicMapSpec map;
    map.group = 1;
    map.groupTag = 7;
    map.tracks.push_back({0, 0, stream.headerSize, {}});
    map.segments.push_back({stream.positionKeys[0], kFrames / 48});
    MusicNodeSpec node;
    node.type = 1;
    node.referenceIndex = 0;
    node.bars = 2;
    node.beatsPerBar = 4;
    node.branches.push_back({0, 127, 0});
    map.nodes.push_back(node);
    // Node 1: a selector that leads to the loop; passing it reports the map's position.
    MusicNodeSpec selector;
    selector.type = 0;
    selector.branches.push_back({0, 127, 0});
    map.nodes.push_back(selector);
    auto marker = [](char character) {
        MusicActionSpec a;
        a.target = 0x0F000001; // track slot 0 of the map's group
        a.opcode = 13;         // the action callback: value A is the marker's character
        a.operand = uint32_t(uint8_t(character)) << 16;
        return a;
    };
    MusicActionSpec jump;
    jump.target = 0x0F000001;
    jump.opcode = 4;
    jump.operand = 0x00FF0001; // node 1, no node class
    MusicActionSpec wait;
    wait.target = 0x0F000001;
    wait.opcode = 2; // waits the operand's milliseconds
    wait.operand = 100;
    map.events.push_back({kDemoPursuitStartEvent, 0, 0, false, {marker('a'), wait, jump}});
    for (uint32_t end : kDemoPursuitEndEvents)
        map.events.push_back({end, 0, 0, false, {marker('c')}});
    return {{std::string("sound\\PFData\\") + kDemoPursuitMusicMap, WriteMusicMap(map)},
            {std::string("sound\\PFData\\") + kDemoPursuitMusicStream, stream.bytes}};
}

} // namespace

std::pair<std::string, std::vector<uint8_t>> DemoChirpFile()
{
    // Four chirps of a tenth of a second, each one voice of its own pitch.
    SpliceBankDesc bank;
    for (int i = 0; i < 4; ++i) {
        const SampleFile tone = DemoToneSample(4800, 0, 2, 1 + i);
        bank.samples.push_back(tone.resident);
        SpliceVoiceDesc voice;
        voice.sample = uint16_t(i);
        voice.volume = 0.8f;
        bank.entries.push_back({voice});
    }
    return {std::string("sound\\Splicer\\") + kDemoChirpBank, WriteSpliceBank(bank)};
}

std::pair<std::string, std::vector<uint8_t>> DemoImpactFile()
{
    // One sample, a short sine; each entry one voice that fades out by the sample's end. The
    // front hits (entries 0-2) sound at the sample's pitch, the side hits (3-5) a tenth lower;
    // within each the bands grow louder.
    SpliceBankDesc bank;
    bank.samples.push_back(DemoSineSample(kDemoImpactFrames, kDemoImpactTone).resident);
    const float seconds = float(kDemoImpactFrames) / 48000.0f;
    for (int side = 0; side < 2; ++side)
        for (int band = 0; band < 3; ++band) {
            SpliceVoiceDesc voice;
            voice.sample = 0;
            voice.volume = 0.6f + 0.2f * float(band);
            voice.pitch = side == 0 ? 1.0f : kDemoImpactSidePitch;
            voice.fadeStart = 0.25f * seconds;
            voice.fadeEnd = seconds;
            bank.entries.push_back({voice});
        }
    return {std::string("sound\\Splicer\\") + kDemoImpactBank, WriteSpliceBank(bank)};
}

std::pair<std::string, std::vector<uint8_t>> DemoCommonBankFile()
{
    // One sample and one voice a splice, each a sine of its own pitch played as recorded.
    SpliceBankDesc bank;
    for (uint32_t n = 0; n < kDemoFrontEndSounds; ++n) {
        bank.samples.push_back(
            DemoSineSample(kDemoFrontEndFrames, kDemoFrontEndToneBase + kDemoFrontEndToneStep * double(n)).resident);
        SpliceVoiceDesc voice;
        voice.sample = uint16_t(n);
        voice.volume = 0.8f;
        bank.entries.push_back({voice});
    }
    return {std::string("sound\\Splicer\\") + kDemoCommonBank, WriteSpliceBank(bank)};
}

namespace {

// One object of a one-tone module's image (ToneModule.h): module code `codeId`, following the
// sound event `event` with at most `instanceLimit` instances, playing `sample` (one resident
// second, started again as it runs out).
struct DemoToneObject {
    uint32_t codeId;
    const char* event;
    uint16_t instanceLimit;
    SampleFile sample;
};

// The image of one-tone objects: object i plays sample i of the image's bank.
std::pair<std::string, std::vector<uint8_t>> DemoToneModuleFile(const char* file, const std::vector<DemoToneObject>& objects)
{
    namespace tm = ToneModule;
    auto put = [](std::vector<uint8_t>& t, uint32_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            t[at + uint32_t(k)] = uint8_t(v >> (8 * k));
    };
    ModuleImageSpec spec;
    spec.alignment = 16;
    // The bank: after 12 bytes, each sample's offset big-endian, then the samples (each on a
    // 4-byte boundary).
    const uint32_t headerBytes = 12 + 4 * uint32_t(objects.size());
    spec.bank.assign(headerBytes, 0);
    for (size_t i = 0; i < objects.size(); ++i) {
        const DemoToneObject& d = objects[i];
        spec.bank.resize((spec.bank.size() + 3) & ~size_t(3), 0);
        const uint32_t at = uint32_t(spec.bank.size());
        for (int k = 0; k < 4; ++k)
            spec.bank[12 + 4 * i + size_t(k)] = uint8_t(at >> (24 - 8 * k));
        spec.bank.insert(spec.bank.end(), d.sample.resident.begin(), d.sample.resident.end());

        ModuleObjectSpec o;
        o.codeId = d.codeId;
        o.services.assign(std::begin(tm::kServices), std::end(tm::kServices));
        o.event = d.event;
        o.eventBlockId = 0x6cdc;
        o.instanceLimit = d.instanceLimit;
        o.stopBlock = true;
        o.notifyBlock = true;
        o.controlOffset = tm::kControlBlock;
        o.soundSlots = {tm::kSlot};
        o.instanceTemplate.assign(tm::kInstanceSize, 0);
        std::vector<uint8_t>& t = o.instanceTemplate;
        t[tm::kNotifyBlock + 0x10] = uint8_t(tm::kNotifyWords);
        t[tm::kSlot + 0x0E] = uint8_t(tm::kSlotParameters);
        t[tm::kSlot + 0x1C] = 0;      // parameter 0: the pitch (4.12)
        put(t, tm::kSlot + 0x1C + 8, 4096);
        t[tm::kSlot + 0x1C + 12] = 2; // parameter 1: the volume
        // The sound table: one entry, sample i of the bank (16-bit) at full volume.
        put(t, tm::kSoundTable, 1);
        t[tm::kSoundTable + 4 + 0] = uint8_t(i);
        t[tm::kSoundTable + 4 + 1] = uint8_t(i >> 8);
        t[tm::kSoundTable + 4 + 2] = 100;
        o.addressFixups = {tm::kSlot + 0x04};
        spec.objects.push_back(o);
    }
    ModuleImageLayout layout;
    WriteModuleImage(spec, &layout);
    // Each slot names its table by its offset in the resident part, known after a first write.
    for (size_t i = 0; i < spec.objects.size(); ++i)
        put(spec.objects[i].instanceTemplate, tm::kSlot + 0x04, layout.templateOffsets[i] + tm::kSoundTable);
    return {std::string("sound\\IG_Global\\") + file, WriteModuleImage(spec, &layout)};
}

} // namespace

std::pair<std::string, std::vector<uint8_t>> DemoSirenModuleFile()
{
    return DemoToneModuleFile(kDemoSirenModule, {{SirenModule::kCodeId, "FX_Siren", 6, DemoSineSample(48000, kDemoSirenTone)}});
}

namespace {

SampleFile DemoRotorSample()
{
    // The carrier's amplitude falls and rises once a blade passes: 0.5 + 0.5 cos(2 pi chop t). Both
    // rates are whole numbers of hertz, so the second loops without a seam.
    return DemoWaveSample(48000, [](uint32_t n) {
        const double t = double(n) / 48000.0;
        const double chop = 0.5 + 0.5 * std::cos(6.283185307179586 * kDemoRotorChop * t);
        return chop * std::sin(6.283185307179586 * kDemoRotorTone * t);
    });
}

} // namespace

std::pair<std::string, std::vector<uint8_t>> DemoMiscBankFile()
{
    return DemoToneModuleFile(kDemoMiscBank, {{HornModule::kCodeId, "FX_Horn", 8, DemoSineSample(48000, kDemoHornTone)},
                                              {RotorModule::kCodeId, "FX_Helicopter", 2, DemoRotorSample()}});
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoMusicFiles()
{
    // One streamed segment of 4 s: a 750 Hz tone at a quarter of full scale.
    constexpr uint32_t kFrames = 4 * 48000;
    const MusicStreamFile stream = WriteMusicStream({DemoToneSample(kFrames, 1, 2, 1)});

    // The race map (group 3): one track whose one node plays the segment and loops on itself;
    // each race song's event jumps the track to that node.
    MusicMapSpec map;
    map.group = 3;
    map.groupTag = 7;
    map.tracks.push_back({0, 0, stream.headerSize, {}});
    map.segments.push_back({stream.positionKeys[0], kFrames / 48});
    MusicNodeSpec node;
    node.type = 1;
    node.referenceIndex = 0;
    node.bars = 2;
    node.beatsPerBar = 4;
    node.branches.push_back({0, 127, 0});
    map.nodes.push_back(node);
    for (uint32_t song : kDemoRaceSongs) {
        MusicActionSpec jump;
        jump.target = 0x0F000001; // track slot 0 of the map's group
        jump.opcode = 4;
        jump.operand = 0x00FF0000; // node 0, no node class
        map.events.push_back({song, 0, 0, false, {jump}});
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = DemoPursuitMusicFiles();
    // The moments' bank: one resident quarter-second tone per moment, each a little lower; the
    // finish sting (the last) a sine, whose sound stays out of the impacts' band.
    std::vector<BankSample> moments;
    for (uint32_t id = 1; id < kDemoMomentCollections; ++id)
        moments.push_back({id, DemoToneSample(12000, 0, 2, int(1 + id % 4))});
    moments.push_back({kDemoMomentCollections, DemoSineSample(12000, kDemoFinishStingTone)});
    files.push_back({std::string("sound\\PFData\\") + kDemoMusicMap, WriteMusicMap(map)});
    files.push_back({std::string("sound\\PFData\\") + kDemoMusicStream, stream.bytes});
    files.push_back({std::string("sound\\Moments\\") + kDemoMomentBank,
                     WriteSampleBank(AudioKey("demo_moments"), std::move(moments)).image});
    // The misc-effects bank: the low-frequency rumble, one second of a 94 Hz tone.
    files.push_back({std::string("sound\\Moments\\") + kDemoLfeBank,
                     WriteSampleBank(AudioKey("miscfx"), {{kDemoLfeSample, DemoToneSample(48000, 0, 2, 8)}}).image});
    return files;
}

void AddDemoAudioClass(VaultWriter& w)
{
    VaultClass c;
    c.key = AudioKey("EngineAudio");
    c.collectionSlots = 8;
    c.definitions = {
        {AudioKey("Records"), AudioKey("Attrib::RefSpec"), 0, 12, 3, uint8_t(kAudioDefArray | kAudioDefHandled)},
        {AudioKey("SampleBanks"), AudioKey("Qv::Reflection::Text"), 0, 4, 2, kAudioDefArray},
        {AudioKey("EngineGain"), AudioKey("float"), 0, 4, 0, 0},
        {AudioKey("ExhaustGain"), AudioKey("float"), 0, 4, 0, 0},
        {AudioKey("DirectionWeight"), AudioKey("float"), 0, 4, 0, 0},
    };
    w.AddClass(c);

    // The sound system's class: the sound-event files.
    VaultClass system;
    system.key = kDemoSoundSystemClass;
    system.collectionSlots = 4;
    system.definitions = {{kDemoEventFileArray, AudioKey("Attrib::StringKey"), 0, 8, 4, kAudioDefArray},
                          {kDemoMusicMapArray, AudioKey("Attrib::StringKey"), 0, 8, 4, kAudioDefArray},
                          {kDemoMusicStreamArray, AudioKey("Attrib::StringKey"), 0, 8, 4, kAudioDefArray},
                          {kDemoRaceSongArray, AudioKey("int32_t"), 0, 4, 2, kAudioDefArray},
                          {kDemoMomentBankArray, AudioKey("Attrib::StringKey"), 0, 8, 2, kAudioDefArray},
                          {kDemoGlobalModuleArray, AudioKey("Attrib::StringKey"), 0, 8, 2, kAudioDefArray},
                          {kDemoLfeSampleAttribute, AudioKey("int32_t"), 0, 4, 0, 0},
                          {kDemoImpactBankAttribute, AudioKey("Attrib::StringKey"), 0, 8, 1, kAudioDefArray},
                          {kDemoCommonBankAttribute, AudioKey("Attrib::StringKey"), 0, 8, 1, kAudioDefArray}};
    w.AddClass(system);

    // The world's handler effects: the sound categories an effect asks for and its range.
    VaultClass handlers;
    handlers.key = kDemoHandlerEffectClass;
    handlers.collectionSlots = 2;
    handlers.definitions = {{kDemoEffectCategories, AudioKey("int32_t"), 0, 4, 4, kAudioDefArray},
                            {kDemoEffectRange, AudioKey("float"), 0, 4, 0, 0}};
    w.AddClass(handlers);

    // The car impacts' class: its bands in the fixed layout, the bands' volumes and the splice
    // entries as keyed arrays.
    VaultClass impacts;
    impacts.key = kDemoImpactClass;
    impacts.collectionSlots = 2;
    impacts.layoutSize = 132;
    impacts.definitions = {{kDemoImpactBandVolume, AudioKey("int32_t"), 0, 4, 8, kAudioDefArray},
                           {kDemoImpactSpliceEntries, AudioKey("int32_t"), 0, 4, 8, kAudioDefArray}};
    w.AddClass(impacts);

    // The traffic horns' patterns: each an array of steps {on byte, 3 pad bytes, seconds}.
    VaultClass horns;
    horns.key = kDemoHornPatternClass;
    horns.collectionSlots = VaultTableSlots(kDemoHornPatternCollections + 1);
    horns.definitions = {{kDemoHornPatternSteps, AudioKey(kDemoHornStepType), 0, 8, 8, kAudioDefArray}};
    w.AddClass(horns);
}

namespace {

// An impact class record: three bands from the thresholds, each with one candidate entry
// (`firstEntry` + band) at the band's volume; no speed gains (every speed weighs 1).
void AddDemoImpactRecord(VaultWriter& w, uint32_t key, uint32_t firstEntry, const std::vector<uint32_t>& volumes)
{
    std::vector<uint8_t> layout(132, 0);
    auto header = [&](uint32_t at, uint16_t count) {
        const uint16_t h[4] = {count, count, 4, 0};
        std::memcpy(&layout[at], h, 8);
    };
    header(4, 0);  // speed gains
    header(20, 0); // speed limits
    header(36, 3); // band last entries
    header(84, 3); // band thresholds
    for (uint32_t band = 0; band < 3; ++band) {
        const int32_t last = int32_t(band);
        std::memcpy(&layout[44 + 4 * band], &last, 4);
        std::memcpy(&layout[92 + 4 * band], &kDemoImpactThresholds[band], 4);
    }
    VaultCollection c;
    c.key = key;
    c.classKey = kDemoImpactClass;
    c.hasLayout = true;
    c.layoutOffset = w.AddData(layout.data(), layout.size());
    AddIntArray(w, c, kDemoImpactBandVolume, volumes);
    AddIntArray(w, c, kDemoImpactSpliceEntries, {firstEntry, firstEntry + 1, firstEntry + 2});
    w.AddCollection(c);
}

} // namespace

void AddDemoSoundSystemRecord(VaultWriter& w);

void AddDemoAudioRecords(VaultWriter& w)
{
    VaultCollection audio;
    audio.key = AudioKey("demo_audio");
    audio.classKey = AudioKey("EngineAudio");
    AddRefArray(w, audio, AudioKey("Records"), {"demo_drivetrain", "demo_exhaust_samples", "demo_engine_samples"});
    AddFloat(audio, "EngineGain", 32767.0f);
    AddFloat(audio, "ExhaustGain", 26000.0f);
    AddFloat(audio, "DirectionWeight", 0.5f);
    w.AddCollection(audio);

    VaultCollection drivetrain;
    drivetrain.key = AudioKey("demo_drivetrain");
    drivetrain.classKey = AudioKey("EngineAudio");
    AddFloat(drivetrain, "EngineGain", 0.0f); // a record of its own; the drivetrain sound reads nothing yet
    w.AddCollection(drivetrain);

    for (const auto& [name, bank] : {std::pair{"demo_exhaust_samples", kDemoExhaustBank},
                                     std::pair{"demo_engine_samples", kDemoEngineBank}}) {
        VaultCollection c;
        c.key = AudioKey(name);
        c.classKey = AudioKey("EngineAudio");
        AddTextArray(w, c, AudioKey("SampleBanks"), {bank, bank}); // the AI cars' bank, then the player's
        w.AddCollection(c);
    }
    AddDemoSoundSystemRecord(w);

    // The car's impact effect (against a car and against a wall): impact category 1, heard
    // within 100 units.
    VaultCollection effect;
    effect.key = AudioKey(kDemoCarImpactEffect);
    effect.classKey = kDemoHandlerEffectClass;
    AddIntArray(w, effect, kDemoEffectCategories, {1});
    effect.nodes.push_back({kDemoEffectRange, FloatBits(100.0f), AudioKey("float"), kAudioInlineNode});
    w.AddCollection(effect);
    // Its two impact records: head-on hits (entries 0-2) and side hits (3-5); and the tyres'
    // landing record, softer side hits.
    AddDemoImpactRecord(w, kDemoImpactFront, 0, {20000, 27000, 32767});
    AddDemoImpactRecord(w, kDemoImpactSide, 3, {20000, 27000, 32767});
    AddDemoImpactRecord(w, kDemoImpactLanding, 3, {5000, 9000, 14000});

    // The horn patterns the traffic's triggers choose: a car hit (or in trouble) blasts twice, an
    // oncoming car gets one long blast, a car alongside two short ones, a car the traffic AI
    // reports in its state 8 one short one. The alongside pattern has two variants, taken in turn:
    // two short blasts, or a short one and a long one.
    struct HornPattern {
        uint32_t key;
        std::vector<std::pair<uint8_t, float>> steps;
        uint32_t parent = 0;
    };
    const HornPattern patterns[] = {
        {kDemoHornPatterns[0], {{1, 0.6f}, {0, 0.15f}, {1, 0.6f}}},
        {kDemoHornPatterns[1], {{1, 0.8f}}},
        {kDemoHornPatterns[2], {{1, 0.25f}, {0, 0.15f}, {1, 0.25f}}},
        {kDemoHornPatterns[3], {{1, 0.4f}}},
        {AudioKey(kDemoHornAlongsideVariants[0]), {{1, 0.25f}, {0, 0.15f}, {1, 0.25f}}, kDemoHornPatterns[2]},
        {AudioKey(kDemoHornAlongsideVariants[1]), {{1, 0.2f}, {0, 0.2f}, {1, 0.6f}}, kDemoHornPatterns[2]},
    };
    static_assert(std::size(patterns) == kDemoHornPatternCollections);
    for (const HornPattern& p : patterns) {
        VaultCollection c;
        c.key = p.key;
        c.classKey = kDemoHornPatternClass;
        c.parentKey = p.parent;
        std::vector<uint8_t> block = ArrayHeader(uint16_t(p.steps.size()), 8);
        for (size_t i = 0; i < p.steps.size(); ++i) {
            block[8 + 8 * i] = p.steps[i].first;
            std::memcpy(&block[8 + 8 * i + 4], &p.steps[i].second, 4);
        }
        c.nodes.push_back({kDemoHornPatternSteps, w.AddData(block.data(), block.size()), AudioKey(kDemoHornStepType),
                           uint8_t(kAudioPointerNode | kAudioNodeArray)});
        w.AddCollection(c);
    }
}

void AddDemoSoundSystemRecord(VaultWriter& w)
{
    VaultCollection system;
    system.key = kDemoSoundSystemCollection;
    system.classKey = kDemoSoundSystemClass;
    AddStringKeyArray(w, system, kDemoEventFileArray,
                      {kDemoEventFiles[0], kDemoEventFiles[1], kDemoEventFiles[2], kDemoEventFiles[3]});
    // The music: map slots 1 (the pursuit map) and 3 (the race map).
    AddStringKeyArray(w, system, kDemoMusicMapArray, {"", kDemoPursuitMusicMap, "", kDemoMusicMap});
    AddStringKeyArray(w, system, kDemoMusicStreamArray, {"", kDemoPursuitMusicStream, "", kDemoMusicStream});
    AddIntArray(w, system, kDemoRaceSongArray, {kDemoRaceSongs[0], kDemoRaceSongs[1]});
    AddStringKeyArray(w, system, kDemoMomentBankArray, {kDemoMomentBank});
    AddStringKeyArray(w, system, kDemoGlobalModuleArray, {kDemoSirenModule});
    // The low-frequency rumble's sample in the misc-effects bank.
    system.nodes.push_back({kDemoLfeSampleAttribute, kDemoLfeSample, AudioKey("int32_t"), kAudioInlineNode});
    // The car impacts' splice bank (bank 1).
    AddStringKeyArray(w, system, kDemoImpactBankAttribute, {kDemoImpactBank});
    // The common effects bank (bank 6) of the front-end sounds.
    AddStringKeyArray(w, system, kDemoCommonBankAttribute, {kDemoCommonBank});
    w.AddCollection(system);
}

void AddDemoAudioVehicleDefinition(std::vector<VaultDefinition>& definitions)
{
    definitions.push_back({AudioKey("Audio"), AudioKey("Attrib::RefSpec"), 0, 12, 0, kAudioDefHandled});
}

void AddDemoAudioVehicleNode(VaultWriter& w, VaultCollection& vehicle)
{
    const uint32_t ref[3] = {AudioKey("EngineAudio"), AudioKey("demo_audio"), 0};
    vehicle.nodes.push_back({AudioKey("Audio"), w.AddData(ref, sizeof ref), AudioKey("Attrib::RefSpec"), kAudioPointerNode});
}

void AddDemoMomentTypes(std::vector<std::pair<std::string, uint32_t>>& types)
{
    std::vector<std::pair<std::string, uint32_t>> needed{
        {"int32_t", 4}, {"float", 4}, {"uint8_t", 1}, {"Attrib::StringKey", 8}, {kDemoHornStepType, 8}};
    for (const auto& t : MomentAttributeTypes())
        needed.push_back(t);
    for (const auto& t : needed)
        if (std::none_of(types.begin(), types.end(), [&](const auto& have) { return have.first == t.first; }))
            types.push_back(t);
}

void AddDemoMoments(VaultWriter& w)
{
    // The misc-sound moments of the race's events (kinds 0-10 and the second moment of kind 3),
    // the countdown moment and the finishing cut-scenes' sting, flat one-shots of the demo's
    // moment bank.
    const uint32_t keys[kDemoMomentCollections] = {0xBC056BBC, 0x11FE219B, 0x090047F6, 0x4E6F0C23, 0x027FAF47,
                                                   0xD5FBBAF4, 0x73F74D38, 0x6C3A84FE, 0x2D8ACB81, 0x36A99331,
                                                   0xB404537A, 0x3D335B7F, 0x28624365, AudioKey(kDemoFinishSting)};
    std::vector<MomentSpec> moments;
    uint32_t sample = 1;
    for (uint32_t key : keys) {
        MomentSpec m;
        m.key = key;
        m.bank = AudioKey("demo_moments");
        m.sample = sample++;
        m.priority = 5;
        moments.push_back(m);
    }
    AddMomentClass(w, moments);
}

} // namespace nrtools
