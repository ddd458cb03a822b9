/*
 * Rewrites the channel layout of the signal held in a MixContext. Unless nothing has to move,
 * Rechannel, MapChannels and MatrixPanner read the channels of `current`, write the result to
 * `other`, swap the two and set channelCount, so the next stage finds the new layout in `current`.
 * Rechannel and MapChannels also keep the last known input count in the instance for passes that
 * carry none, while MatrixPanner takes a mono signal and carries its gains from frame to frame.
 * The hardware plug-ins only set up state and request no input. The descriptors at the end bind
 * functions, parameter tables and channel configurations together.
 */
#include "packages/audiocore/plugins/Channels.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/Voice.h"

#include <array>
#include <cmath>

namespace zt::audio::core {
namespace {

constexpr float k707 = 0.707f;

// One output sample needs exactly one input sample, so the requested count goes on unchanged.
int Passthrough(PlugIn*, MixContext*, bool, int wanted)
{
    return wanted;
}

// Input channel count of the signal arriving now; a pass of 0 samples announces a new format and
// is recorded in the instance.
int InputChannels(PlugIn* p, MixContext* c)
{
    // A channelCount of 0 leaves the layout open, and the recorded count stands in: once 6 has
    // been stored, a later pass with 0 still reads as 6.
    int b = c->channelCount ? c->channelCount : p->inputChannels;
    if (c->passSamples == 0 || c->channelCount)
        p->inputChannels = uint8_t(b);
    return b;
}

int PassSamples(MixContext* c)
{
    // Limits the count to 0..kFrameSamples, so a negative count copies nothing and a large one
    // stays within a single frame.
    int n = c->passSamples;
    return n < 0 ? 0 : (n > kFrameSamples ? kFrameSamples : n);
}

// ---------------- Rechannel ----------------

#define R(o, i, g) ChannelRoute{o, i, g}
// Six-channel signals run front left, centre, front right, rear left, rear right, low frequency;
// four-channel ones run front pair, then rear pair. An output without a route, such as the rear
// pair in k1to4, is cleared by RechannelProcess.
const ChannelRoute k1to2[] = {R(0, 0, k707), R(1, 0, k707)};
const ChannelRoute k1to4[] = {R(0, 0, k707), R(1, 0, k707)};
const ChannelRoute k1to6[] = {R(1, 0, 1.0f)};
const ChannelRoute k2to1[] = {R(0, 0, 1.0f), R(0, 1, 1.0f)};
const ChannelRoute k2to4[] = {R(0, 0, 1.0f), R(1, 1, 1.0f)};
const ChannelRoute k2to6[] = {R(0, 0, 1.0f), R(2, 1, 1.0f)};
// Folds to mono add at unity gain: four inputs of 0.25 give 1.0.
const ChannelRoute k4to1[] = {R(0, 0, 1.0f), R(0, 1, 1.0f), R(0, 2, 1.0f), R(0, 3, 1.0f)};
const ChannelRoute k4to2[] = {R(0, 0, 1.0f), R(0, 2, 1.0f), R(1, 1, 1.0f), R(1, 3, 1.0f)};
const ChannelRoute k4to6[] = {R(0, 0, 1.0f), R(2, 1, 1.0f), R(3, 2, 1.0f), R(4, 3, 1.0f)};
// Input 5 has no route in the folds from six channels, so its signal is dropped.
const ChannelRoute k6to1[] = {R(0, 1, 1.0f), R(0, 2, 1.0f), R(0, 4, 1.0f), R(0, 3, 1.0f), R(0, 0, 1.0f)};
const ChannelRoute k6to2[] = {R(0, 1, k707), R(0, 0, 1.0f), R(0, 3, 1.0f),
                              R(1, 1, k707), R(1, 2, 1.0f), R(1, 4, 1.0f)};
const ChannelRoute k6to4[] = {R(0, 1, k707), R(0, 0, 1.0f), R(1, 1, k707), R(1, 2, 1.0f), R(2, 3, 1.0f), R(3, 4, 1.0f)};
#undef R

int LayoutIndex(int channels)
{
    switch (channels) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 6: return 3;
    default: return -1;
    }
}

struct RouteList {
    const ChannelRoute* routes;
    int count;
};

// Takes the length from the array type, so the count follows when a route is added to a table.
template <size_t N>
constexpr RouteList L(const ChannelRoute (&r)[N])
{
    return RouteList{r, int(N)};
}

// Rows are input layouts and columns output layouts, both in LayoutIndex order, so kRoutes[3][1]
// folds 6 to 2. The diagonal is empty because equal counts need no routing.
const RouteList kRoutes[4][4] = {
    {{nullptr, 0}, L(k1to2), L(k1to4), L(k1to6)},
    {L(k2to1), {nullptr, 0}, L(k2to4), L(k2to6)},
    {L(k4to1), L(k4to2), {nullptr, 0}, L(k4to6)},
    {L(k6to1), L(k6to2), L(k6to4), {nullptr, 0}},
};

uint32_t RechannelSize(const PlugInSpec*)
{
    return sizeof(PlugIn);
}

bool RechannelConstruct(PlugIn*, const Value*)
{
    return true;
}

// Applies the route list for the two counts, or a plain copy when there is none. Equal counts
// leave the buffers where they are.
int RechannelProcess(PlugIn* p, MixContext* c, bool)
{
    const int n = PassSamples(c);
    const int b = InputChannels(p, c);
    const int o = p->outputChannels;
    if (b == o)
        return 1;
    const BufferDesc* in = c->current;
    const BufferDesc* out = c->other;
    const ChannelRoute* routes = nullptr;
    int count = RechannelRoutes(b, o, &routes);
    if (count > 0) {
        // `other` still holds old samples, so the first route into an output must overwrite and
        // only later ones may add: for 2 to 1, input 0 is copied and input 1 accumulated. Six
        // flags suffice because route lists exist only for layouts of up to 6 channels.
        bool written[6] = {};
        for (int r = 0; r < count; ++r) {
            const ChannelRoute& route = routes[r];
            if (!written[route.out])
                ScaledCopy(out->Channel(route.out), in->Channel(route.in), route.gain, n);
            else
                ScaledAccumulate(out->Channel(route.out), in->Channel(route.in), route.gain, n);
            written[route.out] = true;
        }
        // From 2 to 6 only outputs 0 and 2 have routes; 1, 3, 4 and 5 are silenced here.
        for (int k = 0; k < o; ++k)
            if (!written[k])
                ClearSamples(out->Channel(k), n);
    } else {
        // With a non-standard count, channels keep their index: 3 to 2 copies channels 0 and 1 and
        // drops 2. No more than six are copied, and the remaining outputs become silent.
        int copied = b < o ? b : o;
        if (copied > 6)
            copied = 6;
        for (int k = 0; k < o && k < kMaxChannels; ++k) {
            if (k < copied)
                ScaledCopy(out->Channel(k), in->Channel(k), 1.0f, n);
            else
                ClearSamples(out->Channel(k), n);
        }
    }
    c->SwapBuffers();
    c->channelCount = uint8_t(o);
    return 1;
}

const int8_t kRechannelConfigs[] = {kChannelsAny, kChannelsStandard, kChannelsEnd};

// ---------------- MapChannels ----------------

struct MapInstance {
    // Must stay the first member, because the PlugIn pointer is cast straight to this type.
    PlugIn header;
    // Input index per output, with -1 for silence. MapSize reserves room for outputChannels
    // entries rounded up to eight, not for the whole array, so entries past outputChannels must
    // not be touched.
    int8_t map[kMaxChannels];
};

// The default for output i is input i, so a map built from defaults changes nothing.
constexpr std::array<ValueDef, 64> MakeMapDefs()
{
    std::array<ValueDef, 64> defs{};
    for (int i = 0; i < 64; ++i)
        defs[i] = MakeDef(kValueInput, kValueFloat, double(i), -1.0, 63.0);
    return defs;
}
std::array<ValueDef, 64> gMapDefs = MakeMapDefs();

uint32_t MapSize(const PlugInSpec* spec)
{
    // Rounds the map up to a multiple of 8 bytes: 6 outputs take 8 bytes, 9 take 16.
    return uint32_t(sizeof(PlugIn) + ((spec->outputChannels + 7u) & ~7u));
}

bool MapConstruct(PlugIn* p, const Value* values)
{
    auto* self = reinterpret_cast<MapInstance*>(p);
    for (int i = 0; i < p->outputChannels && i < kMaxChannels; ++i) {
        // Without values the map is the identity. The clamp to -1..63 keeps the index within
        // int8_t.
        int32_t s = values ? RoundToInt(values[i].Number()) : i;
        self->map[i] = int8_t(s < -1 ? -1 : (s > 63 ? 63 : s));
    }
    return true;
}

int MapProcess(PlugIn* p, MixContext* c, bool)
{
    auto* self = reinterpret_cast<MapInstance*>(p);
    const int n = PassSamples(c);
    const int b = InputChannels(p, c);
    const int o = p->outputChannels;
    int common = b < o ? b : o;
    // When the map leaves the shared channels in place, the samples stay in `current` and no swap
    // takes place.
    bool identity = true;
    for (int i = 0; i < common; ++i)
        identity &= self->map[i] == i;
    if (identity) {
        for (int k = b; k < o; ++k)
            ClearSamples(c->current->Channel(k), n);
        c->channelCount = uint8_t(o);
        return 1;
    }
    // A pass of 0 samples has nothing to move, so it only announces the new channel count.
    if (n > 0) {
        for (int j = 0; j < o; ++j) {
            // As an unsigned byte, -1 becomes 255, so one comparison catches both the silence
            // marker and an index past the input: with 2 inputs, entries -1 and 5 both give
            // silence.
            unsigned s = uint8_t(self->map[j]);
            if (s < unsigned(b))
                ScaledCopy(c->other->Channel(j), c->current->Channel(int(s)), 1.0f, n);
            else
                ClearSamples(c->other->Channel(j), n);
        }
        c->SwapBuffers();
    }
    c->channelCount = uint8_t(o);
    return 1;
}

const int8_t kMapConfigs[] = {kChannelsAny, kChannelsAny, kChannelsEnd};

// ---------------- MatrixPanner ----------------

struct MatrixInstance {
    PlugIn header;
    Value attributes[6];
    // Row in kMatrixLayouts and kMatrixOutputs.
    int layout;
    // Gain per attribute reached at the end of the previous frame, where the next ramp begins.
    float applied[6];
};

ValueDef gMatrixDefs[6] = {
    MakeDef(kValueInput, kValueFloat, 1.0, -2.0, 2.0), MakeDef(kValueInput, kValueFloat, 1.0, -2.0, 2.0),
    MakeDef(kValueInput, kValueFloat, 1.0, -2.0, 2.0), MakeDef(kValueInput, kValueFloat, 1.0, -2.0, 2.0),
    MakeDef(kValueInput, kValueFloat, 1.0, -2.0, 2.0), MakeDef(kValueInput, kValueFloat, 1.0, -2.0, 2.0),
};

// Each row gives the gain attribute for every output. The 4-channel row skips centre and low
// frequency. Unused places are 0 but are not read, because the loop stops at kMatrixOutputs.
const int kMatrixLayouts[3][6] = {{0, 2}, {0, 2, 3, 4}, {0, 1, 2, 3, 4, 5}};
const int kMatrixOutputs[3] = {2, 4, 6};

uint32_t MatrixSize(const PlugInSpec*)
{
    return sizeof(MatrixInstance);
}

bool MatrixConstruct(PlugIn* p, const Value*)
{
    auto* self = reinterpret_cast<MatrixInstance*>(p);
    p->attributes = self->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, self->attributes);
    // Relies on kMatrixConfigs listing only 2, 4 and 6 outputs; whatever is not 2 or 4 is taken as
    // 6.
    self->layout = p->outputChannels == 2 ? 0 : (p->outputChannels == 4 ? 1 : 2);
    for (float& g : self->applied)
        g = 1.0f;
    return true;
}

