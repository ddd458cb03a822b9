/*
 * Turns the text of attachment blocks into AttachmentRecord values. ReadSocketDefaults loads the
 * file and hands it to ParseSocketDefaultsText, which cuts it into lines, starts a record at a
 * block header, passes property lines to ParsePartProperty and appends the record at the closing
 * brace. ParsePartProperty finds the key and stores its values, leaving the axis limits to
 * ParseConstrain. Other parts and attachments are kept as name keys only. Position axes depend on
 * GetDamageAxisConversion, so that setting has to be in place before parsing.
 */
#include "game/damage/AttachmentRecord.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"
#include "game/damage/DamageSettings.h"
#include "game/damage/NameKey.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

AttachmentRecord::AttachmentRecord()
{
    bIdentityMatrix(&restTransform);
    transform = inverseTransform = localTransform = restTransform;
    // An axis that no Constrain line names keeps these values: both ranges closed at 0, with
    // strength 1000.
    for (auto& level : constraints)
        for (auto& axis : level) {
            axis[kAMin] = axis[kAMax] = axis[kBMin] = axis[kBMax] = 0.0f;
            axis[kAStrength] = axis[kBStrength] = 1000.0f;
        }
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Never yields an empty token, which lets ParsePartProperty look at a token's first character
// without a length test.
std::vector<std::string> SplitBlanks(const char* s)
{
    std::vector<std::string> out;
    while (*s) {
        while (*s && IsBlank(*s))
            ++s;
        const char* start = s;
        while (*s && !IsBlank(*s))
            ++s;
        if (s > start)
            out.emplace_back(start, std::size_t(s - start));
    }
    return out;
}

bool EqualNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

bool StartsNoCase(const std::string& a, const char* prefix)
{
    return strncasecmp(a.c_str(), prefix, std::strlen(prefix)) == 0;
}

enum class Prop {
    None, Attach, BreakInstead, BreakAfter, DamageTarget, Radius, WindDownForce, DamageLevelMul,
    LinkDamageLevel, DamageLevel, ConstraintLevel, DamageAmount, Broken, BreakInRoll, HasLatch,
    ReportThreshold, Constrain
};

// The property a token names; `digit` receives the character that follows a numbered key
// ("DamageLevel1", "Constrain2"), 0 for "Constrain" alone.
Prop KeyOf(const std::string& t, char& digit)
{
    // Whole names are tried before numbered prefixes. A numbered key is exactly one character
    // longer than its prefix: "DamageLevel1" gives digit '1', while bare "DamageLevel" matches
    // nothing. The extra character may be anything here; LevelDigit judges it later.
    struct Plain { const char* name; Prop prop; };
    static const Plain kPlain[] = {
        {"Attach", Prop::Attach}, {"BreakInstead", Prop::BreakInstead}, {"BreakAfter", Prop::BreakAfter},
        {"DamageTarget", Prop::DamageTarget}, {"Radius", Prop::Radius}, {"WindDownForce", Prop::WindDownForce},
        {"DamageLevelMul", Prop::DamageLevelMul}, {"LinkDamageLevel", Prop::LinkDamageLevel},
        {"ConstraintLevel", Prop::ConstraintLevel}, {"DamageAmount", Prop::DamageAmount}, {"Broken", Prop::Broken},
        {"BreakInRoll", Prop::BreakInRoll}, {"HasLatchProperties", Prop::HasLatch}, {"Constrain", Prop::Constrain},
    };
    digit = 0;
    for (const Plain& p : kPlain)
        if (EqualNoCase(t, p.name))
            return p.prop;
    struct Numbered { const char* prefix; Prop prop; };
    static const Numbered kNumbered[] = {
        {"DamageLevel", Prop::DamageLevel}, {"ReportThreshold", Prop::ReportThreshold}, {"Constrain", Prop::Constrain},
    };
    for (const Numbered& n : kNumbered) {
        const std::size_t len = std::strlen(n.prefix);
        if (t.size() == len + 1 && StartsNoCase(t, n.prefix)) {
            digit = t[len];
            return n.prop;
        }
    }
    return Prop::None;
}

// Reads the number at the start of the token and ignores what follows, so "0.5abc" gives 0.5.
// `out` is written only on success, which lets callers put a default in it first.
bool ReadFloat(const std::string& s, float& out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    if (end == s.c_str())
        return false;
    out = v;
    return true;
}

bool ReadInt(const std::string& s, int& out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    // A stale ERANGE from an earlier call would reject a good number. The INT32 bounds below
    // matter where long has 64 bits.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = int(v);
    return true;
}

// "Position.XZ" or "Rotation.y": the axes selected, in storage order; empty on a bad target.
bool ConstrainTarget(const std::string& target, bool selected[kConstraintAxes])
{
    const std::size_t dot = target.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string kind = target.substr(0, dot);
    const bool position = EqualNoCase(kind, "Position");
    if (!position && !EqualNoCase(kind, "Rotation"))
        return false;
    // Rotation letters are not converted. With conversion on, "Position.XZ" marks axes 2 and 1,
    // while "Rotation.XZ" marks 3 and 5.
    const bool convert = position && GetDamageAxisConversion();
    for (std::size_t i = dot + 1; i < target.size(); ++i) {
        int axis;
        switch (target[i]) {
        case 'X': case 'x': axis = 0; break;
        case 'Y': case 'y': axis = 1; break;
        case 'Z': case 'z': axis = 2; break;
        default: continue;
        }
        // The file's Z-up position axes: X is stored on z, Y on x, Z on y.
        if (convert)
            axis = (axis == 0) ? 2 : (axis == 1) ? 0 : 1;
        selected[position ? axis : 3 + axis] = true;
    }
    return true;
}

// `v` is a target followed by name and value pairs; each value goes to every selected axis of the
// level. Without conversion, "Position.X AMin -0.1 AMax 0.1" sets parameters 0 and 1 of axis 0.
// Pairs ahead of a bad one are already stored when this returns false.
bool ParseConstrain(AttachmentRecord& r, int level, const std::vector<std::string>& v)
{
    if (v.empty())
        return false;
    bool selected[kConstraintAxes] = {};
    if (!ConstrainTarget(v[0], selected))
        return false;
    static const char* const kNames[kConstraintParamCount] = {"AMin", "AMax", "AStrength", "BMin", "BMax", "BStrength"};
    for (std::size_t i = 1; i < v.size(); i += 2) {
        const std::string& name = v[i];
        if (name.size() > 9)
            return false;
        int param = -1;
        for (int p = 0; p < kConstraintParamCount; ++p)
            if (EqualNoCase(name, kNames[p]))
                param = p;
        float value;
        if (param < 0 || i + 1 >= v.size() || !ReadFloat(v[i + 1], value))
            return false;
        for (int a = 0; a < kConstraintAxes; ++a)
            if (selected[a])
                r.constraints[level][a][param] = value;
    }
    return true;
}

// 0-2 for the characters '0'-'2', -1 otherwise.
int LevelDigit(char c) { return (c >= '0' && c <= '2') ? c - '0' : -1; }

} // namespace

