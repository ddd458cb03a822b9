// The legacy ADPCM, speech, MPEG and granule-unit decoders on arbitrary bytes: each is armed with
// exactly the bytes given and asked for more samples than they could hold, in calls of varying
// sizes; no read may pass the data. Input: one control byte (decoder, flags, call size), then
// the coded data.
// fuzz least_cov: 640
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <vector>

#include "packages/audiocore/legacy/Sonk9GranuleDecoder.h"
#include "packages/audiocore/legacy/Sonk9MpegDecoder.h"
#include "packages/audiocore/legacy/Sonk9SpeechDecoder.h"
#include "packages/audiocore/legacy/Sonk9XaDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    std::vector<uint8_t> coded(data + 1, data + size);
    const int samples = 28 * 8 + (control >> 4) * 37;
    const int call = 1 + (control >> 3) * 13;
    std::vector<float> out(size_t(samples) + 64);
    std::vector<float> second(size_t(samples) + 64);
    if ((control & 3) == 2) {
        // Layer-3 data: MPEG frames (bit 2) or granule units, with and without a sample limit.
        const int32_t limit = (control & 8) ? samples : -1;
        float* outs[2] = {out.data(), second.data()};
        if (control & 4) {
            auto* d = new Sonk9::MpegDecoder();
            if (d->SetPacket(coded.data(), int32_t(coded.size()), limit) == 0) {
                int total = 0;
                while (total < samples) {
                    float* at[2] = {outs[0] + total, outs[1] + total};
                    int got = d->Deliver(at, std::min(call, samples - total));
                    if (got <= 0 || d->lastWritten <= 0)
                        break;
                    total += d->lastWritten;
                }
            }
            delete d;
        } else {
            auto* d = new Sonk9::GranuleDecoder();
            d->Arm(coded.data(), int32_t(coded.size()), limit);
            int total = 0;
            while (total < samples) {
                float* at[2] = {outs[0] + total, outs[1] + total};
                int got = d->Deliver(at, std::min(call, samples - total));
                if (got <= 0)
                    break;
                total += got;
            }
            delete d;
        }
        return 0;
    }
    if (control & 1) {
        Sonk9::XaDecoder d;
        d.Arm(coded.data(), uint32_t(coded.size()), samples);
        float* p = out.data();
        int total = 0;
        while (total < samples) {
            int got = d.Decode(&p, call);
            if (got <= 0)
                break;
            total += got;
        }
    } else {
        Sonk9::SpeechDecoder d;
        d.headerFlag = (control & 2) ? 1 : 0;
        d.patchFraming = (control & 4) ? 1 : 0;
        if (d.Setup(coded.data(), uint32_t(coded.size()), 0, samples) == 0) {
            float* p = out.data();
            int total = 0;
            while (total < samples) {
                int got = d.Deliver(&p, call);
                if (got <= 0)
                    break;
                total += got;
            }
        }
    }
    return 0;
}
