// Online car states on arbitrary bytes. The first byte picks the reader: a car-state message body
// (the second byte its flags), a run of received messages into one remote car (each prefixed by a
// length byte and a flags byte) followed by a frame of its driver, or a replay position file read
// header, seek and frames to its end.
// fuzz max_len: 16384
// fuzz least_cov: 1140
#include "../tests/game/render/cars/OnlineCarStandIns.h"
#include "game/render/cars/CarState.h"
#include "game/render/cars/ExtrapolatedCar.h"
#include "game/render/cars/OnlineReplay.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 16))
        return 0;
    const uint8_t mode = data[0] % 3;
    volatile float sink = 0.0f;
    if (mode == 0) {
        PacketBitBuffer b;
        b.SetData(data + 2, size - 2);
        CarState s;
        const float t = b.ReadFloat();
        s.Read(b, t, data[1], CarStateCodec::Get());
        s.ExtrapolateTo(t + 0.1f);
        sink = sink + s.position[0] + s.orientation[3] + float(s.Heading());
        char text[16];
        b.ReadString(text, sizeof(text));
        return 0;
    }
    if (mode == 1) {
        auto car = std::make_unique<ExtrapolatedCar>();
        onlinestandin::Vehicle vehicle;
        onlinestandin::World world;
        float now = 1.0f;
        size_t at = 1;
        for (int n = 0; n < 64 && at + 2 <= size; ++n) {
            const size_t length = data[at];
            const uint8_t flags = data[at + 1];
            at += 2;
            const size_t take = length < size - at ? length : size - at;
            PacketBitBuffer b;
            b.SetData(data + at, take);
            at += take;
            ExtrapolatedCar::BodyView body;
            body.present = (flags & 0x80) != 0;
            car->force = (flags & 0x10) != 0;
            car->Take(b, body, flags, now, flags & 1, 0.1f, 0.0f);
            car->Update(vehicle, 1.0f / 60.0f, now, world);
            now += 1.0f / 60.0f;
        }
        sink = sink + vehicle.body.position[0];
        return 0;
    }
    onlinestandin::World world;
    world.files["positions0.rpl"].assign(data + 1, data + size);
    ExtrapolatedCar local, other;
    world.players = {&other};
    OnlineReplay replay(world);
    if (replay.OpenForPlayback()) {
        const uint32_t frames = replay.frameCount[0] < 256 ? replay.frameCount[0] : 256;
        for (uint32_t f = 0; f < frames; ++f) {
            replay.SeekFrame(f);
            replay.PlayFrame(local, ExtrapolatedCar::BodyView());
        }
        sink = sink + replay.GetLength();
    }
    return 0;
}