int MatrixProcess(PlugIn* p, MixContext* c, bool restart)
{
    auto* self = reinterpret_cast<MatrixInstance*>(p);
    const int outputs = kMatrixOutputs[self->layout];
    const float* in = c->current->Channel(0);
    for (int i = 0; i < outputs; ++i) {
        int a = kMatrixLayouts[self->layout][i];
        float target = self->attributes[a].LowFloat();
        // On a restart the gain jumps to its target, so a new start does not glide from a gain
        // left over from earlier.
        if (restart)
            self->applied[a] = target;
        float from = self->applied[a];
        // The gain moves by the difference divided by kRampSamples per sample, so a change from
        // 1.0 to 0.5 is spread out instead of causing a step in the signal.
        RampedScaledCopy(c->other->Channel(i), in, from, (target - from) * (1.0f / kRampSamples), kFrameSamples);
        self->applied[a] = target;
    }
    c->SwapBuffers();
    c->channelCount = uint8_t(outputs);
    c->passSamples = kFrameSamples;
    return 1;
}

const int8_t kMatrixConfigs[] = {1, 2, 1, 4, 1, 6, kChannelsEnd};

// ---------------- HwPan2D ----------------

struct HwPanInstance {
    PlugIn header;
    Value attributes[6];
    float frontAngle, rearAngle;
    float twoCosFront;
    float speakers[5][2];
    // One 2x2 matrix per speaker pair, stored row by row.
    float inverse[4][4];
    float angle, distance, size, twist;
    int normalisation;
};

