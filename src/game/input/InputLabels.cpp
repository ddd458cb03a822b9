/*
 * Turns a binding of the control table into the text the options screens show. BindingText reads
 * the cell and passes its spec to SpecToText, which tries the character the keyboard layout gives
 * the key and otherwise looks up a localised label through SpecLabelKey. The writers of text stay
 * within the buffer size they are given and terminate the result, cutting off what does not fit.
 */
#include "game/input/InputLabels.h"

#include "game/core/string/bStringHash.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/input/GameDevice.h"
#include "host/KeyboardLayout.h"

#include <cstdio>
#include <cstring>

namespace {

struct KeyLabel {
    uint8_t scanCode;
    uint32_t key;
};

// SpecLabelKey searches this list from the front by scan code. A code that is not listed gets key
// 0, which leaves SpecToText with the typed character, if there is one, or empty text.
const KeyLabel kKeyLabels[] = {
    {14, 0x8B9759F5u},  {15, 0x8FDE18FBu},  {28, 0xF47A1F24u},  {29, 0xCBD7BEF1u},  {42, 0xE771B94Eu},
    {54, 0xF570AD14u},  {56, 0x8B9CD6F1u},  {57, 0xFFBE6990u},  {58, 0xF770E262u},  {59, 0x59B163BBu},
    {60, 0x59B163BCu},  {61, 0x59B163BDu},  {62, 0x59B163BEu},  {63, 0x59B163BFu},  {64, 0x59B163C0u},
    {65, 0x59B163C1u},  {66, 0x59B163C2u},  {67, 0x59B163C3u},  {68, 0x8FDDDB4Bu},  {69, 0x74A3F1DDu},
    {70, 0xF6A9E3B3u},  {71, 0x74A5E7E0u},  {72, 0x74A5E7E1u},  {73, 0x74A5E7E2u},  {75, 0x74A5E7DDu},
    {76, 0x74A5E7DEu},  {77, 0x74A5E7DFu},  {79, 0x74A5E7DAu},  {80, 0x74A5E7DBu},  {81, 0x74A5E7DCu},
    {82, 0x74A5E7D9u},  {83, 0x4CD46553u},  {87, 0x8FDDDB4Cu},  {88, 0x8FDDDB4Du},  {100, 0x8FDDDB4Eu},
    {101, 0x8FDDDB4Fu}, {102, 0x8FDDDB50u}, {156, 0xA4406307u}, {157, 0x5562BC37u}, {181, 0xD41B2C39u},
    {184, 0x8BA02137u}, {197, 0xFF803D82u}, {199, 0x8B9AE10Du}, {200, 0x59B165C9u}, {201, 0xFF895C70u},
    {203, 0x8B9CE72Fu}, {205, 0xFFA894A2u}, {207, 0x8FDDDADBu}, {208, 0x8B98B0DCu}, {209, 0x8B9E0243u},
    {210, 0xE01DBD99u}, {211, 0xD3CD3F77u},
};
static_assert(sizeof kKeyLabels / sizeof kKeyLabels[0] == 52);

constexpr uint32_t kButtonLabel = 0x673F2749u;
constexpr uint32_t kPovLabels[4] = {0x877C1566u, 0x317EFB1Fu, 0x56CDBBB9u, 0x56D1F20Cu};
constexpr uint32_t kAxisLabels[3] = {0x651A3DD9u, 0x651A3DDAu, 0x651A3DDBu};
constexpr uint32_t kRotationLabels[3] = {0x904B8874u, 0x904B8875u, 0x904B8876u};
constexpr uint32_t kSliderLabel = 0x8E3DAFF0u;
constexpr int kWideBufferSize = 260;

// A null source gives an empty string, so a label that could not be found needs no check at the
// call.
void Copy(char* text, size_t size, const char* from)
{
    if (size == 0)
        return;
    size_t n = 0;
    while (from != nullptr && from[n] != '\0' && n + 1 < size) {
        text[n] = from[n];
        ++n;
    }
    text[n] = '\0';
}

// The current language's narrow encoding: the first 256 code points as they stand, '?' for the rest.
void Narrow(char* text, size_t size, const char16_t* wide, int count)
{
    if (size == 0)
        return;
    size_t n = 0;
    // The loop goes by count and does not look for a terminator in the wide text.
    for (int i = 0; i < count && n + 1 < size; ++i)
        text[n++] = wide[i] < 0x100 ? char(uint8_t(wide[i])) : '?';
    text[n] = '\0';
}

} // namespace

