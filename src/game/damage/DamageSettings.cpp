/*
 * Turns the text of a damage settings file into the fields of a `DamageSettings`.
 * `ReadDamageSettings` builds the path and loads the file, and `ParseDamageSettingsText` cuts the
 * text into lines and tokens, looks each keyword up in `kKeys` and lets `ApplyKey` write the value
 * at the key's offset. Gravity is converted once, after the last line. The directory and the axis
 * switch are shared by the whole file and take effect at the next read. Parsing changes just the
 * fields the text names, plus gravity, so defaults must be set beforehand.
 */
#include "game/damage/DamageSettings.h"

#include "game/core/file/bFile.h"
#include "game/core/memory/bMalloc.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string gDirectory = "CARS\\Damage\\";
bool gAxisConversion = false;

enum class Kind { Int, Float, Vec3, Word };

struct Key {
    // Compared exactly, including upper and lower case.
    const char* name;
    Kind kind;
    // Byte offset of the field in `DamageSettings`. `ApplyKey` copies 4 bytes there, or 12 for a
    // Vec3, so the kind must match the field's real type.
    std::size_t offset;
};

#define DS_KEY(n, k, f) {n, Kind::k, offsetof(DamageSettings, f)}
// "PositionWeldThreshold" and "WeldThreshold" write the same field, so the later line in the text
// wins. The same holds for a repeated key.
const Key kKeys[] = {
    DS_KEY("Kr", Float, kr),
    DS_KEY("Kd", Float, kd),
    DS_KEY("Steps", Int, steps),
    DS_KEY("Gravity", Vec3, gravity),
    DS_KEY("MaxStretchPercent", Float, maxStretchPercent),
    DS_KEY("SkipFrames", Int, skipFrames),
    DS_KEY("WallAngle", Float, wallAngle),
    DS_KEY("WallAxis", Vec3, wallAxis),
    DS_KEY("CarPosition", Vec3, carPosition),
    DS_KEY("CarVelocity", Vec3, carVelocity),
    DS_KEY("CycleTime", Float, cycleTime),
    DS_KEY("CycleScenarios", Int, cycleScenarios),
    DS_KEY("StartScenario", Int, startScenario),
    DS_KEY("Scale", Float, scale),
    DS_KEY("RandomizeVertices", Float, randomizeVertices),
    DS_KEY("Integrator", Word, integrator),
    DS_KEY("SphereKd", Float, sphereKd),
    DS_KEY("SphereWallKr", Float, sphereWallKr),
    DS_KEY("UseAngleConstraints", Int, useAngleConstraints),
    DS_KEY("DrawMaxAngleKs", Float, drawMaxAngleKs),
    DS_KEY("PositionWeldThreshold", Float, positionWeldThreshold),
    DS_KEY("WeldThreshold", Float, positionWeldThreshold),
    DS_KEY("NormalWeldThreshold", Float, normalWeldThreshold),
    DS_KEY("UvWeldThreshold", Float, uvWeldThreshold),
    DS_KEY("CenterGeometry", Int, centerGeometry),
    DS_KEY("CollisionPlayback", Int, collisionPlayback),
    DS_KEY("CollisionRecord", Int, collisionRecord),
    DS_KEY("TimeScale", Float, timeScale),
    DS_KEY("TimeStart", Float, timeStart),
    DS_KEY("CreateWalls", Int, createWalls),
    DS_KEY("GeometryTransformRelativeToPivot", Int, geometryRelativeToPivot),
    DS_KEY("IsDeformable", Int, isDeformable),
    DS_KEY("GeometryCreateMesh", Int, geometryCreateMesh),
    DS_KEY("SkinMinDist", Float, skinMinDist),
    DS_KEY("SkinMaxDist", Float, skinMaxDist),
    DS_KEY("SkinFalloffBias", Float, skinFalloffBias),
    DS_KEY("SkinNormalDistFactor", Float, skinNormalDistFactor),
    DS_KEY("SkinBinormalDistFactor", Float, skinBinormalDistFactor),
    DS_KEY("SkinMaxWeights", Int, skinMaxWeights),
};
#undef DS_KEY

