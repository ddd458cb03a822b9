/*
 * Answers layout questions about the objects of a UI package (where an object is, how big it is,
 * whether a point lies on it) and writes their position, texture coordinates and text. The public
 * FEng functions handle null objects, then rely on three recursive walks that give an object's
 * top-left, bottom-right and rotated screen rectangle, adding up a group's children. Strings are
 * the special case: their box comes from the displayed text, the font's metrics and the
 * justification, so without a registered font they have no box. The formatting buffer and the last
 * cut text are shared by the whole process, so calls that format text must not overlap.
 */
#include "game/frontend/hud/FEngObjects.h"

#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FontManager.h"
#include "game/frontend/hud/FEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Overwritten by each FEngSetStringFormatted call, so its contents mean nothing once that call has
// returned.
char gFormatBuffer[kFEngFormatBufferSize];
std::string gLastCutText;

bool IsImageType(uint32_t type)
{
    return type == FEngType::kImage || type == FEngType::kMovie || type == FEngType::kColouredImage ||
           type == FEngType::kMultiImage;
}

// The types whose rectangle is their size about their position.
bool IsRectangleType(uint32_t type)
{
    return IsImageType(type) || type == FEngType::kAnimatedImage || type == FEngType::kSimpleImage;
}

// The engine's position: an image's centre, any other object's (x, y).
void Position(const FEObject& o, float& x, float& y)
{
    if (o.kind == FEObjectKind::Image) {
        // Images store their top-left corner: x 100 and width 40 give centre 120. The sign of the
        // width counts, so a width of -40 at x 100 gives centre 80.
        x = o.x + o.width * 0.5f;
        y = o.y + o.height * 0.5f;
    } else {
        x = o.x;
        y = o.y;
    }
}

// The engine's size: a string's draw scale on both axes, any other object's (width, height).
void Size(const FEObject& o, float& x, float& y)
{
    if (o.kind == FEObjectKind::Text) {
        // A string's width and height are not its extent, so callers that need the real box go
        // through TextBox instead of this value.
        x = y = FEngTextScale(o);
    } else {
        x = o.width;
        y = o.height;
    }
}

// A string's extent and the top-left's offset from its anchor.
bool TextBox(const FEObject& o, float& ox, float& oy, float& w, float& h)
{
    // Without a font there is nothing to measure; the false result travels up through the walks,
    // and a group simply leaves such a child out of its bounds.
    if (!FEngTextExtent(o, w, h))
        return false;
    FEngJustificationOffset(o, w, h, ox, oy);
    return true;
}

float RunWidth(const FEFont* font, const std::string& text, size_t begin, size_t end)
{
    // Measured at scale 1, so run widths and the wrap width are compared in unscaled font units;
    // FEngTextExtent applies the scale once at the end.
    return FontManager::Get().TextWidth(font, text.substr(begin, end - begin).c_str(), 1.0f);
}

// One paragraph's lines: greedy breaks between words once a line would pass the wrap width.
void MeasureParagraph(const FEFont* font, const std::string& para, bool wrap, float wrapWidth, float& widest,
                      int& lines)
{
    if (!wrap) {
        widest = std::max(widest, RunWidth(font, para, 0, para.size()));
        ++lines;
        return;
    }
    // With a wrap width of 100, words 40 wide and spaces 10 wide, "aaa bbb ccc" measures 40, 90,
    // then 140. The third word is too far, so the line closes at 90 and "ccc" is measured again on
    // its own, giving two lines with a widest of 90.
    size_t lineStart = 0;
    size_t lastBreak = std::string::npos; // end of the last word that fitted on the line
    size_t pos = 0;
    // Each pass either moves to the next word or starts a new line after a break already passed,
    // so the loop ends within twice the text's length.
    for (;;) {
        size_t wordEnd = para.find(' ', pos);
        if (wordEnd == std::string::npos)
            wordEnd = para.size();
        // The run is measured from the line's start each time, not summed word by word, so the
        // spaces between the words are included.
        const float w = RunWidth(font, para, lineStart, wordEnd);
        // A single word wider than the wrap width has no earlier break on its line, so it stays
        // whole and widest can exceed wrapWidth.
        if (w > wrapWidth && lastBreak != std::string::npos) {
            widest = std::max(widest, RunWidth(font, para, lineStart, lastBreak));
            ++lines;
            // Skips the space at the break. pos already stands at this same index, so the next
            // pass measures the word that did not fit.
            lineStart = lastBreak + 1;
            lastBreak = std::string::npos;
            continue;
        }
        // An empty paragraph ends here on the first pass and still counts as one line, which keeps
        // blank lines in the text's height.
        if (wordEnd >= para.size()) {
            widest = std::max(widest, w);
            ++lines;
            return;
        }
        lastBreak = wordEnd;
        pos = wordEnd + 1;
    }
}