// The low and high halves of an axis, rotation or slider share one label, so the text does not
// tell the two directions apart. Hat directions have a label each. The index is checked against
// its table because a spec can carry any value.
uint32_t SpecLabelKey(const TInputSpec& spec)
{
    switch (spec.kind) {
    case kSpecKey:
        for (const KeyLabel& k : kKeyLabels)
            if (int32_t(k.scanCode) == spec.code)
                return k.key;
        return 0;
    case kSpecButton:
        return kButtonLabel;
    case kSpecPov:
        return spec.index >= 0 && spec.index < 4 ? kPovLabels[spec.index] : 0;
    case kSpecAxisLow:
    case kSpecAxisHigh:
        return spec.index >= 0 && spec.index < 3 ? kAxisLabels[spec.index] : 0;
    case kSpecRotLow:
    case kSpecRotHigh:
        return spec.index >= 0 && spec.index < 3 ? kRotationLabels[spec.index] : 0;
    case kSpecSliderLow:
    case kSpecSliderHigh:
        return kSliderLabel;
    default:
        return 0;
    }
}

// With number 3, "Button %d" gives "Button 3" and "%d %d" gives "3 %d", since one placeholder is
// replaced at most. In a buffer of 8 the first result is cut to "Button " with its terminator.
void FormatButtonLabel(char* text, size_t size, const char* format, int number)
{
    if (text == nullptr || size == 0)
        return;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    size_t n = 0;
    bool used = false;
    // One byte is held back for the terminator; characters past that are dropped while the format
    // is still read to its end.
    auto put = [&](char c) {
        if (n + 1 < size)
            text[n++] = c;
    };
    for (const char* p = format != nullptr ? format : ""; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            put('%');
            ++p;
        } else if (p[0] == '%' && !used && (p[1] == 'd' || p[1] == 'i' || p[1] == 'u')) {
            for (const char* d = digits; *d != '\0'; ++d)
                put(*d);
            used = true;
            ++p;
        } else {
            put(*p);
        }
    }
    text[n] = '\0';
}

void SpecToText(char* text, size_t size, int deviceKind, const TInputSpec& spec)
{
    if (text == nullptr || size == 0)
        return;
    text[0] = '\0';
    if (deviceKind == kDeviceKindKeyboard && spec.code >= 0) {
        const uint32_t vk = host::MapScanCodeToVirtualKeyEx(uint32_t(spec.code));
        // An all-released key state makes the layout return the plain character, whatever
        // modifiers the player is holding while the screen is drawn.
        static const uint8_t kNoKeysHeld[256] = {};
        char16_t wide[kWideBufferSize];
        const int count = vk != 0 ? host::ToUnicode(vk, uint32_t(spec.code), kNoKeysHeld, wide, kWideBufferSize) : 0;
        if (count > 0) {
            Narrow(text, size, wide, count);
            // These four characters have no visible form, so the code goes on to the label. The
            // character already written remains only if the key has no label.
            if (wide[0] != 8 && wide[0] != 9 && wide[0] != 13 && wide[0] != 32)
                return;
        }
    }
    const uint32_t key = SpecLabelKey(spec);
    if (key == 0)
        return; // the text stays as it is
    const char* label = FELocalize(key);
    // Button indices count from 0, so index 0 is shown as button 1.
    if (spec.kind == kSpecButton)
        FormatButtonLabel(text, size, label, spec.index + 1);
    else
        Copy(text, size, label);
}

// The buffer's size is not passed in: text must have room for kBindingTextSize bytes. Without a
// game device there is no control table, and a default spec takes the cell's place. The kind
// serves both as the table's column choice and as the device kind for SpecToText.
void BindingText(char* text, int kind, int row, bool primary, int controller)
{
    const PCControlTable* table = GameDevice::ControlTable();
    const TInputSpec spec = table != nullptr ? table->GetBinding(kind, row, primary, controller) : TInputSpec{};
    if (spec.kind == kSpecNone) {
        Copy(text, kBindingTextSize, "---");
        return;
    }
    SpecToText(text, kBindingTextSize, kind, spec);
}

uint32_t GetRowNameHash(int row)
{
    const char* name = PCControlTable::RowName(row);
    return name != nullptr ? bStringHash(name) : 0;
}