// The first token that names a property is the key, and words before it are skipped. A blank must
// part the key from the equals sign: "Radius = 0.5" and "Radius =0.5" both set 0.5, whereas
// "Radius=0.5" is one unknown token and has no effect.
bool ParsePartProperty(AttachmentRecord& r, const char* line)
{
    const std::vector<std::string> tokens = SplitBlanks(line ? line : "");
    if (tokens.empty() || tokens[0].rfind("//", 0) == 0)
        return true;
    std::size_t keyAt = 0;
    char digit = 0;
    Prop prop = Prop::None;
    for (; keyAt < tokens.size(); ++keyAt)
        if ((prop = KeyOf(tokens[keyAt], digit)) != Prop::None)
            break;
    if (prop == Prop::None)
        return true;
    // "key = values...": the "=" may stand alone or lead the first value.
    std::vector<std::string> v(tokens.begin() + std::ptrdiff_t(keyAt) + 1, tokens.end());
    if (v.empty() || v[0][0] != '=')
        return false;
    // Dropping a lone "=" can leave `v` empty, as can the comment cut below, so the cases test for
    // missing values themselves.
    if (v[0].size() > 1)
        v[0].erase(0, 1);
    else
        v.erase(v.begin());
    // Values end at a trailing comment.
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i].rfind("//", 0) == 0) {
            v.resize(i);
            break;
        }

    float f = 0.0f;
    int n = 0;
    switch (prop) {
    case Prop::None:
        return true;
    case Prop::Attach:
        if (v.size() < 2)
            return false;
        r.anchorPartKey = MakeNameKey(v[0].c_str());
        r.heldPartKey = MakeNameKey(v[1].c_str());
        return true;
    case Prop::BreakInstead:
        if (v.empty())
            return false;
        r.breakInsteadValue = 1.0f;
        if (v.size() > 1)
            ReadFloat(v[1], r.breakInsteadValue);
        r.breakInsteadKey = MakeNameKey(v[0].c_str());
        return true;
    case Prop::BreakAfter:
        if (v.empty())
            return false;
        // One value serves both targets: the last number given wins, and a missing or unreadable
        // one leaves the earlier value in place.
        if (v.size() > 1)
            ReadFloat(v[1], r.breakAfterValue);
        // A block holds two BreakAfter targets; a third is ignored.
        if (r.breakAfterCount < 2)
            r.breakAfterKeys[r.breakAfterCount++] = MakeNameKey(v[0].c_str());
        return true;
    case Prop::DamageTarget:
        if (v.empty())
            return false;
        if (r.damageTargetCount < 3)
            r.damageTargetKeys[r.damageTargetCount++] = MakeNameKey(v[0].c_str());
        return true;
    case Prop::LinkDamageLevel:
        if (v.empty())
            return false;
        r.linkDamageLevelKey = MakeNameKey(v[0].c_str());
        return true;
    case Prop::Radius:
    case Prop::WindDownForce:
    case Prop::DamageLevelMul:
    case Prop::DamageAmount:
        // Three of these keys store the number as read; a DamageLevelMul of 4 is stored as 0.25.
        if (v.empty() || !ReadFloat(v[0], f))
            return false;
        if (prop == Prop::Radius)
            r.radius = f;
        else if (prop == Prop::WindDownForce)
            r.windDownForce = f;
        else if (prop == Prop::DamageAmount)
            r.damageAmount = f;
        else if (f != 0.0f) // a multiplier of 0 would divide by zero: keep 1
            r.damageLevelMul = 1.0f / f;
        return true;
    case Prop::DamageLevel:
    case Prop::ReportThreshold: {
        const int level = LevelDigit(digit);
        if (level < 0 || v.empty() || !ReadFloat(v[0], f))
            return false;
        (prop == Prop::DamageLevel ? r.damageLevels : r.reportThresholds)[level] = f;
        return true;
    }
    case Prop::ConstraintLevel:
        // The level indexes `constraints`, so the range is tested on the int; after narrowing to
        // uint8_t, 256 would pass as 0.
        if (v.empty() || !ReadInt(v[0], n) || n < 0 || n >= kConstraintLevels)
            return false;
        r.constraintLevel = uint8_t(n);
        return true;
    case Prop::Broken:
    case Prop::BreakInRoll:
    case Prop::HasLatch: {
        if (v.empty() || !ReadInt(v[0], n))
            return false;
        const uint8_t bit = prop == Prop::Broken ? kAttachBroken : prop == Prop::BreakInRoll ? kAttachBreakInRoll : kAttachHasLatch;
        // A zero leaves the flag as it was: these lines can set a bit but not clear one.
        if (n)
            r.flags |= bit;
        return true;
    }
    case Prop::Constrain: {
        // Bare "Constrain" has the number 0 as its digit, not the character '0', and means level
        // 0. "Constrain3" fails.
        const int level = digit ? LevelDigit(digit) : 0;
        if (level < 0)
            return false;
        return ParseConstrain(r, level, v);
    }
    }
    return true;
}

