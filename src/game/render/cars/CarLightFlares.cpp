/*
 * Turns light markers on a car's models into a list of flares and works out how bright each one is
 * drawn. ClassifyLightMarkers looks every marker key up in one static row table, and DrawEntries
 * goes back to that table by key to find the light's index and the rule that shapes its level. The
 * entries hold no level: it comes from the caller's array, which the storing strobe rows also
 * write, so the order of entries matters. The scene lights and the headlight beam are built apart
 * from this, from the car's world matrix.
 */
#include "game/render/cars/CarLightFlares.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eMarker.h"
#include "game/render/device/assets/eModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Added inside the sines below it turns them into cosines, so each flash function is at its peak
// of 1 at t = 0 with index and phase 0.
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;

// How an entry's level follows from the light levels.
enum Rule : uint8_t {
    kRuleZero,        // never lit
    kRulePlain,       // the light's level
    kRuleHeadLeft,    // x flicker while the white police light is on
    kRuleHeadRight,   // x (1 - flicker) while the white police light is on
    kRulePulse,       // x the signal pulse
    kRuleStrobeStore, // the level := strobe x level, then drawn
    kRuleStrobe,      // strobe x level
    kRuleRotor,       // rotor x level
};

// One marker key's meaning. The light is an index into the sixteen levels handed to DrawEntries,
// and the phase is read by the two strobe rules only.
struct MarkerRow {
    uint32_t key;
    uint8_t kind;
    uint8_t light; // the light's bit in the light table
    Rule rule;
    float phase;
};

// Light indices by bit of the light table.
enum : uint8_t { HL, HR, CH, BL, BR, CB, LRV, RRV, LRS, RRS, LFS, RFS, RED, BLUE, WHITE, ORANGE };

const std::vector<MarkerRow>& Rows()
{
    // Built on the first call, since some keys are hashed from names at run time. The blue rows
    // carry a phase of pi: red passes the strobe's gate while cos(8t) > 0.2 and blue while cos(8t)
    // < -0.2, so the two are not lit together.
    static const std::vector<MarkerRow> rows = {
        {bStringHash("HEADLIGHT_LEFT"), 0, HL, kRuleHeadLeft, 0.0f},
        {0x3ACC20BEu, 34, HL, kRuleHeadLeft, 0.0f},
        {0x700EBDC8u, 33, HL, kRuleHeadLeft, 0.0f},
        {bStringHash("HEADLIGHT_RIGHT"), 0, HR, kRuleHeadRight, 0.0f},
        {0x94BF0011u, 34, HR, kRuleHeadRight, 0.0f},
        {0x72553E5Bu, 33, HR, kRuleHeadRight, 0.0f},
        {0x2850CB49u, 0, CH, kRuleZero, 0.0f},
        {bStringHash("BRAKELIGHT_LEFT"), 1, BL, kRulePlain, 0.0f},
        {0x12B1291Bu, 1, BL, kRulePlain, 0.0f},
        {0xE94B2FC9u, 1, BL, kRulePlain, 0.0f},
        {bStringHash("BRAKELIGHT_RIGHT"), 1, BR, kRulePlain, 0.0f},
        {0x90FE125Cu, 1, BR, kRulePlain, 0.0f},
        {0xB0C05E0Eu, 1, BR, kRulePlain, 0.0f},
        {0x3617DCFCu, 1, CB, kRulePlain, 0.0f},
        {0x5BB6BA05u, 3, LRV, kRulePlain, 0.0f},
        {0xD2FCC238u, 3, RRV, kRulePlain, 0.0f},
        {0x640DEA30u, 32, LRS, kRulePulse, 0.0f},
        {0xE639F7C3u, 32, RRS, kRulePulse, 0.0f},
        {0x3F01B48Fu, 32, LFS, kRulePulse, 0.0f},
        {0x1FA70E02u, 32, RFS, kRulePulse, 0.0f},
        {0x1E4150B4u, 5, RED, kRuleStrobeStore, 0.0f},
        {0x40AB203Cu, 5, RED, kRuleStrobeStore, 0.0f},
        {0x76591E5Du, 5, RED, kRuleStrobeStore, 0.0f},
        {0x41489594u, 10, RED, kRuleStrobe, 0.0f},
        {0xE662C161u, 6, BLUE, kRuleStrobeStore, kPi},
        {0x506D032Au, 6, BLUE, kRuleStrobeStore, kPi},
        {0x5D3B9EA9u, 6, BLUE, kRuleStrobeStore, kPi},
        {0x6A52A241u, 11, BLUE, kRuleStrobe, kPi},
        {0xB4348DBAu, 7, WHITE, kRuleRotor, 0.0f},
        {0x28CD78F5u, 12, ORANGE, kRuleRotor, 0.0f},
    };
    return rows;
}

const MarkerRow* RowOf(uint32_t key)
{
    for (const MarkerRow& row : Rows())
        if (row.key == key)
            return &row;
    return nullptr;
}