// The first three entries are constructor parameters and the next six the attributes, so attribute
// 0 is entry 3. The counts in gHwPan2DDescriptor must match this split.
ValueDef gHwPanDefs[9] = {
    MakeDef(kValueInput, kValueFloat, 45.0, 1.0, 89.0),   // CONSTRUCTORPARAM_FRONTANGLE
    MakeDef(kValueInput, kValueFloat, 135.0, 91.0, 179.0), // CONSTRUCTORPARAM_REARANGLE
    MakeDef(kValueInput, kValueEnum, 2.0, 0.0, 2.0),      // CONSTRUCTORPARAM_NORMALIZATIONMODE
    MakeDef(kValueInput, kValueFloat, 0.0, -360.0, 360.0), // ATTRIBUTE_SETPANANGLE
    MakeDef(kValueInput, kValueFloat, 1.0, 0.0, 1000.0),  // ATTRIBUTE_SETPANDISTANCE
    MakeDef(kValueInput, kValueFloat, 1.0, 0.0, 1.0),     // ATTRIBUTE_SETPANSIZE
    MakeDef(kValueInput, kValueFloat, 0.0, -360.0, 360.0), // ATTRIBUTE_SETPANTWIST
    MakeDef(kValueInput, kValueFloat, 45.0, 1.0, 89.0),   // ATTRIBUTE_SETSOURCEFRONTANGLE
    MakeDef(kValueInput, kValueFloat, 135.0, 91.0, 179.0), // ATTRIBUTE_SETSOURCEREARANGLE
};

