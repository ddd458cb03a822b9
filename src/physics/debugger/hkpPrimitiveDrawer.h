#pragma once
// Arrows, oriented points, arcs, planes and cones drawn as lines through one display handler;
// colour and tag go unchanged to every line.
#include <cstdint>

class hkDebugDisplayHandler;
class hkMatrix3;
class hkVector4;

class hkpPrimitiveDrawer {
public:
    void setDisplayHandler(hkDebugDisplayHandler* handler) { m_displayHandler = handler; }
    hkDebugDisplayHandler* getDisplayHandler() const { return m_displayHandler; }

    // Shaft from → from + scale·direction and two head lines 0.333·scale long, 45° either side
    // of the direction about the perpendicular.
    void displayArrow(const hkVector4& from, const hkVector4& direction, const hkVector4& perpendicular,
                      uint32_t color, float scale, int tag);
    // A line through position along each column of the rotation, size each way.
    void displayOrientedPoint(const hkVector4& position, const hkMatrix3& rotation, float size, uint32_t color,
                              int tag);
    void displayArc(const hkVector4& centre, const hkVector4& axis, const hkVector4& startDirection,
                    float startAngle, float endAngle, float radius, int numSegments, uint32_t color, int tag);
    // The four edges and both diagonals of a square, then an arrow along the normal.
    void displayPlane(const hkVector4& centre, const hkVector4& normal, const hkVector4& perpendicular,
                      uint32_t color, float scale, int tag);
    // Apex-to-rim and rim lines; a zero (or negative) angle draws nothing, as its rim would lie
    // at an unbounded distance.
    void displayCone(float coneAngle, const hkVector4& apex, const hkVector4& axis, const hkVector4& perpendicular,
                     int numSegments, uint32_t color, float coneSize, int tag);

private:
    void line(const hkVector4& a, const hkVector4& b, uint32_t color, int tag);

    hkDebugDisplayHandler* m_displayHandler = nullptr;
};