// An exact test that only spares the corner rotation in ScreenRect; a nearly identical quaternion
// takes the full path and gives nearly the same rectangle.
bool IsIdentity(const float q[4]) { return q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 1.0f; }

// v' = v + 2w (q x v) + 2 q x (q x v), for a unit quaternion q = (x, y, z, w).
void Rotate(const float q[4], float v[3])
{
    // t = 2 (q x v) is computed once and used for both terms of the formula: w t, and q x t.
    const float tx = 2.0f * (q[1] * v[2] - q[2] * v[1]);
    const float ty = 2.0f * (q[2] * v[0] - q[0] * v[2]);
    const float tz = 2.0f * (q[0] * v[1] - q[1] * v[0]);
    const float rx = v[0] + q[3] * tx + (q[1] * tz - q[2] * ty);
    const float ry = v[1] + q[3] * ty + (q[2] * tx - q[0] * tz);
    const float rz = v[2] + q[3] * tz + (q[0] * ty - q[1] * tx);
    v[0] = rx;
    v[1] = ry;
    v[2] = rz;
}

// The walks below visit a group's children through their chain: nesting is cut at the package's
// depth limit and a chain at the package's object limit, so a damaged chain cannot hang them.
template <typename F>
void ForEachChild(const FEObject& group, F&& visit)
{
    uint32_t n = 0;
    for (const FEObject* c = group.firstChild; c != nullptr && n < FEPackage::kMaxObjects; c = c->nextSibling, ++n)
        visit(*c);
}

bool TopLeft(const FEObject& o, float& x, float& y, uint32_t depth);
bool BottomRight(const FEObject& o, float& x, float& y, uint32_t depth);
bool ScreenRect(const FEObject& o, FERect& rect, uint32_t depth);

// Gives the unrotated top-left corner; rotation is taken into account only by ScreenRect. False
// means a string without a font, and x and y are then not set.
bool TopLeft(const FEObject& o, float& x, float& y, uint32_t depth)
{
    const uint32_t type = FEngObjectType(&o);
    float px, py, sx, sy;
    Position(o, px, py);
    Size(o, sx, sy);
    if (IsImageType(type)) {
        // The absolute size keeps this the smaller edge for a mirrored image: x 100 and width -40
        // have centre 80, so the left edge is 60 and the right edge 100.
        x = px - std::fabs(sx) * 0.5f;
        y = py - std::fabs(sy) * 0.5f;
    } else if (type == FEngType::kString) {
        float ox, oy, w, h;
        if (!TextBox(o, ox, oy, w, h))
            return false;
        x = px + ox;
        y = py + oy;
    } else if (type == FEngType::kGroup) {
        // Starts at the sentinel so that any measured child lowers it. If it is still there
        // afterwards, no child had a box and the group counts as a point at its own position.
        float mx = kFEngNoBound, my = kFEngNoBound;
        if (depth < FEPackage::kMaxDepth) {
            ForEachChild(o, [&](const FEObject& c) {
                float cx, cy;
                if (TopLeft(c, cx, cy, depth + 1)) {
                    mx = std::min(mx, cx);
                    my = std::min(my, cy);
                }
            });
        }
        // Children are placed relative to the group: a group at 100 with child edges at 10 and -5
        // starts at 95.
        x = mx < kFEngNoBound ? px + mx : px;
        y = my < kFEngNoBound ? py + my : py;
    } else {
        x = px;
        y = py;
    }
    return true;
}

