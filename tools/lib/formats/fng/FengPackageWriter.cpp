/*
 * Turns a package description into one little-endian byte stream, and builds the descriptions of
 * the demo's packages and of a nested sample. WriteFengPackage emits a six-word header, the object
 * records, the script records, the keys of all scripts as one flat list, and last the pool of text
 * characters. Keys and parents name objects by their position in the list, so the order of objects
 * is part of a description's meaning. The HUD and overlay builders start from small helpers that
 * tie an object to a HUD element through a single visibility bit.
 */
#include "formats/fng/FengPackageWriter.h"

#include <cstring>

namespace nrtools {
namespace {

// FEngHashUpper: h = h * 33 + upper-case byte, from 0xFFFFFFFF.
uint32_t HashUpper(const std::string& s)
{
    uint32_t h = 0xFFFFFFFFu;
    // The byte must be unsigned, or characters above 127 would be sign-extended into the sum. Only
    // a-z are folded, so "Fade" and "FADE" hash alike. The arithmetic wraps at 32 bits: for "a" it
    // is 0xFFFFFFFF * 33 + 65 = 32.
    for (unsigned char c : s)
        h = h * 33u + uint32_t(c >= 'a' && c <= 'z' ? c - 32 : c);
    return h;
}

void U32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void F32(std::vector<uint8_t>& out, float f)
{
    uint32_t u;
    // Copies the bit pattern instead of converting the number: 1.0f is written as 0x3F800000.
    std::memcpy(&u, &f, 4);
    U32(out, u);
}
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

std::vector<uint8_t> WriteFengPackage(const FengPackageSpec& spec)
{
    std::vector<uint8_t> out;
    std::string pool;
    // The totals are gathered first because the header, which stands before the records, holds
    // them.
    uint32_t keyCount = 0;
    for (const FengScriptSpec& s : spec.scripts)
        keyCount += uint32_t(s.keys.size());
    // The texts are joined without terminators, so a record needs both offset and length to find
    // its own: "0" followed by "MPH" gives offsets 0 and 1 with lengths 1 and 3.
    for (const FengObjectSpec& o : spec.objects)
        pool += o.text;
    U32(out, 0x4746524Eu); // "NRFG"
    const bool v2 = spec.version >= 2, v3 = spec.version >= 3;
    // Versions above 3 are written as 3 and version 0 as 1, so the number in the header matches
    // the record layout that follows.
    U32(out, v3 ? 3u : v2 ? 2u : 1u);
    U32(out, uint32_t(spec.objects.size()));
    U32(out, uint32_t(spec.scripts.size()));
    U32(out, keyCount);
    U32(out, uint32_t(pool.size()));
    // Runs over the objects in the order that filled the pool; the two loops must stay in step or
    // the texts shift between objects.
    uint32_t textAt = 0;
    for (const FengObjectSpec& o : spec.objects) {
        U32(out, o.name.empty() ? o.nameHash : HashUpper(o.name));
        U32(out, o.kind);
        F32(out, o.x);
        F32(out, o.y);
        F32(out, o.width);
        F32(out, o.height);
        U32(out, o.colour);
        U32(out, o.visibility);
        U32(out, o.fontId);
        U32(out, textAt);
        U32(out, uint32_t(o.text.size()));
        textAt += uint32_t(o.text.size());
        // A version 1 record ends here after 11 words (44 bytes). The next 27 words bring version
        // 2 to 152 bytes, and the texture makes it 156.
        if (!v2)
            continue;
        U32(out, o.parent);
        F32(out, o.z);
        for (float f : o.pivot)
            F32(out, f);
        for (float f : o.rotation)
            F32(out, f);
        for (const auto& layer : o.uv)
            for (float f : layer)
                F32(out, f);
        U32(out, o.justification);
        U32(out, o.stringFlags);
        U32(out, o.textKey);
        F32(out, o.wrapWidth);
        F32(out, o.leading);
        U32(out, o.capacity);
        if (v3)
            U32(out, o.texture.empty() ? 0u : HashUpper(o.texture));
    }
    // Index of a script's first key in the flat list below. Scripts with 2, 2, 1 and 1 keys start
    // at 0, 2, 4 and 5, which holds only while the keys are written in the same script order.
    uint32_t first = 0;
    for (const FengScriptSpec& s : spec.scripts) {
        U32(out, HashUpper(s.name));
        F32(out, s.duration);
        U32(out, first);
        U32(out, uint32_t(s.keys.size()));
        first += uint32_t(s.keys.size());
    }
    for (const FengScriptSpec& s : spec.scripts) {
        for (const FengKeySpec& k : s.keys) {
            F32(out, k.time);
            U32(out, k.object);
            U32(out, k.channel);
            // Every key takes five words whatever its channel: a position key fills the last two
            // with the bits of x and y, the others with their value and 0.
            U32(out, k.channel == 0 ? Bits(k.x) : k.value);
            U32(out, k.channel == 0 ? Bits(k.y) : 0u);
        }
    }
    out.insert(out.end(), pool.begin(), pool.end());
    return out;
}

namespace {

// The element must be 0 to 31, as it is the shift of a 32-bit mask. The width stays 0.
FengObjectSpec Text(const char* name, int element, float x, float y, const char* text = "")
{
    FengObjectSpec o;
    o.name = name;
    o.kind = 2;
    o.x = x;
    o.y = y;
    o.height = 24;
    o.colour = kDemoHudTextColour;
    o.visibility = 1u << unsigned(element);
    o.text = text;
    return o;
}

FengObjectSpec Image(const char* name, int element, float x, float y, float w, float h, uint32_t colour)
{
    FengObjectSpec o;
    o.name = name;
    o.kind = 1;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
    o.colour = colour;
    o.visibility = 1u << unsigned(element);
    return o;
}

// A HUD package: the element objects (their visibility bit is their element id) and the fade and
// speed-breaker scripts; the single-race HUD has the rear-view mirror.
FengPackageSpec HudPackage(bool mirror, float top)
{
    FengPackageSpec p;
    p.version = 3;
    // The panels first: the place, lap and time texts stand over them.
    FengObjectSpec placePanel = Image("PLACE_PANEL", 1, 12, top + 14, 72, 66, 0xFFFFFFFFu);
    placePanel.texture = kDemoHudPanelTexture;
    FengObjectSpec timePanel = Image("TIME_PANEL", 1, 492, top + 14, 108, 32, 0xFFFFFFFFu);
    timePanel.texture = kDemoHudPanelTexture;
    // The speed and its unit stand on a panel of their own; the countdown's count stands large in
    // the middle of the screen on a panel that shows only while it counts.
    FengObjectSpec speedPanel = Image("SPEED_PANEL", 0, 488, top + 392, 112, 40, 0xFFFFFFFFu);
    speedPanel.texture = kDemoHudPanelTexture;
    // Sharing element 2 with the count lets one visibility bit show and hide both. The panel spans
    // x 280 to 360, the middle of the 640-unit width, and leaves 10 units above and below the
    // count.
    FengObjectSpec countPanel = Image("COUNTDOWN_PANEL", 2, kDemoHudCountdownX - 14, top + kDemoHudCountdownY - 10, 80,
                                      kDemoHudCountdownHeight + 20, 0xFFFFFFFFu);
    countPanel.texture = kDemoHudPanelTexture;
    FengObjectSpec count = Text("COUNTDOWN", 2, kDemoHudCountdownX, top + kDemoHudCountdownY);
    count.height = kDemoHudCountdownHeight;
    FengObjectSpec unit = Text("SPEED_UNIT", 0, 548, top + 400, "MPH");
    // The minimap's panel and, after it, the car's arrow in its middle.
    FengObjectSpec minimap = Image("MINIMAP", 3, kDemoHudMinimapX, top + kDemoHudMinimapY, kDemoHudMinimapSize,
                                   kDemoHudMinimapSize, 0xFFFFFFFFu);
    minimap.texture = kDemoHudMinimapTexture;
    // Half of what the arrow leaves free: (132 - 14) * 0.5 = 59. The arrow starts at x = 71 and
    // its centre falls on 78, the same as the panel's 12 + 66.
    constexpr float arrowAt = (kDemoHudMinimapSize - kDemoHudMinimapArrowSize) * 0.5f;
    FengObjectSpec arrow = Image("MINIMAP_ARROW", 3, kDemoHudMinimapX + arrowAt, top + kDemoHudMinimapY + arrowAt,
                                 kDemoHudMinimapArrowSize, kDemoHudMinimapArrowSize, 0xFFFFFFFFu);
    arrow.texture = kDemoHudMinimapArrowTexture;
    p.objects = {
        placePanel,
        timePanel,
        speedPanel,
        countPanel,
        minimap,
        arrow,
        Text("SPEED", 0, 500, top + 400, "0"),
        unit,
        Text("POSITION", 1, 20, top + 20),
        Text("LAP", 1, 20, top + 50),
        Text("RACE_TIME", 1, 500, top + 20),
        count,
        Image("PURSUIT_BAR", 6, 200, top + 440, 240, 8, 0xFF2060FFu),
        Text("INFRACTIONS", 7, 20, top + 100),
        Text("RACE_OVER", 4, 260, top + 160),
        Text("FLASHER", 9, kDemoHudFlasherX, top + kDemoHudFlasherY),
        Text("SCENE_OVERLAY", 10, 160, top + 300),
        Image("FADE", 11, 0, top, 640, 480, 0x00000000u),
        Text("MENU_ZONE", 12, 160, top + 360),
        Image("SPEED_BREAKER", 13, 0, top, 640, 4, 0x00FFFFFFu),
        Text("NOTICE", 15, 160, top + 80),
    };
    // Added at the end, so the objects before them keep the same indices with and without a
    // mirror.
    if (mirror) {
        // The mirror's place, where the renderer shows the mirror view on a 4:3 screen (clip
        // space x 0.276 to -0.274, y 0.570 to 0.826). Both elements are clear: they tell the
        // renderer the HUD has a mirror, and the mirror draws itself over them; while it has no
        // camera (the start's pictures) nothing stands in its place.
        p.objects.push_back(Image("RVM_FRAME", 29, 228, top + 38, 184, 70, 0x00202020u));
        p.objects.push_back(Image("RVM", 28, 232, top + 42, 176, 61, 0x00808080u));
    }
    // The keys need indices, and looking them up by name keeps the scripts right when objects are
    // added or moved in the list above. With the present list the fade is 17 and the speed breaker
    // 19.
    uint32_t fade = 0, breaker = 0;
    for (uint32_t i = 0; i < p.objects.size(); ++i) {
        if (p.objects[i].name == "FADE")
            fade = i;
        if (p.objects[i].name == "SPEED_BREAKER")
            breaker = i;
    }
    FengScriptSpec toBlack{"FadeToBlack", 0.5f, {}};
    // The fields are time, object, channel, x, y and value; channel 1 makes the value an ARGB
    // colour. The black goes from about half opaque (0x80) at the start to fully opaque (0xFF) at
    // 0.5.
    toBlack.keys.push_back({0.0f, fade, 1, 0, 0, 0x80000000u});
    toBlack.keys.push_back({0.5f, fade, 1, 0, 0, 0xFF000000u});
    FengScriptSpec back{"FadeBack", 0.5f, {}};
    back.keys.push_back({0.0f, fade, 1, 0, 0, 0x80000000u});
    back.keys.push_back({0.5f, fade, 1, 0, 0, 0x00000000u});
    FengScriptSpec breakerOn{"SpeedBreakerOn", 0.25f, {}};
    // This colour and the one that switches the bar off differ in alpha alone; the white stays.
    breakerOn.keys.push_back({0.0f, breaker, 1, 0, 0, 0x80FFFFFFu});
    FengScriptSpec breakerOff{"SpeedBreakerOff", 0.25f, {}};
    breakerOff.keys.push_back({0.0f, breaker, 1, 0, 0, 0x00FFFFFFu});
    p.scripts = {toBlack, back, breakerOn, breakerOff};
    return p;
}

// Keeps the default version 1. Its one object has index 0, which the key names; the script sets
// the black from clear to about a quarter opaque (0x40 of 0xFF).
FengPackageSpec OverlayPackage(const char* name)
{
    FengPackageSpec p;
    FengObjectSpec o = Image(name, 0, 0, 0, 640, 480, 0x00000000u);
    p.objects.push_back(o);
    FengScriptSpec show{"Show", 0.25f, {}};
    show.keys.push_back({0.0f, 0, 1, 0, 0, 0x40000000u});
    p.scripts.push_back(show);
    return p;
}

} // namespace

std::vector<std::pair<std::string, FengPackageSpec>> DemoFengPackages()
{
    // The second player's HUD starts 240 units down, half of the 480-unit height.
    return {
        {"HUD_SingleRace.fng", HudPackage(true, 0)},
        {"HUD_Player1.fng", HudPackage(false, 0)},
        {"HUD_Player2.fng", HudPackage(false, 240)},
        {"FLASHERS.fng", OverlayPackage("FLASHERS")},
        {"DOTS.fng", OverlayPackage("DOTS")},
        {"DUX.fng", OverlayPackage("DUX")},
        {"WINGS.fng", OverlayPackage("WINGS")},
        {"Transition_01.fng", OverlayPackage("TRANSITION")},
    };
}

FengPackageSpec GroupedFengPackage()
{
    FengPackageSpec p;
    p.version = 2;
    FengObjectSpec panel;
    panel.name = "PANEL";
    panel.kind = 0;
    panel.x = 320;
    panel.y = 240;
    panel.width = 1;
    panel.height = 1;
    FengObjectSpec icon = Image("ICON", 0, -40, -20, 32, 32, 0xFFFFFFFFu);
    icon.parent = 0;
    // 0.36 + 0.64 = 1, so the four values keep unit length, as the default 0, 0, 0, 1 does.
    icon.rotation[2] = 0.6f;
    icon.rotation[3] = 0.8f;
    icon.pivot[0] = 16;
    // The first layer's u runs from 2 to 3 while v stays 0 to 1: one full texture width, beyond
    // the usual 0 to 1 range.
    icon.uv[0][0] = 2;
    icon.uv[0][2] = 3;
    FengObjectSpec label = Text("LABEL", 0, 0, 20, "ALPHA BETA GAMMA");
    label.parent = 0;
    label.justification = 1 | 4;
    label.stringFlags = 0x12;
    label.wrapWidth = 64;
    label.leading = 2;
    // Shorter than the text, which has 16 characters.
    label.capacity = 12;
    FengObjectSpec inner;
    inner.name = "INNER";
    inner.kind = 0;
    inner.parent = 0;
    inner.width = -2;
    inner.height = 2;
    FengObjectSpec dot = Image("DOT", 1, 4, 4, 2, 2, 0xFF00FF00u);
    dot.parent = 3;
    // The parent numbers are places in this list: 0 is the panel and 3 the inner group, which
    // itself hangs under the panel. Groups stand before their children, so reordering means
    // renumbering the parents and the key's object below.
    p.objects = {panel, icon, label, inner, dot};
    FengScriptSpec move{"Move", 0.5f, {}};
    move.keys.push_back({0.25f, 3, 0, 10, 10, 0});
    p.scripts.push_back(move);
    return p;
}

} // namespace nrtools
