// Packing full online car states (flags 47) into message bodies and reading them back, against zlib
// compress2 / uncompress of the same states' raw in-memory records. Counters give the bytes per
// state each side produces and its ratio to the raw record.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "game/render/cars/CarState.h"

namespace {

// Generates one fixed set of car states and measures two ways of shrinking and restoring it.
// States() supplies the input to both sides: Packed() encodes it once for the read benchmark, and
// Raw() flattens it for the zlib pair. The codec works on one buffer per state, while zlib gets
// all 1,024 records as a single block and can use repetition between neighbouring states. All four
// benchmarks count states as items and report size through the same two counters.
constexpr int kStates = 1024;

// States of a car driving a noisy circle, as a race sends them.
const std::vector<CarState>& States()
{
    static const std::vector<CarState> states = [] {
        std::mt19937 rng(115);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        std::vector<CarState> v(kStates);
        for (int i = 0; i < kStates; ++i) {
            CarState& s = v[size_t(i)];
            // At 60 states a second and 0.25 rad/s the set spans about 17 seconds, roughly two
            // thirds of a lap. For i = 240, t is 4 and a is 1 radian, so before noise the car is
            // at x = 162.1, z = 252.4.
            const float t = float(i) / 60.0f, a = 0.25f * t;
            s.time = t;
            s.position[0] = 300.0f * std::cos(a) + noise(rng);
            s.position[1] = 12.0f + noise(rng);
            s.position[2] = 300.0f * std::sin(a) + noise(rng);
            // Velocity and acceleration are the exact derivatives of the noiseless circle: 300 *
            // 0.25 = 75 and 75 * 0.25 = 18.75.
            s.velocity[0] = -75.0f * std::sin(a);
            s.velocity[2] = 75.0f * std::cos(a);
            s.acceleration[0] = -18.75f * std::cos(a);
            s.acceleration[2] = -18.75f * std::sin(a);
            // A unit quaternion turning about axis 1 by -a, hence the half angle; it agrees with
            // the angular velocity of -0.25 set below.
            s.orientation[1] = std::sin(-a / 2), s.orientation[3] = std::cos(-a / 2);
            s.angularVelocity[1] = -0.25f;
            s.steering = 0.2f + noise(rng) * 0.1f;
            s.control1 = 1.0f;
            s.gear = 4;
        }
        return v;
    }();
    return states;
}

std::vector<PacketBitBuffer>& Packed()
{
    static std::vector<PacketBitBuffer> packed = [] {
        std::vector<PacketBitBuffer> v(kStates);
        for (int i = 0; i < kStates; ++i) {
            States()[size_t(i)].Write(v[size_t(i)], CarState::kFullMessage, 1, CarStateCodec::Get());
            // The write benchmark appends the same single bit, so both report sizes for identical
            // bodies.
            v[size_t(i)].WriteBits(1, 1);
        }
        return v;
    }();
    return packed;
}

void BM_CarStateWrite(benchmark::State& state)
{
    const std::vector<CarState>& states = States();
    std::vector<PacketBitBuffer> out(kStates);
    size_t bytes = 0;
    for (auto _ : state) {
        // Restarted each iteration, so the counters describe one pass over the states and not the
        // sum of all passes.
        bytes = 0;
        for (int i = 0; i < kStates; ++i) {
            PacketBitBuffer& b = out[size_t(i)];
            // The buffers are kept between iterations, so each is given an empty range before it
            // is written again.
            b.SetData(nullptr, 0);
            states[size_t(i)].Write(b, CarState::kFullMessage, 1, CarStateCodec::Get());
            b.WriteBits(1, 1);
            bytes += size_t(b.ByteSize());
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStates);
    state.counters["bytes_per_state"] = double(bytes) / kStates;
    state.counters["ratio"] = double(sizeof(CarState)) * kStates / double(bytes);
}

void BM_CarStateRead(benchmark::State& state)
{
    const std::vector<PacketBitBuffer>& packed = Packed();
    std::vector<CarState> back(kStates);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (int i = 0; i < kStates; ++i) {
            PacketBitBuffer in;
            in.SetData(packed[size_t(i)].Data(), size_t(packed[size_t(i)].ByteSize()));
            // The leading float is taken from the body here and passed to Read as its time
            // argument. Both calls consume the same buffer, so their order matters.
            const float t = in.ReadFloat();
            back[size_t(i)].Read(in, t, CarState::kFullMessage, CarStateCodec::Get());
            bytes += size_t(packed[size_t(i)].ByteSize());
        }
        benchmark::DoNotOptimize(back.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStates);
    state.counters["bytes_per_state"] = double(bytes) / kStates;
    state.counters["ratio"] = double(sizeof(CarState)) * kStates / double(bytes);
}

std::vector<uint8_t> Raw()
{
    std::vector<uint8_t> raw(sizeof(CarState) * kStates);
    // Copies the records byte for byte, any padding included, which relies on CarState being
    // trivially copyable.
    std::memcpy(raw.data(), States().data(), raw.size());
    return raw;
}

void BM_ZlibCompress2(benchmark::State& state)
{
    const std::vector<uint8_t> raw = Raw();
    // compressBound gives the worst-case output size, so compress2 cannot run out of room even on
    // data that does not shrink.
    std::vector<uint8_t> out(compressBound(uLong(raw.size())));
    uLongf packed = 0;
    for (auto _ : state) {
        // In and out parameter: capacity going in, compressed length coming out. Without the
        // reset, the second iteration would offer only the length left by the first.
        packed = uLongf(out.size());
        compress2(out.data(), &packed, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStates);
    state.counters["bytes_per_state"] = double(packed) / kStates;
    state.counters["ratio"] = double(raw.size()) / double(packed);
}

void BM_ZlibUncompress(benchmark::State& state)
{
    const std::vector<uint8_t> raw = Raw();
    std::vector<uint8_t> packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION);
    std::vector<uint8_t> back(raw.size());
    for (auto _ : state) {
        // Also capacity in and length out, so it is set afresh for every call.
        uLongf size = uLongf(back.size());
        uncompress(back.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStates);
    state.counters["bytes_per_state"] = double(packedSize) / kStates;
    state.counters["ratio"] = double(raw.size()) / double(packedSize);
}

BENCHMARK(BM_CarStateWrite);
BENCHMARK(BM_CarStateRead);
BENCHMARK(BM_ZlibCompress2);
BENCHMARK(BM_ZlibUncompress);

} // namespace

BENCHMARK_MAIN();