uint32_t HwPanSize(const PlugInSpec*)
{
    return sizeof(HwPanInstance);
}

// Speaker unit vectors (front left, centre, front right, rear left, rear right) and the inverses
// of the four neighbouring pairs (front, left side, rear, right side).
void SetUpSpeakers(HwPanInstance* self)
{
    // Degrees to radians. Positive angles lie to the left, and each vector is (cos, sin): straight
    // ahead is (1, 0).
    const float f = self->frontAngle * 0.017453292f;
    const float r = self->rearAngle * 0.017453292f;
    const float angles[5] = {f, 0.0f, -f, r, -r};
    for (int s = 0; s < 5; ++s) {
        self->speakers[s][0] = std::cos(angles[s]);
        self->speakers[s][1] = std::sin(angles[s]);
    }
    self->twoCosFront = 2.0f * std::cos(f);
    const int pairs[4][2] = {{2, 0}, {0, 3}, {3, 4}, {4, 2}};
    for (int k = 0; k < 4; ++k) {
        const float* P = self->speakers[pairs[k][0]];
        const float* Q = self->speakers[pairs[k][1]];
        // Inverts the matrix with columns P and Q and the sine row on top, so a direction is
        // multiplied as (sin, cos). With the front pair at 45 degrees, det is -1 and straight
        // ahead, (0, 1), gives 0.707 for each speaker.
        float det = P[1] * Q[0] - P[0] * Q[1];
        // Two vectors on one line have no inverse; the matrix then becomes all zeros instead of
        // dividing by zero.
        float inv = det != 0.0f ? 1.0f / det : 0.0f;
        self->inverse[k][0] = Q[0] * inv;
        self->inverse[k][1] = -Q[1] * inv;
        self->inverse[k][2] = -P[0] * inv;
        self->inverse[k][3] = P[1] * inv;
    }
}

