// The options text: a fixed sequence of header statements (key "=" value) followed by Filter,
// IntegerPreference and StringPreference blocks; "//" and "/* */" comments; keys and keywords
// compared without regard to case, labels and values byte for byte.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "packages/vorn/playnow/PlayNowOptions.h"

namespace Vorn {

namespace {

// The text ends at the given length or at the first NUL, whichever comes first, so a buffer needs
// no terminator and one with a NUL inside is read only up to it. Test this before reading *c.p.
bool AtEnd(const PlayNowTextCursor& c) { return c.p >= c.end || *c.p == '\0'; }

// A fixed set rather than isspace(), so the locale plays no part and bytes above 0x7F, as in UTF-8
// text, count as parts of a word.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Each of these ends a word and is a token by itself: "a=b" gives "a", "=" and "b" with no spaces
// needed. There is no quoting, so a name, label or value read from the text can't contain one.
bool IsDelimiter(char c) { return c == '=' || c == ',' || c == ':' || c == '{' || c == '}'; }

// Moves one byte and keeps the position used in messages. It reads *c.p, so the caller must have
// ruled out AtEnd first. A tab or carriage return counts as one character, as does each byte of a
// multi-byte sequence.
void Advance(PlayNowTextCursor& c)
{
    if (*c.p == '\n') {
        ++c.line;
        c.character = 1;
    } else {
        ++c.character;
    }
    ++c.p;
}

// Looks one byte ahead without moving, and is false on the last byte, so a '/' that ends the text
// starts no comment and is read as a word.
bool Next(const PlayNowTextCursor& c, char expected) { return c.p + 1 < c.end && c.p[1] == expected; }

// Logs and nothing more: callers go on with a default value after a warning, whereas a syntax
// error normally goes with a false return.
void ReportWarning(const char* message, const PlayNowTextCursor& cursor)
{
    PlayNowLogf("PlayNowOptions::InitFromString Warning (line %d, char %d): \n\t%s\n\n", cursor.line,
                cursor.character, message);
}

// The format must take at most one argument, a string, because `arg` is the single value passed.
// Text beyond 255 characters is cut by snprintf, so a long key can't overrun the buffer.
void ReportError(const PlayNowTextCursor& cursor, const char* format, const char* arg)
{
    char message[256];
    std::snprintf(message, sizeof(message), format, arg);
    PlayNowOptions::ReportSyntaxError(message, cursor);
}

// The next token: a delimiter, or a word up to white space, a delimiter or the end. With
// stopAtNewline a line feed met before the token ends the read with no token. A comment that
// never ends is reported (where it began) and fails the read.
bool NextToken(PlayNowTextCursor& c, PlayNowText& token, bool stopAtNewline)
{
    // Cleared first, so after a false return the caller holds an empty token and not the previous
    // one. After a true return the token has at least one character, which lets ReadKey look at
    // second[0].
    token.clear();
    while (!AtEnd(c)) {
        const char ch = *c.p;
        if (ch == '\n') {
            Advance(c);
            if (stopAtNewline)
                return false;
            continue;
        }
        if (IsSpace(ch)) {
            Advance(c);
            continue;
        }
        if (ch == '/' && Next(c, '/')) {
            while (!AtEnd(c) && *c.p != '\n')
                Advance(c);
            if (!AtEnd(c))
                Advance(c);
            continue;
        }
        if (ch == '/' && Next(c, '*')) {
            const PlayNowTextCursor start = c;
            Advance(c); // the search for the end starts at the opening star
            bool closed = false;
            while (!AtEnd(c)) {
                if (*c.p == '*' && Next(c, '/')) {
                    Advance(c);
                    Advance(c);
                    closed = true;
                    break;
                }
                Advance(c);
            }
            if (!closed) {
                PlayNowOptions::ReportSyntaxError("Multi-line comment not terminated.", start);
                // A false return can also mean the end of the text. This flag tells the two apart,
                // and ParseBlocks uses it to decide whether running out of tokens is success.
                c.broken = true;
                return false;
            }
            continue;
        }
        if (IsDelimiter(ch)) {
            token.push_back(ch);
            Advance(c);
            return true;
        }
        // A word; a '/' that starts one (and begins no comment) is part of it.
        do {
            token.push_back(*c.p);
            Advance(c);
        } while (!AtEnd(c) && !IsSpace(*c.p) && !IsDelimiter(*c.p));
        return true;
    }
    return false;
}

// Words never contain a delimiter, so a one-character token that is one must have come from the
// delimiter branch of NextToken; "5" has size 1 but does not match.
bool IsDelimiterToken(const PlayNowText& t) { return t.size() == 1 && IsDelimiter(t[0]); }

// "%d%1s": exactly one integer (an optional sign and digits) and nothing after it.
bool ReadInteger(const PlayNowText& t, int32_t& out)
{
    const char* s = t.c_str();
    char* end = nullptr;
    if (*s == '\0')
        return false;
    // strtoll sets errno on overflow but never clears it, so an ERANGE left by an earlier call
    // would make a good number fail.
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    // `end == s` means no digits were found, and a nonzero *end means trailing text, so "12x" is
    // refused. The number is read as 64 bits wide and then held to the int32_t range: 2147483647
    // passes, 2147483648 does not.
    if (end == s || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = int32_t(v);
    return true;
}

// Takes the forms strtof takes, such as "1", ".5" or "1e-2", provided the whole token is used up;
// "0.5f" fails on the trailing letter. `out` changes only on success.
bool ReadFloat(const PlayNowText& t, float& out)
{
    const char* s = t.c_str();
    char* end = nullptr;
    if (*s == '\0')
        return false;
    const float v = std::strtof(s, &end);
    if (end == s || *end != '\0')
        return false;
    out = v;
    return true;
}

// The key and "=" of a statement. Absent optional statements leave the cursor; a missing required
// one is reported.
enum class KeyResult { Present, Absent, Failed };

KeyResult ReadKey(PlayNowTextCursor& cursor, const char* key, bool optional)
{
    // The read goes through a copy, so a statement that turns out to be a different one can be
    // read again from the same place. That is what makes optional statements possible.
    PlayNowTextCursor copy = cursor;
    PlayNowText first;
    PlayNowText second;
    // The order matters: second[0] is looked at only once NextToken has delivered a non-empty
    // token. Line feeds are skipped here, so "weight", a line feed and "= 5" still match the key
    // "Weight".
    const bool ok = NextToken(copy, first, false) && NextToken(copy, second, false) &&
                    strcasecmp(first.c_str(), key) == 0 && second[0] == '=';
    if (ok) {
        cursor = copy;
        return KeyResult::Present;
    }
    if (optional)
        return KeyResult::Absent;
    // The copy's position is given, which is where the read stopped, just after the token that did
    // not fit.
    ReportError(copy, "Expected assignment statement ('%s =')...", key);
    return KeyResult::Failed;
}

// One word on the line of the "=" (false with no such word or a delimiter there).
bool ReadWord(PlayNowTextCursor& cursor, PlayNowText& value)
{
    PlayNowTextCursor copy = cursor;
    if (!NextToken(copy, value, true) || IsDelimiterToken(value)) {
        cursor = copy;
        return false;
    }
    cursor = copy;
    return true;
}

// Reads a whole required statement, key and single word. The unsigned, integer and bool readers
// are built on it and add only the conversion, so a missing key or value is reported here and a
// badly formed value by them.
bool ParseString(PlayNowTextCursor& cursor, const char* key, PlayNowText& value)
{
    if (ReadKey(cursor, key, false) != KeyResult::Present)
        return false;
    if (!ReadWord(cursor, value)) {
        ReportError(cursor, "Expected string assignment statement for %s (cannot leave rhs empty)...", key);
        return false;
    }
    return true;
}

bool ParseUnsigned(PlayNowTextCursor& cursor, const char* key, uint32_t& out)
{
    PlayNowText value;
    if (!ParseString(cursor, key, value))
        return false;
    // The value goes through a signed 32-bit integer, so the accepted range is 0 to 2147483647
    // even though the result is uint32_t.
    int32_t v = 0;
    if (!ReadInteger(value, v) || v < 0) {
        ReportError(cursor, "Expected unsigned integer assignment statement for %s...", key);
        return false;
    }
    out = uint32_t(v);
    return true;
}

bool ParseInteger(PlayNowTextCursor& cursor, const char* key, int32_t& out)
{
    PlayNowText value;
    if (!ParseString(cursor, key, value))
        return false;
    if (!ReadInteger(value, out)) {
        ReportError(cursor, "Expected integer assignment statement for %s...", key);
        return false;
    }
    return true;
}

bool ParseBool(PlayNowTextCursor& cursor, const char* key, bool& out)
{
    PlayNowText value;
    if (!ParseString(cursor, key, value))
        return false;
    // Just these two words are taken, in either case; "1" and "yes" are errors.
    if (strcasecmp(value.c_str(), "true") == 0)
        out = true;
    else if (strcasecmp(value.c_str(), "false") == 0)
        out = false;
    else {
        ReportError(cursor, "Expected bool assignment statement for %s ('true' or 'false')...", key);
        return false;
    }
    return true;
}

using PlayNowWords = std::vector<PlayNowText, StlAllocator<PlayNowText>>;

// After the first value (on the "=" line): "," value pairs, the value on the comma's line. The
// list ends before the first token after a value that is not ",".
bool ReadListTail(PlayNowTextCursor& cursor, const char* key, PlayNowWords& values)
{
    for (;;) {
        // Each round reads from a copy and moves the cursor only after a complete comma and value.
        // When the next token is something else, such as the key of the following statement, it
        // stays unread for the next parser.
        PlayNowTextCursor copy = cursor;
        PlayNowText token;
        if (!NextToken(copy, token, false) || token != ",")
            return true;
        PlayNowText value;
        if (!ReadWord(copy, value)) {
            ReportError(copy, "Expected a string value for %s...", key);
            cursor = copy;
            return false;
        }
        // Values are kept in the order of the text and duplicates are not filtered here.
        values.push_back(value);
        cursor = copy;
    }
}

// A string list statement; `emptyMessage` null lets the list be empty.
bool ParseStringList(PlayNowTextCursor& cursor, const char* key, PlayNowWords& values, const char* emptyMessage)
{
    values.clear();
    if (ReadKey(cursor, key, false) != KeyResult::Present)
        return false;
    PlayNowText first;
    if (!ReadWord(cursor, first)) {
        // With no message the statement may be empty, as for a Filter's DefaultValue; `values` is
        // already cleared and the cursor has moved past the empty value.
        if (emptyMessage == nullptr)
            return true;
        // The key is passed even if the message has no %s, as with the one for PossibleValues;
        // printf-style functions ignore surplus arguments.
        ReportError(cursor, emptyMessage, key);
        return false;
    }
    values.push_back(first);
    return ReadListTail(cursor, key, values);
}

// Pairs seconds ":" value joined by ","; the target is cleared first.
bool ParseThresholdList(PlayNowTextCursor& cursor, PlayNowThresholdList& list)
{
    static const char* kMessage =
        "Expected PlayNowThresholdPair List assignment statement.  Format: <uint seconds>:<uint thresholdValue>, ...";
    list.Clear();
    for (;;) {
        PlayNowText a, colon, b;
        int32_t time = 0, value = 0;
        // The tests run left to right and each depends on the token read before it. They move the
        // caller's cursor directly, so the message gives the position just after the bad token.
        // Pairs added before the error stay in the list.
        if (!NextToken(cursor, a, false) || !ReadInteger(a, time) || time < 0 || !NextToken(cursor, colon, false) ||
            colon != ":" || !NextToken(cursor, b, false) || !ReadInteger(b, value) || value < 0) {
            PlayNowOptions::ReportSyntaxError(kMessage, cursor);
            return false;
        }
        list.Add(uint32_t(time), uint32_t(value));
        // Looks for a comma on a copy; if there is none, the token belongs to whatever follows the
        // list and must stay unread.
        PlayNowTextCursor copy = cursor;
        PlayNowText comma;
        if (!NextToken(copy, comma, false) || comma != ",")
            return true;
        cursor = copy;
    }
}

bool ParseThresholdStatement(PlayNowTextCursor& cursor, const char* key, PlayNowThresholdList& list, bool optional)
{
    // An absent optional statement counts as success and leaves the list as it was: clearing
    // happens in ParseThresholdList, which is then not reached. With `optional` false, ReadKey
    // never returns Absent.
    const KeyResult k = ReadKey(cursor, key, optional);
    if (k == KeyResult::Absent)
        return true;
    if (k == KeyResult::Failed)
        return false;
    return ParseThresholdList(cursor, list);
}

// One spelling and its enum value. The tables below serve both directions, FindWord for parsing
// and NameOf for printing, so changing a text changes what is accepted and what is written.
template <class E>
struct Word {
    const char* text;
    E value;
};

const Word<PlayNowSessionType> kSessionTypes[] = {{"FindServer", PlayNowSessionType::FindServer},
                                                  {"AssignHost", PlayNowSessionType::AssignHost},
                                                  {"ResetServer", PlayNowSessionType::ResetServer},
                                                  {"ListServers", PlayNowSessionType::ListServers}};
const Word<PlayNowDebugLevel> kDebugLevels[] = {{"off", PlayNowDebugLevel::Off},
                                                {"high", PlayNowDebugLevel::High},
                                                {"med", PlayNowDebugLevel::Med},
                                                {"low", PlayNowDebugLevel::Low}};
const Word<PlayNowMatchingOption> kMatchingOptions[] = {{"Normal", PlayNowMatchingOption::Normal},
                                                        {"MatchUnusedServer", PlayNowMatchingOption::MatchUnusedServer}};
const Word<PlayNowVotingMethod> kVotingMethods[] = {{"Plurality", PlayNowVotingMethod::Plurality},
                                                    {"Lottery", PlayNowVotingMethod::Lottery}};

// Compares without regard to case and leaves `out` alone when nothing matches, so the caller's
// default stays in place.
template <class E, size_t N>
bool FindWord(const Word<E> (&words)[N], const char* text, E& out)
{
    for (const auto& w : words)
        if (strcasecmp(w.text, text) == 0) {
            out = w.value;
            return true;
        }
    return false;
}

// Gives the table's own spelling, whatever case the text was read in, or null for a value the
// table lacks; each caller has to handle the null.
template <class E, size_t N>
const char* NameOf(const Word<E> (&words)[N], E value)
{
    for (const auto& w : words)
        if (w.value == value)
            return w.text;
    return nullptr;
}

// MatchingOption: optional; missing or empty is Normal with a warning.
bool ParseMatchingOption(PlayNowTextCursor& cursor, PlayNowMatchingOption& out)
{
    out = PlayNowMatchingOption::Normal;
    PlayNowText value;
    // A missing statement leaves the cursor where it was, so the next key is tried from there. A
    // present but empty one has moved it past the "=" and the value's place. Both go on with
    // Normal, while an unknown word below is an error.
    if (ReadKey(cursor, "MatchingOption", true) != KeyResult::Present || !ReadWord(cursor, value)) {
        ReportWarning("MatchingOption omitted; using 'Normal' as the value.", cursor);
        return true;
    }
    if (!FindWord(kMatchingOptions, value.c_str(), out)) {
        PlayNowOptions::ReportSyntaxError("MatchingOption must be Normal or MatchUnusedServer or blank (normal)",
                                          cursor);
        return false;
    }
    return true;
}

// MatchingGameAttrib: the statement is required, its value may be empty.
bool ParseAttribute(PlayNowTextCursor& cursor, PlayNowText& out)
{
    out.clear();
    if (ReadKey(cursor, "MatchingGameAttrib", false) != KeyResult::Present)
        return false;
    // NextToken is used directly rather than ReadWord because an empty value and a delimiter must
    // be told apart: the first gives an empty attribute, the second is an error.
    PlayNowTextCursor copy = cursor;
    PlayNowText value;
    if (NextToken(copy, value, true)) {
        if (IsDelimiterToken(value)) {
            ReportError(copy, "Expected string assignment statement for %s (cannot leave rhs empty)...",
                        "MatchingGameAttrib");
            return false;
        }
        out = value;
    }
    cursor = copy;
    return true;
}

// Called once the block keyword has been read. The brace may stand on a later line, since line
// feeds are skipped. On failure the position reported is the one before the offending token.
bool BlockOpen(PlayNowTextCursor& cursor, const char* keyword)
{
    PlayNowTextCursor copy = cursor;
    PlayNowText token;
    if (!NextToken(copy, token, false) || token != "{") {
        ReportError(cursor, "Expected '{' to follow %s...", keyword);
        return false;
    }
    cursor = copy;
    return true;
}

// Reached after the block's last known statement, so an extra or misplaced statement shows up here
// as a missing closing bracket.
bool BlockClose(PlayNowTextCursor& cursor, const char* keyword)
{
    PlayNowTextCursor copy = cursor;
    PlayNowText token;
    if (!NextToken(copy, token, false) || token != "}") {
        ReportError(cursor, "Expected closing bracket to end the %s definition...", keyword);
        return false;
    }
    cursor = copy;
    return true;
}

// The result borrows the strings' storage: `words` must stay alive and unchanged while the
// pointers are in use. The parsers keep their vector as a local until the Add call has returned.
std::vector<const char*, StlAllocator<const char*>> Pointers(const PlayNowWords& words)
{
    std::vector<const char*, StlAllocator<const char*>> out;
    out.reserve(words.size());
    for (const auto& w : words)
        out.push_back(w.c_str());
    return out;
}

} // namespace

void PlayNowOptions::ReportSyntaxError(const char* message, const PlayNowTextCursor& cursor)
{
    PlayNowLogf("PlayNowOptions::InitFromString syntax error (line %d, char %d): \n\t%s\n\n", cursor.line,
                cursor.character, message);
}

// Null data returns before Reset and leaves the options untouched. Any later failure comes after
// Reset, so the object then holds whatever had been set up to the error. Validate runs only once
// the whole text has been read.
bool PlayNowOptions::InitFromString(const char* data, size_t length)
{
    if (data == nullptr)
        return false;
    Reset();
    PlayNowTextCursor cursor;
    cursor.p = data;
    cursor.end = data + length;
    // The header must come first: it sets m_version, which the block parsers use to decide whether
    // FitThresholds may appear.
    if (!ParseHeader(cursor) || !ParseBlocks(cursor))
        return false;
    Validate();
    return true;
}

// The statements are read in one fixed order, with no search for a key further on. A statement out
// of place therefore fails as a missing one, unless it is optional.
bool PlayNowOptions::ParseHeader(PlayNowTextCursor& cursor)
{
    // 1. The version (optional).
    if (ReadKey(cursor, "PlayNowOptionsVersion", true) == KeyResult::Present) {
        PlayNowText value;
        int32_t v = 0;
        if (!ReadWord(cursor, value)) {
            ReportError(cursor, "Expected string assignment statement for %s (cannot leave rhs empty)...",
                        "PlayNowOptionsVersion");
            return false;
        }
        if (!ReadInteger(value, v) || v < 0) {
            ReportError(cursor, "Expected unsigned integer assignment statement for %s...", "PlayNowOptionsVersion");
            return false;
        }
        SetVersion(v);
    } else {
        ReportWarning("PlayNowOptionsVersion not found; setting version to zero.", cursor);
        SetVersion(0);
    }
    // 2. The session type.
    PlayNowText value;
    // `value` is reused by the later statements, so each word has to be looked up or handed to its
    // setter before the next read.
    if (!ParseString(cursor, "SessionType", value))
        return false;
    PlayNowSessionType type = PlayNowSessionType::FindServer;
    // The type is kept in a local as well, since it decides below which session statements are
    // required.
    if (!FindWord(kSessionTypes, value.c_str(), type)) {
        ReportSyntaxError("SessionType must be one of: FindServer, AssignHost, ResetServer, or ListServers...", cursor);
        return false;
    }
    SetSessionType(type);
    // 3. The protocol version.
    if (!ParseString(cursor, "GameProtocolVersion", value))
        return false;
    SetGameProtocolVersion(value.c_str());
    // 4. The debug level: a missing or empty statement means off and the parse goes on.
    SetDebugLevel(PlayNowDebugLevel::Off);
    {
        // Read on a copy so that, with no DebugThreshold present, the next statement is looked for
        // from the same place.
        PlayNowTextCursor copy = cursor;
        if (ReadKey(copy, "DebugThreshold", false) == KeyResult::Present) {
            if (!ReadWord(copy, value)) {
                ReportError(copy, "Expected string assignment statement for %s (cannot leave rhs empty)...",
                            "DebugThreshold");
            } else {
                PlayNowDebugLevel level = PlayNowDebugLevel::Off;
                if (!FindWord(kDebugLevels, value.c_str(), level)) {
                    ReportSyntaxError("DebugThreshold must be one of: off, high, med, low.", copy);
                    return false;
                }
                SetDebugLevel(level);
                cursor = copy;
            }
        }
    }
    // 5-6. The statements of one session type.
    if (type == PlayNowSessionType::AssignHost || type == PlayNowSessionType::ResetServer) {
        uint32_t seconds = 0;
        if (!ParseUnsigned(cursor, "HostSetupTimeoutSeconds", seconds))
            return false;
        SetHostSetupTimeout(seconds);
    } else if (type == PlayNowSessionType::ListServers) {
        bool count = false;
        uint32_t max = 0;
        if (!ParseBool(cursor, "ListServers_CountServersAvailableForReset", count))
            return false;
        SetCountServersAvailableForReset(count);
        if (!ParseUnsigned(cursor, "ListServers_MaxCount", max))
            return false;
        SetListServersMaxCount(max);
    }
    // 7. The pool time-out.
    {
        static const char* kTimeout =
            " RightHandSide of PoolPlayer_TimeoutSeconds should be either NO_POOL_TIMEOUT, or an unsigned integer...\n";
        int32_t seconds = 0;
        // ParseString has already logged its own message when it fails; this one follows it to
        // name the two accepted forms.
        if (!ParseString(cursor, "PoolPlayer_TimeoutSeconds", value)) {
            ReportSyntaxError(kTimeout, cursor);
            return false;
        }
        if (strcasecmp(value.c_str(), "NO_POOL_TIMEOUT") == 0)
            seconds = kNoPoolTimeout;
        else if (!ReadInteger(value, seconds) || seconds < 0) {
            ReportSyntaxError(kTimeout, cursor);
            return false;
        }
        SetPoolTimeout(seconds);
    }
    // 8-10. The pool size and thresholds.
    uint32_t maxPlayers = 0;
    if (!ParseUnsigned(cursor, "PoolPlayer_MaxPlayers", maxPlayers))
        return false;
    SetPoolMaxPlayers(maxPlayers);
    // The thresholds are parsed straight into the member, so there is no setter call to follow.
    if (!ParseThresholdStatement(cursor, "PoolPlayer_PlayerCountThresholds", m_countThresholds, false))
        return false;
    // The short circuit matters: the statement is required for version 0 and not even looked for
    // otherwise. In version 1 each preference may carry its own FitThresholds instead.
    if (m_version == 0 && !ParseThresholdStatement(cursor, "PoolPlayer_PlayerFitThresholds", m_fitThresholds, false))
        return false;
    return true;
}

bool PlayNowOptions::ParseBlocks(PlayNowTextCursor& cursor)
{
    for (;;) {
        PlayNowText token;
        // Running out of tokens between blocks is the normal end, and a header with no blocks at
        // all is accepted. An unterminated comment also ends the tokens, hence the check of
        // `broken`.
        if (!NextToken(cursor, token, false))
            return !cursor.broken;
        bool ok = false;
        // The keyword has been consumed at this point, so each block parser starts at the opening
        // brace.
        if (strcasecmp(token.c_str(), "Filter") == 0)
            ok = ParseFilter(cursor);
        else if (strcasecmp(token.c_str(), "IntegerPreference") == 0)
            ok = ParseIntegerPreference(cursor);
        else if (strcasecmp(token.c_str(), "StringPreference") == 0)
            ok = ParseStringPreference(cursor);
        else {
            ReportSyntaxError("Expected a Filter or Preference definition...", cursor);
            return false;
        }
        if (!ok)
            return false;
    }
}

bool PlayNowOptions::ParseFilter(PlayNowTextCursor& cursor)
{
    if (!BlockOpen(cursor, "Filter"))
        return false;
    PlayNowText name, attribute;
    PlayNowWords possible, defaults;
    // The chain fixes the order of the statements and stops at the first failure. PossibleValues
    // needs at least one value, while DefaultValue may be empty.
    if (!ParseString(cursor, "Name", name) || !ParseAttribute(cursor, attribute) ||
        !ParseStringList(cursor, "PossibleValues", possible,
                         "Expected at least one string value for Filter's PossibleValues array") ||
        !ParseStringList(cursor, "DefaultValue", defaults, nullptr))
        return false;
    const auto pointers = Pointers(possible);
    // The filter has to exist before the defaults can be given to it, which is why AddFilter comes
    // ahead of the closing bracket check. If a later step fails, the filter has already been
    // added.
    PlayNowFilter* filter = AddFilter(name.c_str(), pointers.data(), pointers.size(), attribute.c_str());
    if (filter == nullptr) {
        // The name comes from the text and may be long; %.32s limits it to 32 bytes in the
        // message.
        ReportError(cursor, "Couldn't add filter named \"%.32s\"...", name.c_str());
        return false;
    }
    for (const auto& v : defaults)
        if (!filter->AddValue(v.c_str()))
            return false;
    return BlockClose(cursor, "Filter");
}

bool PlayNowOptions::ParseIntegerPreference(PlayNowTextCursor& cursor)
{
    if (!BlockOpen(cursor, "IntegerPreference"))
        return false;
    PlayNowText name, attribute;
    PlayNowMatchingOption option = PlayNowMatchingOption::Normal;
    uint32_t weight = 0, scale = 0;
    int32_t value = 0;
    if (!ParseString(cursor, "Name", name) || !ParseAttribute(cursor, attribute) ||
        !ParseMatchingOption(cursor, option) || !ParseUnsigned(cursor, "Weight", weight) ||
        !ParseUnsigned(cursor, "Scale", scale) || !ParseInteger(cursor, "DefaultValue", value))
        return false;
    // Added before the last optional statement is read, because those thresholds go directly into
    // the list owned by the new preference.
    PlayNowIntegerPreference* pref = AddIntegerPreference(name.c_str(), weight, scale, attribute.c_str(), option);
    if (pref == nullptr) {
        ReportError(cursor, "Couldn't add integer preference named \"%.32s\"...", name.c_str());
        return false;
    }
    // In the text this comes after DefaultValue, and its absence is no error. For a version other
    // than 1 it isn't looked for, so its presence makes BlockClose fail.
    if (m_version == 1 && !ParseThresholdStatement(cursor, "FitThresholds", pref->GetFitThresholds(), true))
        return false;
    pref->SetValue(value);
    return BlockClose(cursor, "IntegerPreference");
}

bool PlayNowOptions::ParseStringPreference(PlayNowTextCursor& cursor)
{
    if (!BlockOpen(cursor, "StringPreference"))
        return false;
    PlayNowText name, attribute, methodText;
    PlayNowMatchingOption option = PlayNowMatchingOption::Normal;
    PlayNowVotingMethod method = PlayNowVotingMethod::Plurality;
    uint32_t weight = 0;
    PlayNowWords labels, defaults;
    if (!ParseString(cursor, "Name", name) || !ParseAttribute(cursor, attribute) ||
        !ParseMatchingOption(cursor, option) || !ParseString(cursor, "VotingMethod", methodText))
        return false;
    if (!FindWord(kVotingMethods, methodText.c_str(), method)) {
        ReportSyntaxError("VotingMethod must be either Lottery or Plurality", cursor);
        return false;
    }
    if (!ParseUnsigned(cursor, "Weight", weight) ||
        !ParseStringList(cursor, "Labels", labels, "Expected a string value for %s..."))
        return false;
    // The fit table, unless DefaultValue comes next.
    std::vector<float, StlAllocator<float>> table;
    {
        // Peeks at the next token only to choose between the two layouts. The cursor stays put,
        // since ReadKey or ParseStringList has to read the same token again.
        PlayNowTextCursor copy = cursor;
        PlayNowText token;
        if (!NextToken(copy, token, false)) {
            ReportSyntaxError("Error: Expected either FitTable defn or DefaultValue...", copy);
            return false;
        }
        if (strcasecmp(token.c_str(), "DefaultValue") != 0) {
            // One row per label, in the order of Labels, and none may be left out. With labels
            // "easy" and "hard", the rows "FitTable_My_easy = 1, 0" and "FitTable_My_hard = 0, 1"
            // fill the table as {1, 0, 0, 1}: the fit of label i for label j is at i * 2 + j.
            for (const auto& label : labels) {
                PlayNowText key("FitTable_My_");
                key += label;
                if (ReadKey(cursor, key.c_str(), false) != KeyResult::Present)
                    return false;
                size_t found = 0;
                for (;;) {
                    PlayNowText number;
                    float f = 0.0f;
                    if (!NextToken(cursor, number, false) || !ReadFloat(number, f)) {
                        ReportError(cursor, "Expected a float value for %s...", key.c_str());
                        return false;
                    }
                    ++found;
                    // Surplus numbers are counted but not stored, so the message below can give
                    // the true count while the table never grows past one row's share.
                    if (found <= labels.size())
                        table.push_back(f);
                    PlayNowTextCursor peek = cursor;
                    PlayNowText comma;
                    if (!NextToken(peek, comma, false) || comma != ",")
                        break;
                    cursor = peek;
                }
                // A row that is too short fails just as one that is too long, so after the loop
                // the table is either empty or holds exactly labels × labels values.
                if (found != labels.size()) {
                    char message[512];
                    std::snprintf(message, sizeof(message),
                                  "%s has invalid fitTable values (expected %d fit values, but found %d)...",
                                  key.c_str(), int32_t(labels.size()), int32_t(found));
                    ReportSyntaxError(message, cursor);
                    return false;
                }
            }
        }
    }
    // Unlike in a Filter, at least one value is required here.
    if (!ParseStringList(cursor, "DefaultValue", defaults, "Expected a string value for %s..."))
        return false;
    const auto labelPointers = Pointers(labels);
    // Labels can't be empty at this point, so an empty table means the rows were left out. That is
    // passed on as a null pointer with a count of zero.
    const bool hasTable = !table.empty();
    PlayNowStringPreference* pref = AddStringPreference(
        name.c_str(), weight, labelPointers.data(), labelPointers.size(), hasTable ? table.data() : nullptr,
        hasTable ? labels.size() * labels.size() : 0, attribute.c_str(), option, PlayNowVotingMethod::Lottery);
    if (pref == nullptr) {
        ReportError(cursor, "Couldn't add String preference named \"%.32s\"...", name.c_str());
        return false;
    }
    if (m_version == 1 && !ParseThresholdStatement(cursor, "FitThresholds", pref->GetFitThresholds(), true))
        return false;
    // The method read from the text takes effect here; the AddStringPreference call above passes a
    // fixed Lottery.
    pref->SetVotingMethod(method);
    for (const auto& v : defaults)
        if (!pref->AddValue(v.c_str()))
            return false;
    return BlockClose(cursor, "StringPreference");
}

// ---- printing ----

namespace {

// Declared apart from the definition because GCC does not accept the attribute after the parameter
// list of a definition. It lets the compiler check the arguments from the third on against the
// format, the second.
void Appendf(PlayNowText& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Appendf(PlayNowText& out, const char* format, ...)
{
    char buffer[64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, not what it stored. For a result
    // of 70, the 64-byte buffer holds 63 characters and a NUL, so 63 are appended. A negative
    // result, an error, appends nothing.
    if (n > 0)
        out.append(buffer, size_t(n) < sizeof(buffer) ? size_t(n) : sizeof(buffer) - 1);
}

// The value is written bare, as the reader knows no quotes or escapes.
void Statement(PlayNowText& out, const char* indent, const char* key, const char* value)
{
    out += indent;
    out += key;
    out += " = ";
    out += value;
    out += "\n";
}

void StatementU(PlayNowText& out, const char* indent, const char* key, uint32_t value)
{
    // The largest value, 4294967295, takes 10 digits and a NUL, well within the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof(text), "%u", value);
    Statement(out, indent, key, text);
}

void Pairs(PlayNowText& out, const char* indent, const char* key, const PlayNowThresholdList& list)
{
    out += indent;
    out += key;
    out += " = ";
    // The reader requires at least one pair after the "=", so an empty list is written as "0:0" to
    // stay readable.
    if (list.Count() == 0)
        out += "0:0";
    for (size_t i = 0; i < list.Count(); ++i)
        Appendf(out, "%s%u:%u", i == 0 ? "" : ", ", list.At(i).GetTime(), list.At(i).GetValue());
    out += "\n";
}

// An empty set gives a key with nothing after the "=", which ParseStringList accepts only for
// statements that may be empty.
void Joined(PlayNowText& out, const char* key, const PlayNowStringSet& set)
{
    out += "\t";
    out += key;
    out += " = ";
    for (size_t i = 0; i < set.Count(); ++i) {
        if (i != 0)
            out += ", ";
        out += set.At(i);
    }
    out += "\n";
}

// An unknown option is written as an empty value, which ParseMatchingOption reads as Normal with a
// warning.
const char* MatchingName(PlayNowMatchingOption option)
{
    const char* name = NameOf(kMatchingOptions, option);
    return name != nullptr ? name : "";
}

} // namespace

// Writes the statements in the order the parsers demand, so moving one here means moving it there
// too. Text is appended to `out` without clearing it, and on a false return the lines written so
// far remain.
bool PlayNowOptions::PrintText(PlayNowText& out) const
{
    StatementU(out, "", "PlayNowOptionsVersion", uint32_t(m_version));
    const char* session = NameOf(kSessionTypes, m_sessionType);
    if (session == nullptr)
        return false;
    Statement(out, "", "SessionType", session);
    Statement(out, "", "GameProtocolVersion", m_gameProtocolVersion.c_str());
    const char* debug = NameOf(kDebugLevels, m_debugLevel);
    if (debug == nullptr)
        return false;
    Statement(out, "", "DebugThreshold", debug);
    const bool list = m_sessionType == PlayNowSessionType::ListServers;
    const bool host =
        m_sessionType == PlayNowSessionType::AssignHost || m_sessionType == PlayNowSessionType::ResetServer;
    if (!list)
        out += "\n/* //ListServer_* is only valid for ListServers sessionType...\n";
    Statement(out, "", "ListServers_CountServersAvailableForReset", m_countServersAvailableForReset ? "true" : "false");
    StatementU(out, "", "ListServers_MaxCount", m_listServersMaxCount);
    if (!list)
        out += "*/\n\n";
    // The same wrapping for the host statement. For FindServer both groups end up in comments, and
    // the reader goes from DebugThreshold to PoolPlayer_TimeoutSeconds.
    if (!host)
        out += "\n/* //HostSetupTimeoutSeconds is only valid for ResetServer or AssignHost session Types...\n";
    StatementU(out, "", "HostSetupTimeoutSeconds", m_hostSetupTimeout);
    if (!host)
        out += "*/\n\n";
    if (m_poolTimeout == kNoPoolTimeout)
        Statement(out, "", "PoolPlayer_TimeoutSeconds", "NO_POOL_TIMEOUT");
    else
        StatementU(out, "", "PoolPlayer_TimeoutSeconds", uint32_t(m_poolTimeout));
    StatementU(out, "", "PoolPlayer_MaxPlayers", m_poolMaxPlayers);
    Pairs(out, "", "PoolPlayer_PlayerCountThresholds", m_countThresholds);
    // Same version test as in ParseHeader: written for any other version, this line would be taken
    // for the start of a block and refused.
    if (m_version == 0)
        Pairs(out, "", "PoolPlayer_PlayerFitThresholds", m_fitThresholds);

    for (const auto& entry : m_filters) {
        const PlayNowFilter& f = *entry.second;
        out += "\nFilter {\n";
        Statement(out, "\t", "Name", f.GetName());
        Statement(out, "\t", "MatchingGameAttrib", f.GetMatchingGameAttrib());
        Joined(out, "PossibleValues", f.PossibleValues());
        Joined(out, "DefaultValue", f.Values());
        out += "}\n";
    }
    for (const auto& entry : m_integers) {
        const PlayNowIntegerPreference& p = *entry.second;
        out += "\nIntegerPreference {\n";
        Statement(out, "\t", "Name", p.GetName());
        Statement(out, "\t", "MatchingGameAttrib", p.GetMatchingGameAttrib());
        Statement(out, "\t", "MatchingOption", MatchingName(p.GetMatchingOption()));
        StatementU(out, "\t", "Weight", p.GetWeight());
        StatementU(out, "\t", "Scale", p.GetScale());
        char value[16];
        std::snprintf(value, sizeof(value), "%d", p.GetValue());
        Statement(out, "\t", "DefaultValue", value);
        if (m_version == 1)
            Pairs(out, "\t", "FitThresholds", p.GetFitThresholds());
        out += "}\n";
    }
    for (const auto& entry : m_strings) {
        const PlayNowStringPreference& p = *entry.second;
        out += "\nStringPreference {\n";
        Statement(out, "\t", "Name", p.GetName());
        Statement(out, "\t", "MatchingGameAttrib", p.GetMatchingGameAttrib());
        Statement(out, "\t", "MatchingOption", MatchingName(p.GetMatchingOption()));
        const char* method = NameOf(kVotingMethods, p.GetVotingMethod());
        Statement(out, "\t", "VotingMethod", method != nullptr ? method : "");
        StatementU(out, "\t", "Weight", p.GetWeight());
        out += "\tLabels = ";
        // Found while the labels are printed, so that the rows below can line up their numbers.
        size_t longest = 0;
        for (size_t i = 0; i < p.LabelCount(); ++i) {
            if (i != 0)
                out += ", ";
            out += p.LabelAt(i);
            longest = std::max(longest, std::strlen(p.LabelAt(i)));
        }
        out += "\n";
        for (size_t i = 0; i < p.LabelCount(); ++i) {
            out += "\n\tFitTable_My_";
            out += p.LabelAt(i);
            out += " = ";
            // Pads by the label's shortfall plus two. For labels "a" and "abc" the longest is 3,
            // so "a" gets 4 spaces and "abc" gets 2, and the first numbers start in the same
            // column. `longest` is at least each label's length, so the subtraction can't wrap.
            out.append(longest - std::strlen(p.LabelAt(i)) + 2, ' ');
            // Row i, column j, matching the order in which the parser fills the table. Three
            // decimals are kept, so 0.12345 is written as 0.123 and reads back as that.
            for (size_t j = 0; j < p.LabelCount(); ++j)
                Appendf(out, "%s%.3f", j == 0 ? "" : ",  ", double(p.FitAt(i, j)));
        }
        out += "\n\n";
        Joined(out, "DefaultValue", p.Values());
        // Follows DefaultValue, where ParseStringPreference looks for it.
        if (m_version == 1)
            Pairs(out, "\t", "FitThresholds", p.GetFitThresholds());
        out += "}\n";
    }
    return true;
}

} // namespace Vorn
