#pragma once
// Tuning values of one deformable damage part: its particle lattice, vertex welding and render
// skin. Filled from a small material-library style text file whose "Parameters" section holds
// key/value lines. The record is stored byte for byte inside lattices and socket settings
// entries, so its layout is fixed: 204 bytes, every field 4 bytes, little-endian.
#include <cstddef>
#include <cstdint>

struct DamageSettings {
    uint8_t parametersPresent;      // 1 once a "Parameters" line was read
    uint8_t pad[3];
    float kr;                       // "Kr"
    float kd;                       // "Kd": damping; the lattice keeps 1 - Kd of its velocity
    int32_t steps;                  // "Steps"
    float gravity[3];               // "Gravity", converted to game axes and scale after reading
    float maxStretchPercent;        // "MaxStretchPercent"
    int32_t skipFrames;             // "SkipFrames"
    float wallAngle;                // "WallAngle"
    float wallAxis[3];              // "WallAxis"
    float carPosition[3];           // "CarPosition"
    float carVelocity[3];           // "CarVelocity"
    float cycleTime;                // "CycleTime"
    int32_t cycleScenarios;         // "CycleScenarios"
    int32_t startScenario;          // "StartScenario"
    float scale;                    // "Scale": scales the part's pivot translation
    float randomizeVertices;        // "RandomizeVertices": weld jitter amplitude
    int32_t integrator;             // "Integrator": 2 = RK4, 3 = Verlet
    float sphereKd;                 // "SphereKd"
    float sphereWallKr;             // "SphereWallKr"
    int32_t useAngleConstraints;    // "UseAngleConstraints"
    float drawMaxAngleKs;           // "DrawMaxAngleKs"
    float positionWeldThreshold;    // "PositionWeldThreshold" or "WeldThreshold"
    float normalWeldThreshold;      // "NormalWeldThreshold"
    float uvWeldThreshold;          // "UvWeldThreshold"
    int32_t centerGeometry;         // "CenterGeometry"
    int32_t collisionPlayback;      // "CollisionPlayback"
    int32_t collisionRecord;        // "CollisionRecord"
    float timeScale;                // "TimeScale"
    float timeStart;                // "TimeStart"
    float reserved[4];              // no key; defaults 1, 0, 0, 0
    int32_t createWalls;            // "CreateWalls"
    int32_t geometryRelativeToPivot; // "GeometryTransformRelativeToPivot"
    int32_t isDeformable;           // "IsDeformable"
    int32_t geometryCreateMesh;     // "GeometryCreateMesh"
    float skinMinDist;              // "SkinMinDist"
    float skinMaxDist;              // "SkinMaxDist"
    float skinFalloffBias;          // "SkinFalloffBias"
    float skinNormalDistFactor;     // "SkinNormalDistFactor"
    float skinBinormalDistFactor;   // "SkinBinormalDistFactor"
    int32_t skinMaxWeights;         // "SkinMaxWeights"

    // Every field to its default, the parameters-present flag included (0).
    void SetDefaults();
};

static_assert(sizeof(DamageSettings) == 204);
static_assert(offsetof(DamageSettings, kr) == 4);
static_assert(offsetof(DamageSettings, gravity) == 16);
static_assert(offsetof(DamageSettings, wallAxis) == 40);
static_assert(offsetof(DamageSettings, carVelocity) == 64);
static_assert(offsetof(DamageSettings, scale) == 88);
static_assert(offsetof(DamageSettings, integrator) == 96);
static_assert(offsetof(DamageSettings, positionWeldThreshold) == 116);
static_assert(offsetof(DamageSettings, timeStart) == 144);
static_assert(offsetof(DamageSettings, reserved) == 148);
static_assert(offsetof(DamageSettings, createWalls) == 164);
static_assert(offsetof(DamageSettings, isDeformable) == 172);
static_assert(offsetof(DamageSettings, skinMinDist) == 180);
static_assert(offsetof(DamageSettings, skinMaxWeights) == 200);

// The geometry scale shared with the damage geometry loader: file units to metres.
constexpr float kDamageGeometryScale = 0.01f;
// Longest settings path accepted (directory, separator and base name).
constexpr std::size_t kMaxDamageSettingsPath = 259;

// The folder settings files are read from; "CARS\Damage\" once the damage loader has run.
void SetDamageSettingsDirectory(const char* directory);
const char* GetDamageSettingsDirectory();
// The authoring tool's Z-up axes to the game's Y-up axes for gravity; once on, it stays on.
void SetDamageAxisConversion(bool on);
bool GetDamageAxisConversion();

// Reads the settings file for `name` (its base name, in the settings folder) into `settings`,
// over the values already there. False when the file cannot be opened or the path would be too
// long; the record is then untouched.
bool ReadDamageSettings(const char* name, DamageSettings& settings);
// The parse of a settings text (terminated at `length` or a zero byte) and the gravity
// conversion that follows every successful read.
void ParseDamageSettingsText(const char* text, std::size_t length, DamageSettings& settings);
