/*
 * Splits a script into tokens once and then serves them through a cursor. Read stores the
 * unquoted, NUL-terminated text per file and appends the tokens to one common list, so an included
 * file's tokens follow directly after its name. A backward pass then gives each token its distance
 * to the next command, which GetNextCommand uses to skip arguments. The argument getters move the
 * same cursor and stop at a command. Errors go through Report, which keeps the latest message or
 * stops the program.
 */
#include "game/core/commandscript/CommandScript.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "game/core/string/bString.h"
#include "host/Fatal.h"

namespace {

bool ReadLocalFile(const char* name, std::string& contents)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    contents = ss.str();
    return true;
}

// Shared by all scripts and called while a script is constructed, so a replacement must be set
// before that.
CommandScript::FileReader g_reader = &ReadLocalFile;
char g_location[256];

// Commas and equals signs separate like blanks: "A=1,2" reads as the three tokens A, 1 and 2.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '='; }

} // namespace

void CommandScript::SetFileReader(FileReader reader) { g_reader = reader ? reader : &ReadLocalFile; }

CommandScript::CommandScript(const char* fileName, bool abortOnError) : mAbortOnError(abortOnError)
{
    std::string text;
    // A failed read drops whatever the reader left in text; the script is then empty and no error
    // is reported.
    if (!fileName || !g_reader(fileName, text))
        text.clear();
    Read(fileName ? fileName : "", text, false);
}

CommandScript::CommandScript(const char* name, const char* text, bool abortOnError) : mAbortOnError(abortOnError)
{
    Read(name ? name : "", text ? std::string(text) : std::string(), false);
}

// Returns to the caller unless mAbortOnError is set, so callers must still produce a fallback
// value.
void CommandScript::Report(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(mError, sizeof mError, format, args);
    va_end(args);
    if (mAbortOnError)
        host::FatalStop(mError);
}

void CommandScript::GrowIfFull()
{
    // Grows by about a third, 36 to 49 for instance; the + 1 lets a capacity of 0 grow too.
    if (mTokens.size() == mTokens.capacity())
        mTokens.reserve(mTokens.capacity() * 4 / 3 + 1);
}

