/*
 * Picks a display name for a racer and writes it to the caller's buffer, trying the career record,
 * then random entries of the localized list, then a counter. NameRacer returns at the first source
 * that delivers. The counter is the one state kept between calls, and GetCounter and SetCounter
 * let other code save and restore it.
 */
#include "game/gameplay/racestatus/GRacerNames.h"

#include "game/core/UCrc32.h"
#include "game/core/math/bRandom.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/public/GameplayRecord.h"

#include <cstdio>
#include <cstring>

namespace GRacerNames {

namespace {

int gCounter = 0;

bool IsTaken(const char* name, const char* const* taken, int count)
{
    for (int i = 0; i < count; ++i)
        if (taken != nullptr && taken[i] != nullptr && std::strcmp(taken[i], name) == 0)
            return true;
    return false;
}

void Write(char* out, size_t size, const char* name)
{
    if (out == nullptr || size == 0)
        return;
    // A larger buffer is still cut to 32 bytes: 31 characters and the terminator.
    const size_t n = size < kNameSize ? size : kNameSize;
    std::snprintf(out, n, "%s", name != nullptr ? name : "");
}

const char* LanguageName(int k)
{
    char key[32];
    std::snprintf(key, sizeof key, "RACERNAME_%03d", k);
    return Seam<IFrontEnd>::Get().GetString(bStringHash(key));
}

} // namespace

uint32_t RacerNameKey() { return UCrc32::Constant("RacerName"); }

void NameRacer(char* out, size_t size, uint32_t racerKey, int playMode, const char* const* taken, int takenCount)
{
    IFrontEnd& frontEnd = Seam<IFrontEnd>::Get();
    if (playMode == kCareerPlayMode && racerKey != 0) {
        const Attrib::Gen::gameplay racer(racerKey);
        const char* name = racer.GetText(RacerNameKey());
        if (name[0] != '\0') {
            // The record holds a text label, not the name itself, so its hash is looked up in the
            // language texts. This name is not compared with `taken`.
            const char* text = frontEnd.GetString(bStringHash(name));
            Write(out, size, text != nullptr ? text : "");
            return;
        }
    }
    // Entry 000 stands for the whole list: without it the draws are skipped.
    if (LanguageName(0) != nullptr) {
        // The list may hold fewer free names than racers, or gaps: the draws are bounded and a
        // missing entry counts as taken.
        for (int draw = 0; draw < kMaxDraws; ++draw) {
            const char* name = LanguageName(bRandom(kLanguageNames));
            if (name != nullptr && name[0] != '\0' && !IsTaken(name, taken, takenCount)) {
                Write(out, size, name);
                return;
            }
        }
    }
    char name[24];
    std::snprintf(name, sizeof name, "racer%d", gCounter + 1);
    // Keeps the counter in 0..5: at 5 the name is "racer6" and the next one is "racer1" again.
    gCounter = (gCounter + 1) % kCounterNames;
    Write(out, size, name);
}

int GetCounter() { return gCounter; }
void SetCounter(int value) { gCounter = value >= 0 && value < kCounterNames ? value : 0; }

} // namespace GRacerNames