// The mirror of TopLeft, with maxima and a negative sentinel; the two must treat each type alike,
// because FEngGetSize subtracts one from the other.
bool BottomRight(const FEObject& o, float& x, float& y, uint32_t depth)
{
    const uint32_t type = FEngObjectType(&o);
    float px, py, sx, sy;
    Position(o, px, py);
    Size(o, sx, sy);
    if (IsImageType(type)) {
        x = px + std::fabs(sx) * 0.5f;
        y = py + std::fabs(sy) * 0.5f;
    } else if (type == FEngType::kString) {
        float ox, oy, w, h;
        if (!TextBox(o, ox, oy, w, h))
            return false;
        x = px + ox + w;
        y = py + oy + h;
    } else if (type == FEngType::kGroup) {
        float mx = -kFEngNoBound, my = -kFEngNoBound;
        if (depth < FEPackage::kMaxDepth) {
            ForEachChild(o, [&](const FEObject& c) {
                float cx, cy;
                if (BottomRight(c, cx, cy, depth + 1)) {
                    mx = std::max(mx, cx);
                    my = std::max(my, cy);
                }
            });
        }
        x = mx > -kFEngNoBound ? px + mx : px;
        y = my > -kFEngNoBound ? py + my : py;
    } else {
        x = px;
        y = py;
    }
    return true;
}

// Builds the rectangle relative to the object's position, rotates it about the pivot and adds the
// position last. A group's children go through the same steps first, so their own rotations are
// already inside their rectangles.
bool ScreenRect(const FEObject& o, FERect& rect, uint32_t depth)
{
    const uint32_t type = FEngObjectType(&o);
    float px, py, sx, sy;
    Position(o, px, py);
    Size(o, sx, sy);
    FERect r;
    if (IsRectangleType(type)) {
        r = FERect{-std::fabs(sx) * 0.5f, -std::fabs(sy) * 0.5f, std::fabs(sx) * 0.5f, std::fabs(sy) * 0.5f};
    } else if (type == FEngType::kString) {
        float ox, oy, w, h;
        if (!TextBox(o, ox, oy, w, h))
            return false;
        r = FERect{ox, oy, ox + w, oy + h};
    } else if (type == FEngType::kGroup) {
        FERect u{kFEngNoBound, kFEngNoBound, -kFEngNoBound, -kFEngNoBound};
        if (depth < FEPackage::kMaxDepth) {
            ForEachChild(o, [&](const FEObject& c) {
                FERect cr;
                if (ScreenRect(c, cr, depth + 1)) {
                    u.left = std::min(u.left, cr.left);
                    u.top = std::min(u.top, cr.top);
                    u.right = std::max(u.right, cr.right);
                    u.bottom = std::max(u.bottom, cr.bottom);
                }
            });
        }
        // Unlike in TopLeft and BottomRight, the children's bounds are multiplied by the group's
        // size: edges at -10 and 30 with a group width of 2 become -20 and 60. A group with no
        // measured child shrinks to its position.
        r.left = (u.left < kFEngNoBound ? u.left : 0.0f) * std::fabs(sx);
        r.top = (u.top < kFEngNoBound ? u.top : 0.0f) * std::fabs(sy);
        r.right = (u.right > -kFEngNoBound ? u.right : 0.0f) * std::fabs(sx);
        r.bottom = (u.bottom > -kFEngNoBound ? u.bottom : 0.0f) * std::fabs(sy);
    }
    if (!IsIdentity(o.rotation)) {
        const float corners[4][2] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        // The result stays axis-aligned, so it is the box around the four turned corners: a 40 by
        // 20 rectangle turned a quarter about z with a pivot of zero becomes 20 by 40.
        FERect b{kFEngNoBound, kFEngNoBound, -kFEngNoBound, -kFEngNoBound};
        for (const auto& c : corners) {
            // The corners lie in the plane z = 0, so relative to the pivot their depth is
            // -pivot[2]. After the turn only x and y are kept, with no perspective applied.
            float v[3] = {c[0] - o.pivot[0], c[1] - o.pivot[1], -o.pivot[2]};
            Rotate(o.rotation, v);
            const float x = v[0] + o.pivot[0], y = v[1] + o.pivot[1];
            b.left = std::min(b.left, x);
            b.top = std::min(b.top, y);
            b.right = std::max(b.right, x);
            b.bottom = std::max(b.bottom, y);
        }
        r = b;
    }
    rect = FERect{r.left + px, r.top + py, r.right + px, r.bottom + py};
    return true;
}

bool SetUV(FEObject* object, float u, float v, uint32_t layer, bool topLeft)
{
    // Rejecting the layer before indexing keeps the write inside the object's uv array; nothing is
    // changed or flagged on failure.
    if (object == nullptr || layer >= uint32_t(FEObject::kUVLayers))
        return false;
    float* corner = topLeft ? object->uv[layer].topLeft : object->uv[layer].bottomRight;
    corner[0] = u;
    corner[1] = v;
    object->flags |= FEObject::kChangedUV;
    return true;
}

} // namespace

