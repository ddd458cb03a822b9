/*
 * Holds a table of action-to-button bindings per control scheme and turns them into glyph code
 * points, builds key=value text, and picks the credits file by region and language. The bindings
 * are file-level state; until FESetButtonForAction adds an action, its button is -1 and its glyph
 * 0.
 */
#include "game/frontend/framework/FETextServices.h"

#include "game/engine/services/RegionChecks.h"
#include "game/frontend/framework/FELanguage.h"

#include <cstdio>

namespace {

constexpr int kSchemes = 4;
constexpr int kBindings = 64;

struct Binding {
    uint32_t action;
    int32_t button;
};
Binding gBindings[kSchemes][kBindings];
// Rows fill from the front, and only this many entries of each are read.
int gBindingCount[kSchemes] = {};

} // namespace

int32_t FEButtonForAction(int32_t scheme, uint32_t actionKey)
{
    if (scheme < 0 || scheme >= kSchemes)
        return -1;
    for (int i = 0; i < gBindingCount[scheme]; ++i)
        if (gBindings[scheme][i].action == actionKey)
            return gBindings[scheme][i].button;
    return -1;
}

bool FESetButtonForAction(int32_t scheme, uint32_t actionKey, int32_t button)
{
    // A scheme has 0x20 code points in the glyph range, so button 32 would land on the next
    // scheme's first glyph.
    if (scheme < 0 || scheme >= kSchemes || button < 0 || button >= 0x20)
        return false;
    // Rebinding changes the entry in place, so it works in a full table and leaves one entry per
    // action.
    for (int i = 0; i < gBindingCount[scheme]; ++i)
        if (gBindings[scheme][i].action == actionKey) {
            gBindings[scheme][i].button = button;
            return true;
        }
    if (gBindingCount[scheme] == kBindings)
        return false;
    gBindings[scheme][gBindingCount[scheme]++] = {actionKey, button};
    return true;
}

uint32_t FEButtonGlyphFor(int32_t scheme, uint32_t actionKey, int32_t controllerKind)
{
    const int32_t button = FEButtonForAction(scheme, actionKey);
    if (button < 0 || controllerKind < 0 || controllerKind > 0x18)
        return 0;
    // Kind 2, scheme 1, button 5 gives 0xE225. The highest result, 0xF87F, still lies in the
    // private-use area; kind 0x19 would start at 0xF900, outside it.
    return 0xE000u + uint32_t(controllerKind) * 0x100u + uint32_t(scheme) * 0x20u + uint32_t(button);
}

// ---- key-value text ----

void FEKeyValueText::Clear()
{
    mLines.clear();
    mJoined.clear();
}

void FEKeyValueText::AddLine(const char* key, const char* value)
{
    std::string k = key != nullptr ? key : "";
    std::string v = value != nullptr ? value : "";
    if (k.size() > 255)
        k.resize(255);
    if (v.size() > 255)
        v.resize(255);
    mLines.push_back(k + "=" + v);
}

const char* FEKeyValueText::Join()
{
    mJoined.clear();
    for (const std::string& line : mLines) {
        mJoined += line;
        mJoined += '\n';
    }
    return mJoined.c_str();
}

void FEKeyValueText::Free()
{
    // Unlike Clear, this also asks the containers to give back their memory. Text returned by Join
    // is no longer valid.
    mLines.clear();
    mLines.shrink_to_fit();
    mJoined.clear();
    mJoined.shrink_to_fit();
}

// ---- region ----

bool FEGetCreditsPath(char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return false;
    const FELanguageRecord* r = FELanguageTable::Find(FEGetCurrentLanguage());
    const char* name = r != nullptr ? r->name : "UNKNOWN";
    if (name == nullptr || name[0] == '\0')
        name = "GERMAN";
    const int n = std::snprintf(buffer, size, "CREDITS\\%s%s.TXT", IsUserGeoInAmericas() ? "NA_" : "UK_", name);
    // snprintf returns the full length without the terminator, so n equal to size is already a cut
    // path; the buffer is emptied instead of keeping part of one.
    if (n < 0 || size_t(n) >= size) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}