bool HwPanConstruct(PlugIn* p, const Value* values)
{
    auto* self = reinterpret_cast<HwPanInstance*>(p);
    p->attributes = self->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, self->attributes);
    self->frontAngle = values ? float(values[0].Number()) : 45.0f;
    self->rearAngle = values ? float(values[1].Number()) : 135.0f;
    self->normalisation = values ? RoundToInt(values[2].Number()) : 2;
    // Must follow GetAttributeDefaults, which would otherwise overwrite the angles given to the
    // constructor.
    self->attributes[4] = Value::Float(self->frontAngle);
    self->attributes[5] = Value::Float(self->rearAngle);
    self->angle = self->attributes[0].LowFloat();
    self->distance = self->attributes[1].LowFloat();
    self->size = self->attributes[2].LowFloat();
    self->twist = self->attributes[3].LowFloat();
    SetUpSpeakers(self);
    return true;
}

int HwPanGetInput(PlugIn*, MixContext*, bool, int)
{
    return 0;
}

int HwPanProcess(PlugIn*, MixContext*, bool)
{
    return 1;
}

const int8_t kHwPanConfigs[] = {kChannelsStandard, 4, kChannelsEnd};

// ---------------- HwFxReturn ----------------

struct FxReturnInstance {
    PlugIn header;
    int bus;
    // Sample count of the latest request; recorded, while the request itself is answered with 0.
    int wanted;
};

ValueDef gFxReturnDefs[1] = {MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 7.0)};

uint32_t FxReturnSize(const PlugInSpec*)
{
    return sizeof(FxReturnInstance);
}

bool FxReturnConstruct(PlugIn* p, const Value* values)
{
    auto* self = reinterpret_cast<FxReturnInstance*>(p);
    self->bus = values ? RoundToInt(values[0].Number()) : 0;
    self->wanted = 0;
    return true;
}

int FxReturnGetInput(PlugIn* p, MixContext*, bool, int wanted)
{
    reinterpret_cast<FxReturnInstance*>(p)->wanted = wanted;
    return 0;
}

// Returns 0, unlike the other process functions here, which return 1.
int FxReturnProcess(PlugIn*, MixContext*, bool)
{
    return 0;
}

const int8_t kFxReturnConfigs[] = {0, 1, kChannelsEnd};

} // namespace

// The list points into static tables, so the caller must not free it. A count of 0 makes
// RechannelProcess fall back to copying channels by index.
int RechannelRoutes(int inputs, int outputs, const ChannelRoute** routes)
{
    int a = LayoutIndex(inputs), b = LayoutIndex(outputs);
    if (a < 0 || b < 0) {
        *routes = nullptr;
        return 0;
    }
    *routes = kRoutes[a][b].routes;
    return kRoutes[a][b].count;
}

PlugInDescriptor gRechannelDescriptor = {
    "Rechannel", &RechannelSize, &RechannelConstruct, &Passthrough, &RechannelProcess, kRechannelConfigs, nullptr,
    nullptr, FourCc("Rch0"), PLUGINTYPE_INPUT_CHANNELS, 0, 0, 0, {1, 0}, 0,
};

PlugInDescriptor gMapChannelsDescriptor = {
    "MapChannels", &MapSize, &MapConstruct, &Passthrough, &MapProcess, kMapConfigs, gMapDefs.data(), nullptr,
    FourCc("MCh0"), PLUGINTYPE_INPUT_CHANNELS, 64, 0, 0, {1, 0}, 0,
};

PlugInDescriptor gMatrixPannerDescriptor = {
    "MatrixPanner", &MatrixSize, &MatrixConstruct, nullptr, &MatrixProcess, kMatrixConfigs, gMatrixDefs, nullptr,
    FourCc("MtP0"), PLUGINTYPE_STANDARD, 0, 6, 0, {0, 0}, 0,
};

PlugInDescriptor gHwPan2DDescriptor = {
    "HwPan2D", &HwPanSize, &HwPanConstruct, &HwPanGetInput, &HwPanProcess, kHwPanConfigs, gHwPanDefs, nullptr,
    FourCc("HP20"), PLUGINTYPE_INPUT_CHANNELS, 3, 6, 0, {0, 0}, 0,
};

PlugInDescriptor gHwFxReturnDescriptor = {
    "HwFxReturn", &FxReturnSize, &FxReturnConstruct, &FxReturnGetInput, &FxReturnProcess, kFxReturnConfigs,
    gFxReturnDefs, nullptr, FourCc("HFx0"), PLUGINTYPE_INPUT_SOURCE, 1, 0, 0, {0, 0}, 0,
};

} // namespace zt::audio::core