// The clamp comes before the conversion because a float outside the byte's range has no defined
// result; the fraction is cut off, so 127.5 gives 127.
uint8_t ClampByte(float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); }

} // namespace

int CarLightFlares::KindOfMarker(uint32_t key)
{
    const MarkerRow* row = RowOf(key);
    return row != nullptr ? row->kind : -1;
}

// Runs from 1 to -1 with a period of about 0.785 in t. DrawEntries drops levels that are not
// positive, so a signal is dark for half of each period.
float CarLightFlares::LightPulse(float t) { return std::sin(8.0f * t + kHalfPi); }

float CarLightFlares::LightFlicker(float t, int i) { return std::sin(12.0f * (1.5f * float(i) + t) + kHalfPi); }

// A slow wave opens a gate and a wave three times as fast, squared, flashes inside it. At t = 0
// phase 0 gives 1, while phase pi puts the gate at -1 and gives 0.
float CarLightFlares::Strobe(float t, float phase)
{
    if (std::sin(8.0f * t + phase + kHalfPi) <= 0.2f)
        return 0.0f;
    const float s = std::sin(24.0f * t + kHalfPi);
    return s * s;
}

// The squared factor cannot be negative, so the sign comes from the slower wave alone; while that
// is negative the entry is not drawn.
float CarLightFlares::Rotor(float t, int i)
{
    const float s = std::sin(24.0f * t + kHalfPi);
    return std::sin(12.0f * (1.5f * float(i) + t) + kHalfPi) * s * s;
}

// Inserting at the head reverses the order of discovery: with markers A, B in slot 0 and C in slot
// 1, C is found first and the list ends as B, A, C. Entries already in the list stay behind the
// new ones.
void CarLightFlares::ClassifyLightMarkers(const eModel* const* models, int count, std::vector<CarLightFlare>* out)
{
    const uint32_t leftReverse = 0x5BB6BA05u, rightReverse = 0xD2FCC238u;
    int leftReverseSlot = -1, rightReverseSlot = -1;
    for (int slot = count - 1; slot >= 0; --slot) {
        const eModel* model = models[slot];
        if (model == nullptr)
            continue;
        // Every walk over a model's markers is bounded by the marker count a solid can hold.
        eMarker* marker = model->NextMarker(nullptr);
        for (int guard = 0; marker != nullptr && guard < 4096; ++guard, marker = model->NextMarker(marker)) {
            const MarkerRow* row = RowOf(marker->key);
            if (row == nullptr)
                continue;
            // For a key that is no reverse light this refers to the right slot by default, but it
            // is read and written only inside the test below.
            int& reverseSlot = marker->key == leftReverse ? leftReverseSlot : rightReverseSlot;
            if (marker->key == leftReverse || marker->key == rightReverse) {
                // The first slot that has this reverse light claims it. More markers of the same
                // key in that slot are still added; those in later slots are skipped.
                if (reverseSlot >= 0 && reverseSlot != slot)
                    continue;
                reverseSlot = slot;
            }
            CarLightFlare entry;
            entry.key = marker->key;
            // The marker's frame is a 4 x 4 matrix in row order, with its translation in elements
            // 12 to 14.
            entry.position = bVector3{marker->frame[12], marker->frame[13], marker->frame[14]};
            entry.second = bVector3{marker->frame[0], marker->frame[1], marker->frame[2]};
            entry.kind = row->kind;
            entry.shape = (row->kind >= 5 && row->kind <= 7) || (row->kind >= 10 && row->kind <= 12) ? 2 : 4;
            // Entries join the head of the list.
            out->insert(out->begin(), entry);
        }
    }
}