void CommandScript::Read(const char* name, const std::string& source, bool nested)
{
    if (!nested) {
        mFiles.clear();
        mTokens.clear();
    }
    if (mFiles.size() >= size_t(kMaxFiles)) {
        Report("Init: Too many nested INCLUDESCRIPT commands at %s\n", GetLocation());
        return;
    }
    // The buffer is reached through this index, not a reference, because a nested Read adds to
    // mFiles and may move its elements.
    const uint8_t fileIndex = uint8_t(mFiles.size());
    mFiles.emplace_back();
    std::snprintf(mFiles.back().name, kFileNameLength, "%s", name);
    // Token text never exceeds the source (quotes and separators only shrink it).
    const size_t length = strnlen(source.data(), source.size()); // a NUL ends the script
    // The extra byte is for the last terminator: "A B" has 3 characters and is stored as A, NUL,
    // B, NUL.
    mFiles.back().text.assign(length + 1, 0);
    if (!nested)
        mTokens.reserve(length / 16 + 32);
    mCursor = 0;

    const char* s = source.data();
    size_t i = 0;
    uint32_t line = 1;
    size_t written = 0;
    while (i < length) {
        // Separators and comments between tokens.
        if (IsSeparator(s[i])) {
            if (s[i] == '\n')
                ++line;
            ++i;
            continue;
        }
        // Comments are recognised only where a token could start, so a//b is one token. The
        // newline is left for the separator branch to count.
        if (s[i] == '/' && i + 1 < length && s[i + 1] == '/') {
            while (i < length && s[i] != '\n')
                ++i;
            continue;
        }
        // Quoted text may span lines, so the token keeps the line it starts on.
        const uint32_t tokenLine = line;
        const size_t start = written;
        bool quoted = false;
        // Quotes may open and close anywhere in a token, and a doubled quote inside them stands
        // for one: "a ""b"" c" becomes a "b" c. An empty pair gives an empty token.
        while (i < length && (quoted || !IsSeparator(s[i]))) {
            if (s[i] == '"') {
                if (quoted && i + 1 < length && s[i + 1] == '"') {
                    mFiles[fileIndex].text[written++] = '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (s[i] == '\n')
                ++line;
            mFiles[fileIndex].text[written++] = s[i++];
        }
        char* token = mFiles[fileIndex].text.data() + start;
        mFiles[fileIndex].text[written++] = 0;
        const size_t tokenLength = written - 1 - start;
        // The colon decides even when the token was quoted. Upper-casing here lets the strcmp with
        // INCLUDESCRIPT: below match any letter case.
        const bool isCommand = tokenLength > 0 && token[tokenLength - 1] == ':';
        if (isCommand)
            for (char* p = token; *p; ++p)
                if (*p >= 'a' && *p <= 'z')
                    *p = char(*p - 'a' + 'A');
        GrowIfFull();
        mTokens.push_back({fileIndex, uint8_t(isCommand), 0, uint32_t(start), tokenLine});
        const size_t n = mTokens.size();
        // Only the first argument after the command names a file, and both tokens stay in the
        // list.
        if (!isCommand && n >= 2 && mTokens[n - 2].isCommand && std::strcmp(TokenText(n - 2), "INCLUDESCRIPT:") == 0) {
            std::string includeName = token; // the token text may move when files are added
            Include(includeName.c_str());
        }
    }

    if (!nested) {
        // Each token's distance leads to the next command after it (a command's to the one after).
        size_t next = mTokens.size();
        // Runs once all included tokens are in place. For A: 1 2 B: the distances are 3, 2, 1 and
        // 1, the last leading to the end of the list.
        for (size_t k = mTokens.size(); k-- > 0;) {
            mTokens[k].toNextCommand = uint32_t(next - k);
            if (mTokens[k].isCommand)
                next = k;
        }
        mCursor = 0;
    }
}

void CommandScript::Include(const char* name)
{
    for (const File& f : mFiles)
        if (bStrICmp(f.name, name) == 0)
            return; // each file once: this also ends include cycles
    if (mFiles.size() + 1 > size_t(kMaxFiles)) {
        Report("HandleIncludeScript: Too many nested INCLUDESCRIPT commands at %s\n", GetLocation());
        return;
    }
    std::string text;
    if (!g_reader(name, text))
        text.clear();
    Read(name, text, true);
}

const char* CommandScript::GetLocation() const
{
    if (mCursor == 0 || mTokens.empty())
        std::snprintf(g_location, sizeof g_location, "%s", mFiles.empty() ? "" : mFiles[0].name);
    else {
        // The cursor stands one past the token last read, hence the - 1.
        const Token& t = mTokens[std::min(mCursor, mTokens.size()) - 1];
        std::snprintf(g_location, sizeof g_location, "line %d in %s", int(t.line), mFiles[t.file].name);
    }
    return g_location;
}

const char* CommandScript::GetNextCommand()
{
    while (mCursor < mTokens.size()) {
        if (mTokens[mCursor].isCommand)
            return TokenText(mCursor++);
        // Jumps from an argument straight to the next command or to the end.
        mCursor += mTokens[mCursor].toNextCommand;
    }
    return nullptr;
}

// Searches forward from the cursor only, and name must include the colon, which the token text
// keeps.
const char* CommandScript::FindCommand(const char* name)
{
    while (const char* command = GetNextCommand())
        if (bStrICmp(command, name) == 0)
            return command;
    return nullptr;
}

// Searches from the start whatever the cursor was. A missing command is reported, while a command
// without arguments gives null silently.
const char* CommandScript::GetCommandArgument(const char* name)
{
    mCursor = 0;
    if (!FindCommand(name)) {
        Report("Could not find command %s in %s\n", name, mFiles.empty() ? "" : mFiles[0].name);
        return nullptr;
    }
    return HasArgument() ? TokenText(mCursor++) : nullptr;
}

bool CommandScript::HasArgument() const { return mCursor < mTokens.size() && !mTokens[mCursor].isCommand; }

const char* CommandScript::GetNextArgument()
{
    if (!HasArgument()) {
        Report("Not enough arguments in %s\n", GetLocation());
        return nullptr;
    }
    return TokenText(mCursor++);
}

// A missing or unrecognised argument is reported and gives 0; the unrecognised one is still
// consumed. A leading plus sign is not accepted.
int CommandScript::GetInt()
{
    const char* a = GetNextArgument();
    if (!a)
        return 0;
    if (bStrICmp(a, "yes") == 0 || bStrICmp(a, "true") == 0)
        return 1;
    if (bStrICmp(a, "no") == 0 || bStrICmp(a, "false") == 0)
        return 0;
    if ((a[0] == '0' && a[1] == 'x') || (a[0] >= '0' && a[0] <= '9') || a[0] == '-')
        return bAtoI(a);
    Report("Expected a number but found %s in %s\n", a, GetLocation());
    return 0;
}

int16_t CommandScript::GetShort()
{
    const int v = GetInt();
    // The range covers signed and unsigned shorts, so 65535 passes and comes back as -1. Without
    // aborting, 70000 is reported and returned as its low 16 bits, 4464.
    if (v < -32768 || v > 65535)
        Report("Parameter %d wouldn't fit into short in %s\n", v, GetLocation());
    return int16_t(uint16_t(uint32_t(v) & 0xFFFF));
}

// Unlike GetInt, it passes the text to bAtoF without checking that it looks like a number.
float CommandScript::GetFloat()
{
    const char* a = GetNextArgument();
    return a ? bAtoF(a) : 0.0f;
}

void CommandScript::GetVector3(float out[3])
{
    out[0] = GetFloat();
    out[1] = GetFloat();
    out[2] = GetFloat();
}
