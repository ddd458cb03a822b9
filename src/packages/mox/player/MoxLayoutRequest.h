#pragma once
// The record a text field hands to the host when it needs a host string for its text
// (pfnAllocateString): what to lay out and how, the results the host writes back, and the host
// string the field held before (which the host may reuse or replace).
#include <cstdint>

struct MoxLayoutRequest {
    const char* pFontName;
    float left, top, right, bottom; // the text rectangle; the host may change it
    int32_t nAlignment;
    int32_t nAutoSize;
    int32_t bMultiline;
    int32_t bWordWrap;
    uint32_t nTextColour;
    uint32_t nBackgroundColour;
    uint32_t nBorderColour;
    int32_t bBackground;
    int32_t bBorder;
    float fFontHeight;
    int32_t nScroll;
    int32_t nReserved;
    const char* pText;
    uint32_t nLayoutFlags; // 0x2 text from the bound variable, 0x4 layout pending, ...
    uint32_t nStyleFlags;
    int32_t nIndent;
    int32_t nLeftMargin;
    int32_t nRightMargin;
    // Written by the host.
    float fTextWidth;
    float fTextHeight;
    float fMetric;
    int32_t nMaxScroll;
    void* pPreviousString; // null when there was none or it was the empty-text placeholder
};
