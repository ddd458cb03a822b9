// The time-stretch stage: changes a voice's length without changing its pitch by repeating or
// dropping stretches of J samples with cross-fades of L samples, at the points its data marks,
// choosing at each segment whichever keeps the output's drift from the wanted ratio smaller.
#include "packages/audiocore/legacy/Sonk9Internal.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace Sonk9 {

namespace {

struct TimeStretch {
    Stage header;
    int stream;          // for the starve test; -1 none
    float ratio;         // output length / input length
    float drift;
    int segment;         // L
    uint32_t covered;    // input samples still covered by the data
    const uint8_t* data;
    uint32_t dataLength;
    uint32_t cursor;     // into the jump bytes
    std::vector<float>* input;  // pulled, not yet used
    std::vector<float>* output; // produced, not yet served
};

enum Decision { kKeep = 0, kRepeat = 1, kDrop = 2 };

// The next decision and its J, on the given drift and cursor (both advanced). kKeep without a
// jump byte left.
Decision Decide(const TimeStretch* t, float* drift, uint32_t* cursor, int* jump)
{
    const float L = static_cast<float>(t->segment);
    if (*cursor >= t->dataLength) {
        *drift += L - t->ratio * L;
        *jump = 0;
        return kKeep;
    }
    int J = t->segment / 2 + t->data[*cursor];
    if (J > t->segment)
        J = t->segment; // a jump longer than a segment has nothing to cross-fade
    *jump = J;
    float drift0 = *drift + L - t->ratio * L;
    float drift1;
    Decision jumpKind;
    if (t->ratio < 1.0f) {
        drift1 = *drift + 2.0f * L - static_cast<float>(J) - 2.0f * t->ratio * L;
        jumpKind = kDrop;
    } else {
        drift1 = *drift + L + static_cast<float>(J) - t->ratio * L;
        jumpKind = kRepeat;
    }
    if (std::fabs(drift1) <= std::fabs(drift0)) {
        *drift = drift1;
        *cursor += jumpKind == kDrop ? 2 : 1;
        return jumpKind;
    }
    *drift = drift0;
    *cursor += 1;
    return kKeep;
}

// Output and input (consumed, looked at) of a decision.
void Sizes(Decision d, int L, int J, int* out, int* consumed, int* needed)
{
    switch (d) {
    case kKeep: *out = L, *consumed = L, *needed = L; break;
    case kRepeat: *out = L + J, *consumed = L, *needed = L + J; break;
    default: *out = 2 * L - J, *consumed = 2 * L, *needed = 2 * L; break;
    }
}

// Input needed for `count` more output samples beyond what is buffered.
uint32_t InputNeeded(const TimeStretch* t, int count)
{
    float drift = t->drift;
    uint32_t cursor = t->cursor;
    int64_t outputHave = static_cast<int64_t>(t->output->size());
    int64_t consumedTotal = 0, lookTotal = 0;
    uint32_t covered = t->covered;
    while (outputHave < count) {
        if (covered < static_cast<uint32_t>(t->segment)) {
            int64_t n = std::min<int64_t>(covered, count - outputHave);
            consumedTotal += n;
            lookTotal = std::max(lookTotal, consumedTotal);
            outputHave += n;
            break;
        }
        int J = 0;
        Decision d = Decide(t, &drift, &cursor, &J);
        int out = 0, consumed = 0, needed = 0;
        Sizes(d, t->segment, J, &out, &consumed, &needed);
        if (static_cast<uint32_t>(needed) > covered)
            needed = static_cast<int>(covered);
        lookTotal = std::max(lookTotal, consumedTotal + needed);
        consumedTotal += consumed;
        covered -= std::min<uint32_t>(covered, static_cast<uint32_t>(consumed));
        outputHave += out;
    }
    int64_t more = lookTotal - static_cast<int64_t>(t->input->size());
    return more > 0 ? static_cast<uint32_t>(more) : 0u;
}

// Pulls n samples from the source into the input buffer; false when the source has nothing.
int Pull(TimeStretch* t, uint32_t n, float* scratch, float* spare, int member)
{
    Stage* next = t->header.next;
    uint32_t done = 0;
    while (done < n) {
        int want = static_cast<int>(std::min<uint32_t>(n - done, kMaxBlock));
        int got = next->process(next, want, spare, scratch, member);
        if (got <= 0)
            return done > 0 ? 1 : got;
        t->input->insert(t->input->end(), scratch, scratch + got);
        done += static_cast<uint32_t>(got);
    }
    return 1;
}

void Apply(TimeStretch* t, Decision d, int J)
{
    const int L = t->segment;
    std::vector<float>& in = *t->input;
    std::vector<float>& out = *t->output;
    auto at = [&](int i) { return i < static_cast<int>(in.size()) ? in[static_cast<size_t>(i)] : 0.0f; };
    int produced = 0, consumed = 0, needed = 0;
    Sizes(d, L, J, &produced, &consumed, &needed);
    const float step = 1.0f / static_cast<float>(L);
    if (d == kKeep) {
        for (int k = 0; k < L; ++k)
            out.push_back(at(k));
    } else if (d == kRepeat) {
        for (int k = 0; k < J; ++k)
            out.push_back(at(k));
        float w = 1.0f;
        for (int k = 0; k < L; ++k) {
            out.push_back((1.0f - w) * at(k) + w * at(J + k));
            w -= step;
        }
    } else {
        float w = 0.0f;
        for (int k = 0; k < L; ++k) {
            out.push_back((1.0f - w) * at(k) + w * at(k + J));
            w += step;
        }
        for (int k = J; k < L; ++k)
            out.push_back(at(L + k));
    }
    consumed = std::min<int>(consumed, static_cast<int>(in.size()));
    in.erase(in.begin(), in.begin() + consumed);
    t->covered -= std::min<uint32_t>(t->covered, static_cast<uint32_t>(consumed));
}

int TimeStretchProcess(Stage* stage, int count, float* scratch, float* output, int member)
{
    auto* t = reinterpret_cast<TimeStretch*>(stage);
    Stage* next = stage->next;
    if (t->covered == 0 && t->input->empty() && t->output->empty())
        return next->process(next, count, scratch, output, member);
    if (t->covered > 0) {
        uint32_t need = InputNeeded(t, count);
        // Rather than stretch silence, wait until the stream holds what the output needs.
        if (need > 0 && t->stream >= 0 && static_cast<uint32_t>(BufferedSamples(t->stream)) < need)
            return 0;
        if (need > 0) {
            int r = Pull(t, need, output, scratch, member);
            if (r <= 0 && t->input->empty() && t->output->empty())
                return r;
        }
    }
    while (static_cast<int>(t->output->size()) < count) {
        if (t->covered >= static_cast<uint32_t>(t->segment) && t->input->size() >= static_cast<size_t>(t->segment)) {
            int J = 0;
            Decision d = Decide(t, &t->drift, &t->cursor, &J);
            Apply(t, d, J);
            continue;
        }
        // Less than a segment covered: the input passes through up to the covered amount, then
        // the source's samples pass unchanged.
        size_t n = std::min<size_t>(t->input->size(), static_cast<size_t>(count) - t->output->size());
        t->output->insert(t->output->end(), t->input->begin(), t->input->begin() + static_cast<long>(n));
        t->input->erase(t->input->begin(), t->input->begin() + static_cast<long>(n));
        t->covered -= std::min<uint32_t>(t->covered, static_cast<uint32_t>(n));
        if (n == 0) {
            if (t->covered == 0 && t->input->empty()) {
                int want = count - static_cast<int>(t->output->size());
                int got = next->process(next, want, output, scratch, member);
                if (got > 0)
                    t->output->insert(t->output->end(), scratch, scratch + got);
            }
            break;
        }
    }
    size_t served = std::min<size_t>(t->output->size(), static_cast<size_t>(count));
    std::memcpy(output, t->output->data(), sizeof(float) * served);
    t->output->erase(t->output->begin(), t->output->begin() + static_cast<long>(served));
    if (served < static_cast<size_t>(count))
        std::memset(output + served, 0, sizeof(float) * (static_cast<size_t>(count) - served));
    return count;
}

void TimeStretchDestroy(Stage* stage)
{
    auto* t = reinterpret_cast<TimeStretch*>(stage);
    delete t->input;
    delete t->output;
    t->input = t->output = nullptr;
}

} // namespace