constexpr std::size_t kMaxLine = 511;
constexpr std::size_t kMaxToken = 255;

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The tokens of one line. A value whose token is missing reads the last token taken again,
// as the format's reader always did: a "Kd" line without a value reads "Kd" (0).
class Tokens {
public:
    explicit Tokens(const std::string& line)
    {
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && IsSeparator(line[i]))
                ++i;
            std::size_t start = i;
            while (i < line.size() && !IsSeparator(line[i]))
                ++i;
            // Separators at the end of a line leave an empty run here, which must not become a
            // token.
            if (i > start)
                mList.push_back(line.substr(start, i - start));
        }
    }
    bool Empty() const { return mList.empty(); }
    // The reference points at `mLast`, which the next call overwrites, so a caller that needs the
    // token longer must copy it. For "Gravity 1 2" the three reads give 1, 2 and 2.
    const std::string& Next()
    {
        if (mAt < mList.size())
            mLast = mList[mAt++];
        return mLast;
    }

private:
    std::vector<std::string> mList;
    std::size_t mAt = 0;
    std::string mLast;
};

void ApplyKey(const Key& key, Tokens& tokens, DamageSettings& settings)
{
    // The field is reached by byte offset and written with memcpy, so one table serves ints,
    // floats and vectors alike.
    auto* base = reinterpret_cast<unsigned char*>(&settings) + key.offset;
    switch (key.kind) {
    case Kind::Int: {
        int32_t v = std::atoi(tokens.Next().c_str());
        std::memcpy(base, &v, 4);
        break;
    }
    case Kind::Float: {
        float v = float(std::atof(tokens.Next().c_str()));
        std::memcpy(base, &v, 4);
        break;
    }
    case Kind::Vec3:
        for (int i = 0; i < 3; ++i) {
            float v = float(std::atof(tokens.Next().c_str()));
            std::memcpy(base + 4 * i, &v, 4);
        }
        break;
    // An unknown word, or a missing one (which reads "Integrator" again), leaves the field as it
    // was.
    case Kind::Word: {
        const std::string& w = tokens.Next();
        int32_t v;
        if (w == "RK4")
            v = 2;
        else if (w == "VERLET")
            v = 3;
        else
            break;
        std::memcpy(base, &v, 4);
        break;
    }
    }
}

// Works in place and is not repeatable: a second call would turn the axes and scale again. With
// the axis switch on, (0, -9.8, 0) becomes (9.8, 0, 0) before scaling.
void ConvertGravity(DamageSettings& settings)
{
    float* g = settings.gravity;
    if (gAxisConversion) {
        // All three are copied first because the assignments below overwrite components that are
        // still needed.
        const float x = g[0], y = g[1], z = g[2];
        g[0] = -y;
        g[1] = z;
        g[2] = x;
    }
    for (int i = 0; i < 3; ++i)
        g[i] *= kDamageGeometryScale;
}

} // namespace

