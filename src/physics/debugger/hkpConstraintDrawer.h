#pragma once
// Draws one constraint: the two bodies' frames, the pivots, and the constraint type's own axes
// and limits, through a display handler. Kept by the constraint viewer and reused every frame.
#include <cstdint>

#include "physics/base/math/hkTransform.h"
#include "physics/debugger/hkpPrimitiveDrawer.h"

class hkDebugDisplayHandler;
class hkpConstraintData;
class hkpConstraintInstance;
class hkpEntity;

class hkpConstraintDrawer {
public:
    // Colours derived from float channels (truncated).
    static constexpr uint32_t AXIS_BLUE = 0xFF007FFF;
    static constexpr uint32_t PATH_BLUE = 0xFF003FFF;
    static constexpr uint32_t GRID_GREY = 0xFFCCCCCC;
    static constexpr uint32_t SLATE = 0xFF4C4CCC;
    static constexpr uint32_t ORANGE = 0xFFFF7F00;

    hkpConstraintDrawer();

    // Draws by the constraint's type; types without a drawing (generic, contact, custom, ...)
    // draw nothing.
    void drawConstraint(const hkpConstraintInstance* constraint, hkDebugDisplayHandler* handler, int tag);

    void setLineLength(float length) { m_lineLength = length; }
    void setArrowSize(float size) { m_arrowSize = size; }
    void setScale(float s) { m_scale = s; }
    void setPivotSize(float s) { m_pivotSize = s; }
    void setNumArcSegments(int n) { m_numArcSegments = n; }

    float m_lineLength = 5.0f;
    float m_arrowSize = 1.5f;
    float m_scale = 3.0f;
    float m_pivotSize = 0.5f;
    int m_numArcSegments = 24;

    hkTransform m_bodyWFA;
    hkTransform m_bodyWFB;
    hkVector4 m_pivotInW[2];
    hkpPrimitiveDrawer m_primitiveDrawer;

private:
    void updateCommonParameters(const hkpEntity* a, const hkpEntity* b);
    void drawPivots(int tag);
    void drawBodyFrames(int tag);
    void line(const hkVector4& a, const hkVector4& b, uint32_t color, int tag);
    // A line through point along axis, half the line length each way.
    void axisLine(const hkVector4& point, const hkVector4& axis, uint32_t color, int tag);
    void drawData(const hkpConstraintData* data, const hkpConstraintInstance* constraint, int tag, int depth);

    hkDebugDisplayHandler* m_handler = nullptr;
};
