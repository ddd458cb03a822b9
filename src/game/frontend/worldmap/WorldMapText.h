#pragma once
// Small text services of the world-map screens: the story descriptions of the story events, the
// data sheet's labels and distance values, the popup point the movie reports, and the text
// builder of leaderboard attachments (DavozOzidorOdedez).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace FE {

// The localisation key of a story event's description ("E" or "e" and three digits), 0 for an
// event number without a description; false for any other id.
bool StoryDescriptionKey(const char* eventId, uint32_t& key);
// The description text: empty for a malformed id, the localiser's fallback for an unknown number.
const char* GetStoryDescription(const char* eventId);

// The localisation key of a data-sheet row's label (0 for the record-holder row and unknown codes).
uint32_t DataSheetLabelKey(int32_t code, bool& known);
// The label text ("UNRECOGNIZED TYPE" for unknown codes, empty for the record-holder row).
const char* GetDataSheetLabel(int32_t code);
// Row 0: metres as kilometres with one decimal (truncated to 100 m), or as miles when the units
// option is not 1, with the unit's localised label ("{0:f.1} {1:s}").
size_t FormatDataSheetDistance(char* buffer, size_t size, float metres, int32_t unitsOption);
// Parses the movie's "GetEventInfoXY" answer "x:y" into (x - 130, y - 160); (250, 100) otherwise.
void ParseEventInfoXY(const char* answer, float& x, float& y);
// True for a printf format of exactly one integer conversion.
bool IsSingleIntFormat(const char* format);

} // namespace FE

// The lines of a leaderboard attachment: each field a line "name:\tvalue\n" of at most 98
// characters before its newline, kept as its own block (allocated as
// "DavozOzidorOdedez String Element").
class DavozOzidorOdedez {
public:
    static constexpr size_t kLineSize = 100;
    static constexpr const char* kLineTag = "DavozOzidorOdedez String Element";

    DavozOzidorOdedez() = default;
    DavozOzidorOdedez(const DavozOzidorOdedez&) = delete;
    DavozOzidorOdedez& operator=(const DavozOzidorOdedez&) = delete;
    ~DavozOzidorOdedez();

    // `format` is a printf conversion of one integer ("%d", "0x%X"); any other format writes the
    // value with "%d". A line whose block cannot be allocated is dropped.
    void AddField(const char* name, int32_t value, const char* format);
    size_t LineCount() const { return mLines.size(); }
    const char* Line(size_t i) const { return i < mLines.size() ? mLines[i] : ""; }

private:
    char mLine[kLineSize] = {};
    std::vector<char*> mLines;
};
