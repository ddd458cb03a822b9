#pragma once
// The field texts of our online service's replies and the readings of its requests: quoted and
// %-escaped values, "name=value" lines, bounded numbers and list counts, random keys and the
// protocol's date texts.
#include <cstdint>
#include <string>

namespace vornserver {
struct Frame;
}

namespace nrservice {

// A text value as a field: quoted, with the characters the field format reserves %-escaped.
std::string Quoted(const std::string& text);
// One "name=value" line.
std::string Line(const std::string& name, const std::string& value);
std::string Line(const std::string& name, int64_t value);
// A decimal number; `fallback` when the text is empty or not wholly a number.
int64_t ToInt(const std::string& text, int64_t fallback = 0);
// A list count read from a request, bounded so a forged count cannot make a long walk.
int Count(const vornserver::Frame& f, const std::string& name, int limit = 64);
// `bytes` random bytes (at most 32) as lower-case hexadecimal; empty on failure.
std::string RandomHex(int bytes);
// A time as the protocol's date texts give it ("Jan-01-2027 12:00:00", UTC).
std::string DateText(int64_t seconds);
std::string NowText();
// A packet kind's four letters ('?' for an unprintable byte).
std::string KindText(uint32_t kind);

} // namespace nrservice
