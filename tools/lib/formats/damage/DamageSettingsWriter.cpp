/*
 * Turns a DamageSettings structure into text, one key and its value per line. The overloaded Line
 * helpers pick the number format from the field's type, and the writer calls them in a fixed key
 * order. Gravity is the one value transformed on the way out; the others are printed as stored.
 */
#include "formats/damage/DamageSettingsWriter.h"

#include <cstdio>

namespace {

// Nine significant digits are enough for a float to survive the trip through text unchanged.
void Line(std::string& out, const char* key, float v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s %.9g\n", key, double(v));
    out += buf;
}
void Line(std::string& out, const char* key, int32_t v)
{
    out += std::string(key) + " " + std::to_string(v) + "\n";
}
// Taking the array by reference fixes its length at three, so an array of another size does not
// compile here.
void Line(std::string& out, const char* key, const float (&v)[3])
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %.9g %.9g %.9g\n", key, double(v[0]), double(v[1]), double(v[2]));
    out += buf;
}

} // namespace

std::string WriteDamageSettingsText(const DamageSettings& s, bool axisConversion, const char* materialName)
{
    std::string out;
    out += "# damage settings\n";
    out += std::string("newmtl ") + (materialName ? materialName : "default") + "\n";
    out += "Ka 1 1 1\n";
    // Without parameters the text ends after the comment and the two material lines, and no
    // "Parameters" line appears.
    if (!s.parametersPresent)
        return out;
    out += "Parameters\n";
    Line(out, "Kr", s.kr);
    Line(out, "Kd", s.kd);
    Line(out, "Steps", s.steps);
    // Undo the reader's conversion: game (gx, gy, gz) = scale * (-y, z, x) with conversion on.
    float g[3];
    // The division and products run in double, and the result is rounded to float once, at the
    // end.
    const double inv = 1.0 / double(kDamageGeometryScale);
    if (axisConversion) {
        // Solves the equation above for x, y and z: x comes from gz, y from -gx and z from gy. A
        // stored gravity of (0, -9.8, 0) therefore lands on the third text component, as about
        // -980 at a scale of 0.01.
        g[0] = float(double(s.gravity[2]) * inv);
        g[1] = float(-double(s.gravity[0]) * inv);
        g[2] = float(double(s.gravity[1]) * inv);
    } else {
        for (int i = 0; i < 3; ++i)
            g[i] = float(double(s.gravity[i]) * inv);
    }
    Line(out, "Gravity", g);
    Line(out, "MaxStretchPercent", s.maxStretchPercent);
    Line(out, "SkipFrames", s.skipFrames);
    Line(out, "WallAngle", s.wallAngle);
    Line(out, "WallAxis", s.wallAxis);
    Line(out, "CarPosition", s.carPosition);
    Line(out, "CarVelocity", s.carVelocity);
    Line(out, "CycleTime", s.cycleTime);
    Line(out, "CycleScenarios", s.cycleScenarios);
    Line(out, "StartScenario", s.startScenario);
    Line(out, "Scale", s.scale);
    Line(out, "RandomizeVertices", s.randomizeVertices);
    // Just the values 2 and 3 have a keyword. For any other value the line is left out, so the
    // text does not carry it.
    if (s.integrator == 2)
        out += "Integrator RK4\n";
    else if (s.integrator == 3)
        out += "Integrator VERLET\n";
    Line(out, "SphereKd", s.sphereKd);
    Line(out, "SphereWallKr", s.sphereWallKr);
    Line(out, "UseAngleConstraints", s.useAngleConstraints);
    Line(out, "DrawMaxAngleKs", s.drawMaxAngleKs);
    Line(out, "PositionWeldThreshold", s.positionWeldThreshold);
    Line(out, "NormalWeldThreshold", s.normalWeldThreshold);
    Line(out, "UvWeldThreshold", s.uvWeldThreshold);
    Line(out, "CenterGeometry", s.centerGeometry);
    Line(out, "CollisionPlayback", s.collisionPlayback);
    Line(out, "CollisionRecord", s.collisionRecord);
    Line(out, "TimeScale", s.timeScale);
    Line(out, "TimeStart", s.timeStart);
    Line(out, "CreateWalls", s.createWalls);
    Line(out, "GeometryTransformRelativeToPivot", s.geometryRelativeToPivot);
    Line(out, "IsDeformable", s.isDeformable);
    Line(out, "GeometryCreateMesh", s.geometryCreateMesh);
    Line(out, "SkinMinDist", s.skinMinDist);
    Line(out, "SkinMaxDist", s.skinMaxDist);
    Line(out, "SkinFalloffBias", s.skinFalloffBias);
    Line(out, "SkinNormalDistFactor", s.skinNormalDistFactor);
    Line(out, "SkinBinormalDistFactor", s.skinBinormalDistFactor);
    Line(out, "SkinMaxWeights", s.skinMaxWeights);
    return out;
}