// Gravity is left here in the file's own axes and units; parsing converts it, even when the text
// has no "Gravity" line. Fields not listed keep the values of a fresh `DamageSettings`.
void DamageSettings::SetDefaults()
{
    *this = DamageSettings{};
    parametersPresent = 0;
    kr = 0.01f;
    kd = 2.0f;
    steps = 5;
    gravity[0] = 0.0f, gravity[1] = -9.8f, gravity[2] = 0.0f;
    maxStretchPercent = 0.01f;
    skipFrames = 0;
    wallAngle = 0.0f;
    wallAxis[0] = 0.0f, wallAxis[1] = 1.0f, wallAxis[2] = 0.0f;
    cycleTime = 5.0f;
    cycleScenarios = 0;
    startScenario = 1;
    scale = 1.0f;
    randomizeVertices = 0.0f;
    // The same value `ApplyKey` stores for "VERLET".
    integrator = 3;
    sphereKd = 0.001f;
    sphereWallKr = 0.5f;
    useAngleConstraints = 1;
    drawMaxAngleKs = 50.0f;
    positionWeldThreshold = 0.1f;
    normalWeldThreshold = 1000.0f;
    uvWeldThreshold = 1000.0f;
    centerGeometry = 1;
    collisionPlayback = 0;
    collisionRecord = 0;
    timeScale = 1.0f;
    timeStart = 0.0f;
    reserved[0] = 1.0f;
    createWalls = 0;
    geometryRelativeToPivot = 0;
    isDeformable = 0;
    geometryCreateMesh = 1;
    skinMinDist = 0.0f;
    skinMaxDist = 0.2f;
    skinFalloffBias = -1.0f;
    skinNormalDistFactor = 1.0f;
    skinBinormalDistFactor = 1.0f;
    skinMaxWeights = 4;
}

void SetDamageSettingsDirectory(const char* directory) { gDirectory = directory ? directory : ""; }
const char* GetDamageSettingsDirectory() { return gDirectory.c_str(); }
void SetDamageAxisConversion(bool on) { gAxisConversion = on; }
bool GetDamageAxisConversion() { return gAxisConversion; }

void ParseDamageSettingsText(const char* text, std::size_t length, DamageSettings& settings)
{
    bool inParameters = false;
    std::size_t at = 0;
    // The length is tested before the character is read, so the text needs no closing NUL; a NUL
    // inside it ends parsing early.
    auto atEnd = [&] { return at >= length || text[at] == '\0'; };
    while (!atEnd()) {
        // A run of CR and LF is one separator; at most kMaxLine characters of a line at a time.
        while (!atEnd() && (text[at] == '\r' || text[at] == '\n'))
            ++at;
        if (atEnd())
            break;
        std::size_t start = at;
        // A longer line is not dropped: of 600 characters, the first 511 are one line and the
        // other 89 are parsed as the next, their first token taken as a keyword.
        while (!atEnd() && text[at] != '\r' && text[at] != '\n' && at - start < kMaxLine)
            ++at;
        Tokens tokens(std::string(text + start, at - start));
        if (tokens.Empty())
            continue;
        // A copy, since `ApplyKey` calls `Next` again while reading the values.
        const std::string keyword = tokens.Next();
        // Ends the parameter block; later keys are ignored until another "Parameters" line.
        if (keyword == "newmtl") {
            inParameters = false;
            continue;
        }
        if (keyword == "Parameters") {
            inParameters = true;
            settings.parametersPresent = 1;
            continue;
        }
        // Only a "#" standing alone as the first token is caught here; "#Kr" is skipped because it
        // matches no key.
        if (!inParameters || keyword == "#" || keyword.size() > kMaxToken)
            continue;
        for (const Key& key : kKeys) {
            if (keyword == key.name) {
                ApplyKey(key, tokens, settings);
                break;
            }
        }
    }
    ConvertGravity(settings);
}

// On false the settings are untouched, so gravity is also still unconverted. An empty file that
// loads counts as success.
bool ReadDamageSettings(const char* name, DamageSettings& settings)
{
    if (!name)
        return false;
    // Any directory in the name is dropped: "a/b\c.txt" is looked up as "c.txt" in the settings
    // directory.
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    std::string path = gDirectory;
    if (path.empty() || (path.back() != '\\' && path.back() != '/'))
        path += '\\';
    path += base;
    if (path.size() > kMaxDamageSettingsPath)
        return false;

    int size = 0;
    void* block = bGetFile(path.c_str(), &size, 0);
    if (!block)
        return false;
    // A negative size must become 0 here, as the cast would turn it into a huge length.
    ParseDamageSettingsText(static_cast<const char*>(block), size > 0 ? std::size_t(size) : 0, settings);
    // Parsing has copied every value out, so nothing points into the block any more.
    bFree(block);
    return true;
}
