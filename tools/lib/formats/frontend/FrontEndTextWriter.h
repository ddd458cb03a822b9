#pragma once
// Writers of the front end's text files: the credits text (UTF-16 little-endian, with a byte-order
// mark, lines ended by CR LF) and the movie subtitle files ("SUBTITLES\<movie>.sub": 8-byte
// entries {start in tenths of a second, 0, language key}, ended by a 0xFFFF entry).
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

// `lines` are UTF-8; each becomes one line of the credits text.
std::vector<uint8_t> WriteCreditsText(const std::vector<std::string>& lines, bool byteOrderMark = true);

struct SubtitleSpec {
    uint16_t start = 0; // tenths of a second from the movie's start
    uint32_t key = 0;   // the text's language key
};
std::vector<uint8_t> WriteSubtitleFile(const std::vector<SubtitleSpec>& entries);

} // namespace nrtools
