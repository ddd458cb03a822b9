/*
 * Builds four named inputs, each two raw floats followed by a whole image from WriteGranularImage.
 * Sweep supplies the image's tables and a sine recording, and Seed puts the two floats in front.
 */
#include "formats/granular/GranularFuzzSeeds.h"

#include "formats/granular/GranularImageWriter.h"

#include <cmath>
#include <cstring>

namespace nrtools {
namespace {

std::vector<uint8_t> Seed(float rpm, float spread, const GranularImageSpec& spec)
{
    std::vector<uint8_t> out(8);
    std::memcpy(out.data(), &rpm, 4);
    std::memcpy(out.data() + 4, &spread, 4);
    const auto image = WriteGranularImage(spec);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

GranularImageSpec Sweep(bool uneven)
{
    GranularImageSpec s;
    s.lowSpeed = 1000.0f;
    s.highSpeed = 7000.0f;
    s.sampleRate = 8000;
    uint32_t at = 0;
    for (int k = 0; k <= 12; ++k) {
        s.grainTable.push_back(at);
        // Uneven grains cycle through 40, 47, 54, 61 and 68 samples; even ones end the table at 12
        // * 48 = 576.
        at += uneven ? uint32_t(40 + 7 * (k % 5)) : 48u;
    }
    // Speed positions are taken from the grain table, so each one falls exactly on a grain start.
    s.speedTable = {0, s.grainTable[4], s.grainTable[8], s.grainTable[11]};
    for (uint32_t i = 0; i < s.grainTable.back(); ++i)
        s.samples.push_back(int16_t(12000.0 * std::sin(0.3 * i)));
    return s;
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> GranularFuzzSeeds()
{
    return {{"even_mid", Seed(3000.0f, 0.0f, Sweep(false))},
            {"uneven_spread", Seed(5000.0f, 3.0f, Sweep(true))},
            {"above_range", Seed(15000.0f, 1.0f, Sweep(false))},
            {"below_range", Seed(200.0f, 0.0f, Sweep(true))}};
}

} // namespace nrtools
