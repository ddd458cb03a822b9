// Legacy MPEG decoding speed (the legacy library's codec 16) against libmpg123 on the same
// standard MPEG-1 layer III frames: ten seconds of stereo 44.1 kHz music-like content at
// 192 kbit/s from the tools' frame writer, decoded whole on each side to 32-bit float, reported
// as multiples of real time (realtime_x: seconds of audio decoded per second). Each side counts
// the samples per channel it decoded (ours: written plus the stream delay it drops); the peer's
// run checks the two counts are equal and says so in its label (an error when they differ).
// Ours writes one array per channel on the 16-bit scale; libmpg123 (fed from memory) writes
// interleaved samples on the 1.0 scale.
#include "formats/audio/layer3/Mp3FrameWriter.h"
#include "packages/audiocore/legacy/Sonk9MpegDecoder.h"

#include "MusicContent.h"

#include <benchmark/benchmark.h>

#if NR_BENCH_WITH_MPG123
#include <mpg123.h>
#endif

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace nrtools::layer3;

namespace {

using bench_audio::kRate;
using bench_audio::kSeconds;
constexpr int kChunk = 1152;

const Mp3Stream& Frames()
{
    static const Mp3Stream stream = [] {
        Mp3WriterSettings ws;
        ws.bitrateIndex = 11; // 192 kbit/s
        return WriteMp3Frames(bench_audio::MusicContent(), ws);
    }();
    return stream;
}

// Samples per channel in the stream's frames.
double StreamSamples()
{
    return double(Frames().frameOffsets.size()) * double(Frames().samplesPerFrame);
}

// Decodes the whole stream with the legacy decoder; returns the samples per channel decoded,
// the dropped stream delay included.
long DecodeOurs(std::vector<float>& left, std::vector<float>& right)
{
    const Mp3Stream& s = Frames();
    Sonk9::MpegDecoder d;
    if (d.SetPacket(s.bytes.data(), int32_t(s.bytes.size()), -1) != 0)
        return -1;
    long decoded = 0;
    for (;;) {
        float* out[2] = {left.data(), right.data()};
        d.droppedLast = 0;
        const int got = d.Deliver(out, kChunk);
        decoded += got;
        // Without a limit the count includes the dropped delay; a short write ends the stream.
        if (got - d.droppedLast < kChunk)
            break;
    }
    return decoded;
}

void BM_LegacyMpegDecode(benchmark::State& state)
{
    Frames(); // written once, outside the timing
    std::vector<float> left(kChunk), right(kChunk);
    long decoded = 0;
    for (auto _ : state) {
        decoded = DecodeOurs(left, right);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.counters["samples"] = double(decoded);
    state.counters["realtime_x"] =
        benchmark::Counter(StreamSamples() / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LegacyMpegDecode)->Unit(benchmark::kMillisecond);

#if NR_BENCH_WITH_MPG123
// Decodes the whole stream with libmpg123 fed from memory; returns the samples per channel
// decoded, or -1 on an error.
long DecodePeer(std::vector<float>& out, std::string* engine = nullptr)
{
    const Mp3Stream& s = Frames();
    static const int init = mpg123_init(); // needed by libmpg123 before 1.27, harmless after
    (void)init;
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h)
        return -1;
    long decoded = -1;
    if (mpg123_param(h, MPG123_FLAGS, MPG123_QUIET, 0.0) == MPG123_OK && mpg123_format_none(h) == MPG123_OK &&
        mpg123_format(h, kRate, MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK && mpg123_open_feed(h) == MPG123_OK &&
        mpg123_feed(h, s.bytes.data(), s.bytes.size()) == MPG123_OK) {
        size_t bytes = 0;
        for (;;) {
            size_t done = 0;
            const int r = mpg123_read(h, out.data(), out.size() * sizeof(float), &done);
            bytes += done;
            if (r == MPG123_OK || r == MPG123_NEW_FORMAT)
                continue;
            if (r == MPG123_NEED_MORE || r == MPG123_DONE)
                decoded = long(bytes / (2 * sizeof(float)));
            if (engine && mpg123_current_decoder(h))
                *engine = mpg123_current_decoder(h);
            break;
        }
    }
    mpg123_delete(h);
    return decoded;
}

void BM_Mpg123Decode(benchmark::State& state)
{
    Frames(); // written once, outside the timing
    std::vector<float> out(2 * kChunk);
    long decoded = 0;
    for (auto _ : state) {
        decoded = DecodePeer(out);
        if (decoded < 0) {
            state.SkipWithError("libmpg123 failed to decode the frames");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples"] = double(decoded);
    state.counters["realtime_x"] =
        benchmark::Counter(StreamSamples() / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
    // The pair holds only when both sides decoded the same samples per channel.
    std::vector<float> left(kChunk), right(kChunk);
    const long ours = DecodeOurs(left, right);
    if (ours != decoded) {
        state.SkipWithError(("ours decoded " + std::to_string(ours) + " samples per channel, libmpg123 " +
                             std::to_string(decoded))
                                .c_str());
        return;
    }
    std::string engine = "?";
    DecodePeer(out, &engine);
    state.SetLabel("same " + std::to_string(ours) + " samples per channel as ours; libmpg123 engine " + engine);
}
BENCHMARK(BM_Mpg123Decode)->Unit(benchmark::kMillisecond);
#endif

} // namespace