uint32_t FEngObjectType(const FEObject* object)
{
    // Null maps to 0, which lets the lookups below test the type of a failed search without a
    // separate null check.
    if (object == nullptr)
        return 0;
    switch (object->kind) {
    case FEObjectKind::Group: return FEngType::kGroup;
    case FEObjectKind::Image: return FEngType::kImage;
    case FEObjectKind::Text: return FEngType::kString;
    }
    return 0;
}

// ---- lookup ----

FEObject* FEngFindObject(const char* packageName, uint32_t nameHash)
{
    if (packageName == nullptr)
        return nullptr;
    return FEFindByHash(FEngine(packageName), nameHash);
}

FEObject* FEngFindGroup(const char* packageName, uint32_t nameHash)
{
    FEObject* o = FEngFindObject(packageName, nameHash);
    return FEngObjectType(o) == FEngType::kGroup ? o : nullptr;
}

FEObject* FEngFindImage(const char* packageName, uint32_t nameHash)
{
    FEObject* o = FEngFindObject(packageName, nameHash);
    return FEngObjectType(o) == FEngType::kImage ? o : nullptr;
}

// ---- texture coordinates ----

bool FEngSetTopLeftUV(FEObject* object, float u, float v, uint32_t layer) { return SetUV(object, u, v, layer, true); }

bool FEngSetBottomRightUV(FEObject* object, float u, float v, uint32_t layer)
{
    return SetUV(object, u, v, layer, false);
}

bool FEngSetUVColumn(FEObject* object, float x)
{
    // Selects a strip one unit wide in u and the full height in v: x = 3 covers u from 2 to 3 and
    // v from 0 to 1.
    if (!FEngSetTopLeftUV(object, x - 1.0f, 0.0f, 0))
        return false;
    return FEngSetBottomRightUV(object, x, 1.0f, 0);
}

// ---- geometry ----

void FEngGetTopLeft(const FEObject* object, float& x, float& y)
{
    // Measured into locals so that the caller's x and y keep their values when the object is null
    // or is a string without a font.
    float tx, ty;
    if (object != nullptr && TopLeft(*object, tx, ty, 0)) {
        x = tx;
        y = ty;
    }
}

void FEngGetBottomRight(const FEObject* object, float& x, float& y)
{
    float bx, by;
    if (object != nullptr && BottomRight(*object, bx, by, 0)) {
        x = bx;
        y = by;
    }
}

void FEngGetCentre(const FEObject* object, float& x, float& y)
{
    if (object == nullptr)
        return;
    float px, py;
    Position(*object, px, py);
    if (FEngObjectType(object) == FEngType::kString) {
        float ox, oy, w, h;
        if (!TextBox(*object, ox, oy, w, h))
            return;
        // The anchor may be at the left, centre or right of the text, so the justification offset
        // leads to the box's left edge and half the width from there to its centre.
        px += ox + w * 0.5f;
        py += oy + h * 0.5f;
    }
    x = px;
    y = py;
}

void FEngGetSize(const FEObject* object, float& width, float& height)
{
    if (object == nullptr)
        return;
    const uint32_t type = FEngObjectType(object);
    if (IsImageType(type)) {
        // An image's size keeps its sign here, so a mirrored image reports a negative width.
        Size(*object, width, height);
    } else if (type == FEngType::kString) {
        float w, h;
        if (FEngTextExtent(*object, w, h)) {
            width = w;
            height = h;
        }
    } else if (type == FEngType::kGroup) {
        float lx, ly, rx, ry;
        TopLeft(*object, lx, ly, 0);
        BottomRight(*object, rx, ry, 0);
        // The group's own position is in both corners and cancels out, so a group with no
        // measurable child has size zero.
        width = rx - lx;
        height = ry - ly;
    } else {
        width = 0.0f;
        height = 0.0f;
    }
}

bool FEngGetScreenRect(const FEObject* object, FERect& rect)
{
    if (object == nullptr)
        return false;
    ScreenRect(*object, rect, 0);
    return true;
}

bool FEngIsPointInside(float x, float y, const FEObject* object)
{
    FERect r;
    if (object == nullptr || !ScreenRect(*object, r, 0))
        return false;
    // Edges count as inside, and either order of left and right or top and bottom is accepted.
    const bool inX = (x >= r.left && x <= r.right) || (x >= r.right && x <= r.left);
    const bool inY = (y >= r.top && y <= r.bottom) || (y >= r.bottom && y <= r.top);
    return inX && inY;
}