// `open` holds from a block's header to its closing brace, and `skipping` marks a block whose
// header lacks ATTACHMENT_. The text ends at `length` or at the first NUL. A record reaches `out`
// only at its closing brace, so a block still open at the end of the text is dropped.
bool ParseSocketDefaultsText(const char* text, std::size_t length, std::vector<AttachmentRecord>& out, std::string* error)
{
    constexpr std::size_t kMaxLine = 1024;
    AttachmentRecord current;
    bool open = false;
    bool skipping = false;
    std::size_t at = 0;
    int lineNumber = 0;
    auto atEnd = [&] { return at >= length || text[at] == '\0'; };
    while (!atEnd()) {
        const std::size_t start = at;
        // A line longer than 1024 characters is taken in pieces, each handled and counted as a
        // line of its own.
        while (!atEnd() && text[at] != '\n' && at - start < kMaxLine)
            ++at;
        std::string line(text + start, at - start);
        if (!atEnd() && text[at] == '\n')
            ++at;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::size_t first = 0;
        while (first < line.size() && (IsBlank(line[first])))
            ++first;
        if (first == line.size())
            continue;
        // The whole line is passed over with the brace, so a header has to stand on a line without
        // "{".
        if (line.compare(first, 2, "//") == 0 || line.find('{') != std::string::npos)
            continue;
        if (line.find('}') != std::string::npos) {
            if (open && !skipping)
                out.push_back(current);
            open = false;
            skipping = false;
            continue;
        }
        // A line without an equals sign is a header, even inside a block: the record starts afresh
        // and what an unclosed block had gathered is lost.
        if (line.find('=') == std::string::npos) {
            current = AttachmentRecord();
            open = true;
            const std::size_t a = line.find("ATTACHMENT_");
            skipping = a == std::string::npos;
            if (!skipping) {
                // 11 is the length of "ATTACHMENT_". RIGID_ sets the flag and also stays in the
                // key: ATTACHMENT_RIGID_HOOD is keyed as "RIGID_HOOD".
                std::string name = line.substr(a + 11);
                while (!name.empty() && (IsBlank(name.back()) || name.back() == '\r'))
                    name.pop_back();
                if (name.rfind("RIGID_", 0) == 0)
                    current.flags |= kAttachRigid;
                current.nameKey = MakeNameKey(name.c_str());
            }
            continue;
        }
        if (!open || skipping)
            continue;
        if (!ParsePartProperty(current, line.c_str())) {
            if (error)
                *error = "line " + std::to_string(lineNumber) + ": bad property: " + line;
            return false;
        }
    }
    return true;
}

bool ReadSocketDefaults(const char* path, std::vector<AttachmentRecord>& out, std::string* error)
{
    int size = 0;
    void* block = path ? bGetFile(path, &size, 0) : nullptr;
    if (!block) {
        if (error)
            *error = std::string("cannot open ") + (path ? path : "(null)");
        return false;
    }
    // The length bounds the parse, so the block needs no closing NUL, and a size of 0 succeeds
    // with no records. The block can be freed on either result because records and error text hold
    // copies.
    const bool ok = ParseSocketDefaultsText(static_cast<const char*>(block), size > 0 ? std::size_t(size) : 0, out, error);
    bFree(block);
    return ok;
}