bool AddTimeStretchStage(int voice, const uint8_t* data, uint32_t length, int stream)
{
    MixerVoice* mv = GetMixerVoice(voice);
    // Byte 1 × 2 is the segment length, bytes 2-5 the input covered, jump bytes from byte 6.
    if (!mv || !data || length < 6 || data[1] == 0)
        return false;
    auto* t = static_cast<TimeStretch*>(AllocStage(sizeof(TimeStretch), "Mixer Time Stretch Instance Data"));
    if (!t)
        return false;
    std::memset(t, 0, sizeof(TimeStretch));
    t->header.process = &TimeStretchProcess;
    t->header.destroy = &TimeStretchDestroy;
    t->header.order = kOrderTimeStretch;
    t->header.member = mv->source ? mv->source->member : 0;
    t->stream = stream;
    t->ratio = 1.0f;
    t->segment = data[1] * 2;
    t->covered = uint32_t(data[2]) << 24 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 8 | data[5];
    t->data = data + 6;
    t->dataLength = length - 6;
    t->input = new (std::nothrow) std::vector<float>();
    t->output = new (std::nothrow) std::vector<float>();
    if (!t->input || !t->output) {
        TimeStretchDestroy(&t->header);
        FreeStage(t);
        return false;
    }
    t->input->reserve(4284 / sizeof(float));
    InsertStage(&mv->head, &t->header);
    mv->timeStretch = &t->header;
    return true;
}

void SetTimeStretchRatio(int voice, float value)
{
    MixerVoice* mv = GetMixerVoice(voice);
    if (!mv || !mv->timeStretch)
        return;
    reinterpret_cast<TimeStretch*>(mv->timeStretch)->ratio = value / 4096.0f;
}

} // namespace Sonk9