int CarLightFlares::DrawEntries(std::vector<CarLightFlare>* entries, float levels[16], int renderClass, float fade,
                                float t, int kindFilter, bool nearTest, FlareDrawFn draw, void* context)
{
    // Taken once before the loop; the storing rule changes only the red and blue levels, so the
    // white one holds for the whole pass.
    const bool whiteOn = levels[WHITE] > 0.0f;
    const float flicker = LightFlicker(t, 0);
    // The near test decides the mode ahead of the filter: 2 with it, otherwise 1 when filter bit 1
    // is set, otherwise 0.
    const int mode = nearTest ? 2 : (kindFilter & 1) != 0 ? 1 : 0;
    int passed = 0, drawn = 0;
    for (CarLightFlare& entry : *entries) {
        // The change is written into the caller's list and lasts beyond this draw. The kind 1
        // filter below then no longer passes the entry.
        if (renderClass == 2 && entry.kind == 1)
            entry.kind = 2;
        if ((kindFilter & 2) != 0 && entry.kind != 1)
            continue;
        if ((kindFilter & 1) != 0 && !(entry.kind >= 5 && entry.kind <= 12))
            continue;
        // Counts each entry that gets past the filters, lit or not, so an entry's rotor phase does
        // not jump when another one goes dark.
        const int index = passed++;
        const MarkerRow* row = RowOf(entry.key);
        if (row == nullptr)
            continue;
        float& light = levels[row->light];
        float level = 0.0f;
        switch (row->rule) {
        case kRuleZero: level = 0.0f; break;
        case kRulePlain: level = light; break;
        // Both headlights use the same flicker value. At 1 the left is full and the right 0; at -1
        // the left is dropped and the right reaches 2, clamped to 1 when drawn.
        case kRuleHeadLeft: level = whiteOn ? light * flicker : light; break;
        case kRuleHeadRight: level = whiteOn ? light * (1.0f - flicker) : light; break;
        case kRulePulse: level = LightPulse(t) * light; break;
        // With a strobe of 0.5 and a level of 1, the first entry draws at 0.5 and the next of that
        // light at 0.25. The caller's array stays changed, so it has to be refilled before another
        // draw that wants the full levels.
        case kRuleStrobeStore: light = Strobe(t, row->phase) * light, level = light; break;
        case kRuleStrobe: level = Strobe(t, row->phase) * light; break;
        case kRuleRotor: level = Rotor(t, index) * light; break;
        }
        level *= fade;
        // Written as a negation so that a level that is not a number is dropped as well.
        if (!(level > 0.0f))
            continue;
        ++drawn;
        if (draw != nullptr)
            draw(context, entry, std::min(level, 1.0f), mode);
    }
    return drawn;
}

void CarLightFlares::InitSceneLights(CarSceneLight lights[2], const char* carName, uint32_t headlightColour)
{
    const char* names[2] = {"HEADLIGHT", "TAILLIGHT"};
    for (int i = 0; i < 2; ++i) {
        CarSceneLight& l = lights[i];
        // Reset first, so a light used again keeps nothing from its former car. Position and
        // direction stay zero until UpdateSceneLights fills them.
        l = CarSceneLight{};
        l.type = i == 0 ? 5 : 3;
        std::snprintf(l.name, sizeof l.name, "%s:%s", carName != nullptr ? carName : "", names[i]);
        l.colour = i == 0 ? headlightColour : 0x90u;
        l.cone = i == 0 ? 90.0f : 10.0f;
        l.angle = i == 0 ? 0x3000 : 0x4000;
    }
}

void CarLightFlares::UpdateSceneLights(CarSceneLight lights[2], const bMatrix4& world)
{
    const bVector3 forward{world.v0.x, world.v0.y, world.v0.z};
    const bVector3 at{world.v3.x, world.v3.y, world.v3.z};
    for (int i = 0; i < 2; ++i) {
        // The axis is used at its own length, so the 2.2 m offset holds only for a matrix with
        // unit axes.
        const bVector3 d = i == 0 ? forward : forward * -1.0f;
        lights[i].direction = d;
        lights[i].position = bVector3{at.x + d.x * 2.2f, at.y + d.y * 2.2f, at.z + d.z * 2.2f};
    }
}

bool CarLightFlares::BuildHeadlightBeam(const bMatrix4& world, const bVector3& camera, uint32_t colour,
                                        CarBeamQuad* out)
{
    const bVector3 v{camera.x - world.v3.x, camera.y - world.v3.y, camera.z - world.v3.z};
    const float d = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (d >= 110.0f)
        return false;
    const float facing = d > 0.0f ? (v.x * world.v0.z + v.y * world.v1.z + v.z * world.v2.z) / d : 0.0f;
    if (d > 50.0f && facing < -0.01f)
        return false;
    float alpha = 255.0f;
    // 12.75 per metre is 255 over the 20 m from 90 to 110: at 100 m the alpha is 127.5, stored as
    // 127.
    if (d > 90.0f)
        alpha = 255.0f - (d - 90.0f) * 12.75f;
    if (!(alpha > 0.0f))
        return false;
    const float n = CarBeamQuad::kNear, f = CarBeamQuad::kFar, w = CarBeamQuad::kHalfWidth;
    // The corners are left in car space, so whoever draws the quad has to apply the world matrix.
    // When the function returns false the quad is not touched.
    out->corner[0] = bVector3{n, -w, 0.0f};
    out->corner[1] = bVector3{f, -w, 0.0f};
    out->corner[2] = bVector3{f, w, 0.0f};
    out->corner[3] = bVector3{n, w, 0.0f};
    // A channel of 0x20 becomes 96, while 0x60 would be 288 and stops at 255.
    const uint8_t r = ClampByte(3.0f * float((colour >> 16) & 0xFF));
    const uint8_t g = ClampByte(3.0f * float((colour >> 8) & 0xFF));
    const uint8_t b = ClampByte(3.0f * float(colour & 0xFF));
    out->colour = uint32_t(ClampByte(alpha)) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    out->textureKey = bStringHash("2PLAYERHEADLIGHT1");
    return true;
}
