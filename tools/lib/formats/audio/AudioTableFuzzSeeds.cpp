/*
 * Builds named byte images by filling writer specs from constants and passing them to the music
 * map, sample bank and seek table writers. SeedMap and SeedBlocks supply the larger specs, and
 * Tagged puts the selector byte in front of each finished image, so the number given there has to
 * fit the writer used.
 */
#include "formats/audio/AudioTableFuzzSeeds.h"

#include "formats/audio/SampleBankWriter.h"
#include "formats/audio/SeekTableWriter.h"
#include "formats/music/MusicMapWriter.h"

#include <algorithm>

namespace nrtools {

namespace {

std::vector<uint8_t> Tagged(uint8_t selector, const std::vector<uint8_t>& image)
{
    // The extra byte makes room for the selector; an empty image still yields a one-byte seed.
    std::vector<uint8_t> out(1 + image.size());
    out[0] = selector;
    std::copy(image.begin(), image.end(), out.begin() + 1);
    return out;
}

MusicMapSpec SeedMap(bool cycle)
{
    MusicMapSpec spec;
    spec.group = 1;
    spec.groupTag = 0x77;
    MusicNodeSpec segment;
    segment.type = 1;
    segment.remapList = 1;
    segment.branches = {{0, 40, 1}, {41, 127, 2}};
    spec.nodes.push_back(segment);
    MusicNodeSpec selector;
    selector.type = 0;
    // Targets match positions in spec.nodes: with cycle set, this node (1) leads to 2 and the
    // counter (2) leads back to 1; otherwise both hold 0.
    selector.branches = {{0, 127, int16_t(cycle ? 2 : 0)}};
    spec.nodes.push_back(selector);
    MusicNodeSpec counter;
    counter.type = -1;
    counter.repeat = 3;
    counter.branches = {{0, 127, int16_t(cycle ? 1 : 0)}};
    spec.nodes.push_back(counter);
    spec.remapLists = {{{2, 1}}};
    spec.events.push_back({0x01000001, 100, 1, false, {{0x01000001, 4, 0, 0, 0, 0, 0xFF0000}}});
    spec.events.push_back({0x01000002, 0, -2, true, {}});
    spec.named = {{"intensity", 3}, {"mood", -1}};
    spec.tracks.push_back({0, 0, 64, {{1, 2, 3, 4}}});
    spec.segments = {{0, 1000}, {400, 500}, {900, 0}};
    return spec;
}

std::vector<SampleBlock> SeedBlocks(int count, uint32_t frames)
{
    std::vector<SampleBlock> blocks;
    for (int i = 0; i < count; ++i) {
        SampleBlock b;
        b.frames = frames;
        // Gives each block its own fill byte, 0x21, 0x42, 0x63 and so on, so the blocks can be
        // told apart; the cast wraps from the eighth block.
        b.payload.assign(24, uint8_t(0x21 * (i + 1)));
        blocks.push_back(b);
    }
    return blocks;
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> AudioTableFuzzSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    seeds.push_back({"map", Tagged(0, WriteMusicMap(SeedMap(false)))});
    seeds.push_back({"map-cycle", Tagged(0, WriteMusicMap(SeedMap(true)))});

    std::vector<BankSample> samples;
    for (uint32_t i = 0; i < 3; ++i) {
        SampleSpec spec;
        // Samples 0 and 2 take storage 0 and sample 1 takes 1; with 2, 3 and 4 blocks their
        // lengths differ too.
        spec.storage = i % 2 ? 1 : 0;
        samples.push_back({10 + i, WriteSampleFile(spec, SeedBlocks(2 + int(i), 128))});
    }
    seeds.push_back({"bank", Tagged(1, WriteSampleBank(5, samples, 16).image)});
    seeds.push_back({"bank-no-name", Tagged(1, WriteSampleBank(6, samples, 0).image)});

    for (uint8_t encoding : {0, 1}) {
        SeekTableSpec table;
        table.encoding = encoding;
        table.preRoll = 576;
        // Entries 0, 7, 14 up to 35 hold 4 and entries 0, 10, 20 and 30 set the flag, which splits
        // the otherwise equal entries into runs of at most six, such as 1 to 6.
        for (int i = 0; i < 40; ++i)
            table.entries.push_back({400, i % 7 == 0 ? 4 : 0, 1152, i % 10 == 0});
        table.stateData.assign(4 * 6, 0x5A);
        seeds.push_back({encoding ? "seek-packed" : "seek-fixed", Tagged(2, WriteSeekTable(table))});
    }
    return seeds;
}

} // namespace nrtools
