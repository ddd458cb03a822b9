#pragma once
// Smaller text services of the front end: button glyphs, the key-value text builder, the user's
// region and the credits file path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The glyph of the button bound to a game action (its attribute key) in a control scheme and
// controller kind: a private-use code point 0xE000 + kind * 0x100 + scheme * 0x20 + button, or 0
// when the action has no button.
uint32_t FEButtonGlyphFor(int32_t scheme, uint32_t actionKey, int32_t controllerKind);
// The button index of an action key in a scheme (-1 when none); the table is the front end's.
int32_t FEButtonForAction(int32_t scheme, uint32_t actionKey);
// Binds an action key to a button in a scheme (0..3); false when the table is full.
bool FESetButtonForAction(int32_t scheme, uint32_t actionKey, int32_t button);

// The key-value text builder: lines collected, joined into one owned text.
class FEKeyValueText {
public:
    void Clear();
    // Adds a "key=value" line (both cut at 255 characters).
    void AddLine(const char* key, const char* value);
    // Every line followed by "\n", in one text owned by the builder (valid until the next call).
    const char* Join();
    void Free();
    size_t LineCount() const { return mLines.size(); }

private:
    std::vector<std::string> mLines;
    std::string mJoined;
};

// The user's region is the engine's (the host's nation: IsUserGeoInAmericas and the other checks
// of RegionChecks.h).

// "CREDITS\%s%s.TXT": "NA_" or "UK_", then the current language's name ("GERMAN" for a language
// without credits of its own, "UNKNOWN" when the language is unknown). False when it does not fit.
bool FEGetCreditsPath(char* buffer, size_t size);