void FEngSetCentre(FEObject* object, float x, float y)
{
    if (object == nullptr)
        return;
    float rx = x, ry = y;
    if (object->kind == FEObjectKind::Text) {
        float ox, oy, w, h;
        if (!TextBox(*object, ox, oy, w, h))
            return;
        // Undoes the steps of FEngGetCentre: for centred text 80 wide the offset is -40, so the
        // anchor lands on x itself. A string that cannot be measured is not moved.
        rx = x - ox - w * 0.5f;
        ry = y - oy - h * 0.5f;
    } else if (object->kind == FEObjectKind::Image) {
        rx = x - object->width * 0.5f;
        ry = y - object->height * 0.5f;
    }
    FESetObjectPosition(object, rx, ry);
}

// ---- text ----

size_t FEngSetStringFormatted(const FEFormatArg* args, size_t count, const char* format, FEObject* string)
{
    if (string == nullptr)
        return 0;
    const size_t length = FEFormatStringV(gFormatBuffer, sizeof gFormatBuffer, format, args, count);
    size_t kept = length;
    if (string->capacity < kFEngFormatBufferSize) {
        // One place of the capacity is kept back, so a capacity of 16 holds at most 15 characters
        // and a capacity of 0 holds none.
        const size_t most = string->capacity > 0 ? string->capacity - 1 : 0;
        if (kept > most)
            kept = most;
        if (length > string->capacity)
            gLastCutText.assign(gFormatBuffer, length);
    }
    string->text.Set(gFormatBuffer, kept);
    string->flags |= FEObject::kChangedText;
    // The length before any cut, so it can be larger than what the string now holds.
    return length;
}

// The pointer is into the shared string and is only good until another cut text replaces it; it
// gives an empty text before the first one.
const char* FEngLastCutText() { return gLastCutText.c_str(); }

// ---- shared with the drawing ----

const char* FEngDisplayedText(const FEObject& string)
{
    // An object's own text wins when it is flagged so or has no key; otherwise the localised text
    // is used, falling back to the own text when the key is not found.
    if ((string.stringFlags & FEObject::kStringOwnText) != 0 || string.textKey == 0)
        return string.text.c_str();
    const char* localised = FELocalizer::FindString(string.textKey);
    return localised != nullptr ? localised : string.text.c_str();
}

float FEngTextScale(const FEObject& string)
{
    const FEFont* font = FEFontRegistry::Find(string.fontId);
    // A height of 30 with a font line height of 20 draws at 1.5. A missing font or a height that
    // is not positive gives 1, which also avoids dividing by zero.
    return font != nullptr && font->lineHeight > 0.0f && string.height > 0.0f ? string.height / font->lineHeight : 1.0f;
}

bool FEngTextExtent(const FEObject& string, float& width, float& height)
{
    const FEFont* font = FEFontRegistry::Find(string.fontId);
    if (font == nullptr)
        return false;
    const std::string text = FEngDisplayedText(string);
    const bool wrap = (string.stringFlags & FEObject::kStringWrap) != 0 && string.wrapWidth > 0.0f;
    float widest = 0.0f;
    int lines = 0;
    // Each line feed starts a new paragraph that is wrapped separately. A trailing one adds an
    // empty last line, and an empty text still counts as one line.
    for (size_t start = 0;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        MeasureParagraph(font, text.substr(start, end - start), wrap, string.wrapWidth, widest, lines);
        if (end >= text.size())
            break;
        start = end + 1;
    }
    const float scale = std::fabs(FEngTextScale(string));
    width = widest * scale;
    // Leading goes only between lines: two lines of 20 with leading 4 at scale 0.5 are (40 + 4) *
    // 0.5 = 22 high.
    height = (font->lineHeight * float(lines) + string.leading * float(lines - 1)) * scale;
    return true;
}

void FEngJustificationOffset(const FEObject& string, float width, float height, float& x, float& y)
{
    const uint32_t j = string.justification;
    // Centre is tested before right, so it wins if both bits are set. For a width of 80 the offset
    // is -40 when centred, -80 when right-justified (the text ends at the anchor) and 0 otherwise.
    x = (j & FEObject::kJustifyCentreX) != 0 ? -width * 0.5f : (j & FEObject::kJustifyRight) != 0 ? -width : 0.0f;
    y = (j & FEObject::kJustifyCentreY) != 0 ? -height * 0.5f : (j & FEObject::kJustifyBottom) != 0 ? -height : 0.0f;
}
