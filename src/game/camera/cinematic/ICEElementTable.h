/*
 * Describes how each take element is stored and supplies the arithmetic that packs and unpacks it.
 * A row gives an element's type, width, default and range; for quantised floats QuantisationOf
 * turns these into a scale, Quantise uses the scale to make an integer code, and WriteBits puts
 * that code into a stream. Reading runs the other way, through ReadBits and then Dequantise. Both
 * directions must use the same row values, because the stream holds bare codes with nothing to say
 * how they were scaled. The tables are constant and the functions keep no state.
 */
#pragma once
// The cinematic take vocabulary as plain data: the 19 channels and the 96 elements (58 value
// elements first, then 38 state elements), with each element's storage type, width, range and
// default, and the type 3 quantisation both the take player and the take writer use. No
// dependencies, so the content tools share the one table.
#include <cmath>
#include <cstdint>

namespace ICE {

// Each value is an index into kChannelNames and into the manager's channel records, so a new
// channel needs its name at the same position. kChannelCount must stay last, since it sizes those
// arrays.
enum Channel : int {
    kChMain, kChLens, kChFocus, kChRawFocus, kChShake, kChTime, kChTag, kChOverlay, kChLetterbox, kChFade,
    kChFreeze, kChLensFlare, kChColour, kChGradFilter, kChAnchorFreeze, kChSmoke, kChMotionBlur, kChAssembly,
    kChShakeData,
    kChannelCount
};

// An element's number is also its row in kElementRows: BuildDescriptors copies row e into
// descriptor e without comparing names. Moving an enumerator without moving its row would give the
// element another one's type, width and range.
enum Element : int {
    kEyeX, kEyeY, kEyeZ, kLookX, kLookY, kLookZ, kDutch, kTangentEye, kTangentLook, kLensLength,
    kLensLengthAux, kNearClip, kTangentLens, kFocalDistance, kAperture, kTangentFocus, kNearFocus, kFarFocus,
    kBlurFalloff, kBlurIntensity, kTangentRawFocus, kShakeAmplitude, kShakeFrequency, kTimeScale, kLetterbox,
    kFade, kLensFlareScale, kLensFlareBlend, kLensFlareSunV, kLensFlareFlareV, kLensFlareLat, kColourTintCX,
    kColourTintCY, kColourTintCZ, kColourSaturation, kGradPosX, kGradPosY, kGradStartCX, kGradStartCY,
    kGradStartCZ, kGradEndCX, kGradEndCY, kGradEndCZ, kGradRadiusX, kGradRadiusY, kGradIntensity, kSmokeLimit,
    kMotionBlurScaleWorld, kMotionBlurScaleCar, kMotionBlurScaleRotating, kMotionBlurNear, kMotionBlurFar,
    kShakeQuatX, kShakeQuatY, kShakeQuatZ, kShakePosX, kShakePosY, kShakePosZ,
    // state elements
    kCubicEye, kCubicLook, kSpaceEye, kSpaceLook, kAvatarEye, kAvatarLook, kAvatarOrbit, kAvoidDynamic,
    kAvoidStatic, kLockToRenderObject, kPlayerSpaceNoRoll, kPlayerSpaceLag, kPlayerSpaceBungee, kCubicLens,
    kLensOverride, kCubicFocus, kCubicRawFocus, kRawFocusOverride, kShakeType, kEventTag, kOverlay, kFadeToColor,
    kFreezeActive, kFreezeFrame, kLensFlareOverride, kColourOverride, kGradOverride, kAnchorFreezeActive,
    kSmokeActive, kSmokeEmitter, kSmokeHeat, kSmokeKill, kMotionBlurOverride, kMotionBlurType, kAvatarMBlur,
    kTakeStart, kTakeNumber, kContainsSubtake,
    kElementCount
};

// These size the value and state lists of a channel record, so even a channel that held every
// element of one kind would fit. PrepareChannels appends without a bounds check, so raise the
// matching count when a row is added. Together they must equal kElementCount: 58 + 38 = 96.
constexpr int kValueElementCount = 58;
constexpr int kStateElementCount = 38;
// Lies outside the element numbers 0 to 95, so it cannot be mistaken for one. Test for it before
// using a link as an index, because Desc does not check its argument.
constexpr uint16_t kNoElement = 0xFFFF;

// Storage types: signed, unsigned, raw 32-bit integer, quantised float, whole float.
enum ElementType : int32_t { kTypeSigned = 0, kTypeUnsigned = 1, kTypeRaw = 2, kTypeQuantised = 3, kTypeFloat = 4 };

// Rows are filled by position. If there are fewer rows than kElementCount the table still
// compiles, with zeroed rows at the end whose null name FindElement would hand to strcmp.
struct ElementRow {
    // The lookup key, matched exactly and with case by FindElement. The label cannot serve for
    // this, because several rows share one, such as "Override".
    const char* name;
    const char* label;
    int32_t channel;
    // Decides which list of the channel the element joins, and its largest stream: a state element
    // is sized for one value per segment, a value element for one per key.
    int32_t isState;
    int32_t type;
    // PrepareChannels sets this to 32 for whole floats whatever the row says. For quantised floats
    // it also fixes the number of codes, so 9 bits give 0 to 511.
    int32_t bits;
    float defaultValue; // integers for types 0-2 are held exactly (all fit a float)
    // For quantised floats the range, the default and the width together define what a stored code
    // means. Changing any of them makes existing streams decode to other values: LENS_LENGTH code
    // 0 is 10 only while the minimum is 10.
    float minValue;
    float maxValue;
    // Both links are element numbers, the first of a state element and the second of a value
    // element. A row has both or neither, and linked elements sit in the row's own channel: EYE_X
    // points to kCubicEye and kTangentEye, all in kChMain.
    uint16_t cubicSwitch;
    uint16_t tangentScale;
};

constexpr const char* kChannelNames[kChannelCount] = {
    "MAIN", "LENS", "FOCUS", "RAWFOCUS", "SHAKE", "TIME", "TAG", "OVERLAY", "LETTERBOX", "FADE", "FREEZE",
    "LENSFLARE", "COLOUR", "GRAD_FILTER", "ANCHOR_FREEZE", "SMOKE", "MOTION_BLUR", "ASSEMBLY", "SHAKE_DATA"};

// clang-format off
constexpr ElementRow kElementRows[kElementCount] = {
    {"EYE_X", "Eye X", kChMain, 0, 4, 32, -4.7f, -100000, 100000, kCubicEye, kTangentEye},
    {"EYE_Y", "Eye Y", kChMain, 0, 4, 32, 0, -100000, 100000, kCubicEye, kTangentEye},
    {"EYE_Z", "Eye Z", kChMain, 0, 4, 32, 1.6f, -100000, 100000, kCubicEye, kTangentEye},
    {"LOOK_X", "Look X", kChMain, 0, 4, 32, 0, -100000, 100000, kCubicLook, kTangentLook},
    {"LOOK_Y", "Look Y", kChMain, 0, 4, 32, 0, -100000, 100000, kCubicLook, kTangentLook},
    {"LOOK_Z", "Look Z", kChMain, 0, 4, 32, 0, -100000, 100000, kCubicLook, kTangentLook},
    {"DUTCH", "Dutch", kChMain, 0, 3, 10, 0, -0.25f, 0.25f, kCubicEye, kTangentEye},
    {"TANGENT_EYE", "Tangent Eye", kChMain, 0, 3, 6, 1, 0, 8, kNoElement, kNoElement},
    {"TANGENT_LOOK", "Tangent Look", kChMain, 0, 3, 6, 1, 0, 8, kNoElement, kNoElement},
    {"LENS_LENGTH", "Lens Length", kChMain, 0, 3, 9, 24, 10, 500, kCubicEye, kTangentEye},
    {"LENS_LENGTH_AUX", "Lens Length", kChLens, 0, 3, 9, 24, 10, 500, kCubicLens, kTangentLens},
    {"NEAR_CLIP", "Near Clip", kChLens, 0, 3, 12, 0.5f, 0.05f, 100, kNoElement, kNoElement},
    {"TANGENT_LENS", "Tangent Lens", kChLens, 0, 3, 6, 1, 0, 8, kNoElement, kNoElement},
    {"FOCAL_DISTANCE", "Focal Distance", kChFocus, 0, 3, 16, 0, 0, 10000, kCubicFocus, kTangentFocus},
    {"APERTURE", "Aperture", kChFocus, 0, 1, 6, 37, 0, 37, kCubicFocus, kTangentFocus},
    {"TANGENT_FOCUS", "Tangent Focus", kChFocus, 0, 3, 6, 1, 0, 8, kNoElement, kNoElement},
    {"NEAR_FOCUS", "Near Focus", kChRawFocus, 0, 3, 16, 0, 0, 10000, kCubicRawFocus, kTangentRawFocus},
    {"FAR_FOCUS", "Far Focus", kChRawFocus, 0, 3, 16, 0, 0, 10000, kCubicRawFocus, kTangentRawFocus},
    {"BLUR_FALLOFF", "Blur Falloff", kChRawFocus, 0, 3, 7, 0, 0, 1, kCubicRawFocus, kTangentRawFocus},
    {"BLUR_INTENSITY", "Blur Intensity", kChRawFocus, 0, 3, 7, 0, 0, 1, kCubicRawFocus, kTangentRawFocus},
    {"TANGENT_RAWFOCUS", "Tangent Focus", kChRawFocus, 0, 3, 6, 1, 0, 8, kNoElement, kNoElement},
    {"SHAKE_AMPLITUDE", "Shake Amplitude", kChShake, 0, 3, 7, 0, 0, 1, kNoElement, kNoElement},
    {"SHAKE_FREQUENCY", "Shake Frequency", kChShake, 0, 3, 7, 0, 0, 1, kNoElement, kNoElement},
    {"TIME_SCALE", "Time Scale", kChTime, 0, 1, 7, 100, 0, 100, kNoElement, kNoElement},
    {"LETTERBOX", "Letterbox", kChLetterbox, 0, 1, 7, 0, 0, 100, kNoElement, kNoElement},
    {"FADE", "Fade", kChFade, 0, 1, 7, 0, 0, 100, kNoElement, kNoElement},
    {"LENSFLARE_SCALE", "Lens flare scale", kChLensFlare, 0, 3, 7, 0, 0, 1, kNoElement, kNoElement},
    {"LENSFLARE_BLEND", "Lens Flare Blend", kChLensFlare, 0, 3, 7, 1, 0, 1, kNoElement, kNoElement},
    {"LENSFLARE_SUNV", "Lens flare light longitude", kChLensFlare, 0, 3, 16, 0, 0, 360, kNoElement, kNoElement},
    {"LENSFLARE_FLAREV", "Lens flare flare longitude", kChLensFlare, 0, 3, 16, 0, 0, 360, kNoElement, kNoElement},
    {"LENSFLARE_LAT", "Lens flare latitude", kChLensFlare, 0, 3, 16, 0, 0, 360, kNoElement, kNoElement},
    {"COLOUR_TINT_CX", "Tint colour x", kChColour, 0, 3, 7, 0, -1, 1, kNoElement, kNoElement},
    {"COLOUR_TINT_CY", "Tint colour Y", kChColour, 0, 3, 7, 0, -1, 1, kNoElement, kNoElement},
    {"COLOUR_TINT_CZ", "Tint colour Z", kChColour, 0, 3, 7, 1, 0, 1, kNoElement, kNoElement},
    {"COLOUR_SATURATION", "", kChColour, 0, 3, 7, 0, 0, 1, kNoElement, kNoElement},
    {"GRAD_POS_X", "Grad pos X", kChGradFilter, 0, 3, 10, 0, -5, 5, kNoElement, kNoElement},
    {"GRAD_POS_Y", "Grad pos Y", kChGradFilter, 0, 3, 10, 0, -5, 5, kNoElement, kNoElement},
    {"GRAD_START_CX", "Grad start colour X", kChGradFilter, 0, 3, 7, 0, -1, 1, kNoElement, kNoElement},
    {"GRAD_START_CY", "Grad start colour Y", kChGradFilter, 0, 3, 7, 0, -1, 1, kNoElement, kNoElement},
    {"GRAD_START_CZ", "Grad start colour Z", kChGradFilter, 0, 3, 7, 0, -1, 1, kNoElement, kNoElement},
    {"GRAD_END_CX", "Grad end colour X", kChGradFilter, 0, 3, 7, 0, -1, 1, kNoElement, kNoElement},
    {"GRAD_END_CY", "Grad end colour Y", kChGradFilter, 0, 3, 7, 0, -1, 1, kNoElement, kNoElement},
    {"GRAD_END_CZ", "Grad end colour Z", kChGradFilter, 0, 3, 7, 0, -1, 1, kNoElement, kNoElement},
    {"GRAD_RADIUS_X", "Grad radius Y", kChGradFilter, 0, 3, 7, 5, 0, 10, kNoElement, kNoElement},
    {"GRAD_RADIUS_Y", "Grad radius Y", kChGradFilter, 0, 3, 7, 5, 0, 10, kNoElement, kNoElement},
    {"GRAD_INTENSITY", "Grad intensity", kChGradFilter, 0, 3, 7, 1, 0, 2, kNoElement, kNoElement},
    {"SMOKE_LIMIT", "Smoke Limit", kChSmoke, 0, 3, 8, 10, 0, 20, kNoElement, kNoElement},
    {"MOTION_BLUR_SCALE_WORLD", "ScaleW", kChMotionBlur, 0, 3, 9, 1, 0, 10, kNoElement, kNoElement},
    {"MOTION_BLUR_SCALE_CAR", "ScaleC", kChMotionBlur, 0, 3, 9, 1, 0, 10, kNoElement, kNoElement},
    {"MOTION_BLUR_SCALE_ROTATING", "ScaleR", kChMotionBlur, 0, 3, 9, 1, 0, 10, kNoElement, kNoElement},
    {"MOTION_BLUR_NEAR", "Near FadeOff", kChMotionBlur, 0, 3, 16, 0, 0, 10000, kNoElement, kNoElement},
    {"MOTION_BLUR_FAR", "Far FadeOff", kChMotionBlur, 0, 3, 16, 0, 0, 10000, kNoElement, kNoElement},
    {"SHAKE_QUAT_X", "SHAKE_QUAT_X", kChShakeData, 0, 3, 16, 0, -1, 1, kNoElement, kNoElement},
    {"SHAKE_QUAT_Y", "SHAKE_QUAT_Y", kChShakeData, 0, 3, 16, 0, -1, 1, kNoElement, kNoElement},
    {"SHAKE_QUAT_Z", "SHAKE_QUAT_Z", kChShakeData, 0, 3, 16, 0, -1, 1, kNoElement, kNoElement},
    {"SHAKE_POS_X", "SHAKE_POS_X", kChShakeData, 0, 3, 16, 0, -1, 1, kNoElement, kNoElement},
    {"SHAKE_POS_Y", "SHAKE_POS_Y", kChShakeData, 0, 3, 16, 0, -1, 1, kNoElement, kNoElement},
    {"SHAKE_POS_Z", "SHAKE_POS_Z", kChShakeData, 0, 3, 16, 0, -1, 1, kNoElement, kNoElement},
    {"CUBIC_EYE", "Cubic Eye", kChMain, 1, 1, 1, 1, 0, 1, kNoElement, kNoElement},
    {"CUBIC_LOOK", "Cubic Look", kChMain, 1, 1, 1, 1, 0, 1, kNoElement, kNoElement},
    {"SPACE_EYE", "Eye Space", kChMain, 1, 1, 3, 0, 0, 4, kNoElement, kNoElement},
    {"SPACE_LOOK", "Look Space", kChMain, 1, 1, 3, 0, 0, 4, kNoElement, kNoElement},
    {"AVATAR_EYE", "Avatar Eye", kChMain, 1, 1, 5, 0, 0, 31, kNoElement, kNoElement},
    {"AVATAR_LOOK", "Avatar Look", kChMain, 1, 1, 5, 0, 0, 31, kNoElement, kNoElement},
    {"AVATAR_ORBIT", "Avatar Orbit", kChMain, 1, 1, 5, 0, 0, 31, kNoElement, kNoElement},
    {"AVOID_DYNAMIC_OBJECTS", "Avoid Dynamic Objects", kChMain, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"AVOID_STATIC_OBJECTS", "Avoid Static Objects", kChMain, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"PLAYER_SPACE_LOCK_TO_RENDER_OBJECT", "Lock to Render Object", kChMain, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"PLAYER_SPACE_NOROLL", "Player Space NoRoll", kChMain, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"PLAYER_SPACE_LAG", "Player Space Lag", kChMain, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"PLAYER_SPACE_BUNGEE", "Player Space Bungee", kChMain, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"CUBIC_LENS", "Cubic Lens", kChLens, 1, 1, 1, 1, 0, 1, kNoElement, kNoElement},
    {"LENS_OVERRIDE", "Override", kChLens, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"CUBIC_FOCUS", "Cubic Focus", kChFocus, 1, 1, 1, 1, 0, 1, kNoElement, kNoElement},
    {"CUBIC_RAWFOCUS", "Cubic Focus", kChRawFocus, 1, 1, 1, 1, 0, 1, kNoElement, kNoElement},
    {"RAWFOCUS_OVERRIDE", "Override", kChRawFocus, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"SHAKE_TYPE", "Shake Type", kChShake, 1, 1, 5, 0, 0, 14, kNoElement, kNoElement},
    {"EVENT_TAG", "Event Tag", kChTag, 1, 2, 32, 0, 0, 268435455.0f, kNoElement, kNoElement},
    {"OVERLAY", "Overlay", kChOverlay, 1, 1, 4, 0, 0, 15, kNoElement, kNoElement},
    {"FADE_TO_COLOR", "Fade to", kChFade, 1, 1, 3, 0, 0, 5, kNoElement, kNoElement},
    {"FREEZE_ACTIVE", "Freeze", kChFreeze, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"FREEZE_FRAME", "Frame", kChFreeze, 1, 1, 32, 0, 0, 10000, kNoElement, kNoElement},
    {"LENSFLARE_OVERRIDE", "Lens Flare Override", kChLensFlare, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"COLOUR_OVERRIDE", "Colour override", kChColour, 1, 1, 1, 0, 0, 0, kNoElement, kNoElement},
    {"GRAD_OVERRIDE", "Grad override", kChGradFilter, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"ANCHOR_FREEZE_ACTIVE", "Anchor Freeze", kChAnchorFreeze, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"SMOKE_ACTIVE", "Override", kChSmoke, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"SMOKE_EMITTER", "Emitters", kChSmoke, 1, 1, 1, 1, 0, 1, kNoElement, kNoElement},
    {"SMOKE_HEAT", "Heat Smoke", kChSmoke, 1, 1, 1, 1, 0, 1, kNoElement, kNoElement},
    {"SMOKE_KILL", "Kill All", kChSmoke, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"MOTION_BLUR_OVERRIDE", "Override", kChMotionBlur, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
    {"MOTION_BLUR_TYPE", "Type", kChMotionBlur, 1, 1, 3, 0, 0, 5, kNoElement, kNoElement},
    {"AVATAR_MBLUR", "Avatar MBlur", kChMotionBlur, 1, 1, 5, 0, 0, 31, kNoElement, kNoElement},
    {"TAKE_START", "Take Start", kChAssembly, 1, 3, 16, 0, 0, 1, kNoElement, kNoElement},
    {"TAKE_NUMBER", "Take Number", kChAssembly, 1, 1, 6, 0, 0, 63, kNoElement, kNoElement},
    {"CONTAINS_SUBTAKE", "Contains Subtake", kChAssembly, 1, 1, 1, 0, 0, 1, kNoElement, kNoElement},
};
// clang-format on

// Rounds to the nearest integer, halves up.
inline float RoundHalfUp(float x) { return std::floor(x + 0.5f); }

// A float to int32, truncated toward zero, saturating (NaN gives 0): values from loaded takes
// never overflow the conversion.
inline int32_t SaturateToInt(float x)
{
    // NaN is the one value that does not equal itself.
    if (!(x == x))
        return 0;
    // This is the largest float below 2^31; the next one up is 2^31 itself, which does not fit an
    // int32_t, and converting it would be undefined.
    if (x >= 2147483520.0f)
        return 2147483647;
    // The limit is exactly representable as a float. The result is written as a subtraction
    // because the literal 2147483648 does not fit an int.
    if (x <= -2147483648.0f)
        return -2147483647 - 1;
    return int32_t(x);
}

// The derived quantisation fields of a type 3 element.
struct Quantisation {
    // The default splits the codes in two. zeroCode is the code of the default and also the number
    // of steps below it, stepsAbove is the number of steps above, and the two ranges are the
    // distances those steps cover. The step counts are whole numbers held as floats.
    float stepsAbove = 0.0f, rangeAbove = 0.0f, zeroCode = 0.0f, rangeBelow = 0.0f;
};

// Shares the codes between the two sides of the default in proportion to their ranges. LENS_LENGTH
// has 9 bits, default 24 and range 10 to 500: full is 511, stepsAbove is 476 * 511 / 490 = 496.4,
// rounded to 496, and zeroCode is 15. Codes 0 to 15 then cover 10 to 24, and codes 15 to 511 cover
// 24 to 500.
inline Quantisation QuantisationOf(float def, float min, float max, int bits)
{
    Quantisation q;
    // The shift is done in 64 bits so that a width of 32 is still defined.
    const float full = float((uint64_t(1) << bits) - 1);
    q.rangeBelow = def - min;
    q.rangeAbove = max - def;
    // Rounding to a whole step gives the default a code of its own, so it survives a round trip
    // exactly. DUTCH, with 10 bits and a range of -0.25 to 0.25, gets 511.5 rounded to 512 steps
    // above and 511 below, so its two sides have slightly different step sizes. An empty range
    // skips the division by zero.
    q.stepsAbove = max > min ? RoundHalfUp((max - def) * full / (max - min)) : 0.0f;
    q.zeroCode = full - q.stepsAbove;
    return q;
}

// Scales the distance from the default by the steps on its own side. For LENS_LENGTH, 262 lies 238
// above the default and gives 496 * 238 / 476 + 15 = 263; 17 lies 7 below and gives 7.5, which
// rounds up to 8.
inline uint32_t Quantise(const Quantisation& q, float def, float min, float max, float x)
{
    // Written as a negated test because every comparison with NaN is false, so NaN also ends up at
    // the minimum.
    if (!(x >= min)) // NaN too
        x = min;
    if (x > max)
        x = max;
    const float a = x - def;
    float code;
    // A side with no range is skipped to avoid dividing by zero. This happens when the default is
    // at one end, as for FOCAL_DISTANCE, whose default and minimum are both 0.
    if (a < 0.0f && q.rangeBelow > 0.0f)
        code = q.zeroCode * a / q.rangeBelow + q.zeroCode;
    else if (a > 0.0f && q.rangeAbove > 0.0f)
        code = q.stepsAbove * a / q.rangeAbove + q.zeroCode;
    else
        code = q.zeroCode;
    code = RoundHalfUp(code);
    // Converting a negative float to an unsigned integer is undefined, so anything not above zero
    // becomes code 0.
    return code > 0.0f ? uint32_t(code) : 0u;
}

inline float Dequantise(const Quantisation& q, float def, uint32_t code)
{
    const float d = float(code) - q.zeroCode;
    // Each side is scaled by its own step count, and the second test keeps a side without steps
    // from dividing by zero. Code 15 in the same example matches neither side and gives the
    // default unchanged.
    if (d < 0.0f && q.zeroCode > 0.0f)
        return def + d * q.rangeBelow / q.zeroCode;
    if (d > 0.0f && q.stepsAbove > 0.0f)
        return def + d * q.rangeAbove / q.stepsAbove;
    return def;
}

// Bytes of one element stream of `count` values of `bits` bits: whole 32-bit words.
inline uint32_t StreamBytes(uint32_t count, uint32_t bits) { return ((count * bits + 31u) >> 3) & ~3u; }

// Field i of a stream of w-bit fields, most significant bit first (w 1..32).
inline uint32_t ReadBits(const uint8_t* stream, uint32_t i, uint32_t w)
{
    // Bit offsets are 64-bit so that a large index cannot overflow the product. Field 1 of a
    // 10-bit stream covers bits 10 to 19: first is byte 1, last is byte 2, and spare is 4, the
    // number of bits after the field in its last byte.
    const uint64_t o = uint64_t(i) * w;
    const uint64_t first = o >> 3, last = (o + w - 1) >> 3;
    uint64_t v = 0;
    // Earlier bytes end up in the higher bits, which gives the most significant bit first order on
    // any host. A 32-bit field that starts inside a byte touches five bytes, hence the 64-bit
    // accumulator. No byte beyond the field's last one is read.
    for (uint64_t b = first; b <= last; ++b)
        v = (v << 8) | stream[b];
    const uint32_t spare = uint32_t(7 - ((o + w - 1) & 7));
    v >>= spare;
    // Drops the bits of the preceding field that share the first byte.
    return uint32_t(v & ((uint64_t(1) << w) - 1));
}

// Uses the same layout as ReadBits, but must read the bytes first, because neighbouring fields can
// share the first and last of them. Two threads must therefore not write adjacent fields of one
// stream at the same time.
inline void WriteBits(uint8_t* stream, uint32_t i, uint32_t w, uint32_t code)
{
    const uint64_t o = uint64_t(i) * w;
    const uint64_t first = o >> 3, last = (o + w - 1) >> 3;
    const uint32_t spare = uint32_t(7 - ((o + w - 1) & 7));
    // Covers just this field's bits: for field 1 of a 10-bit stream it is 0x3FF0, so the top two
    // bits of byte 1 and the low four of byte 2 are kept. Code bits above the width are masked off
    // and cannot spill into a neighbour.
    const uint64_t mask = ((uint64_t(1) << w) - 1) << spare;
    uint64_t v = 0;
    for (uint64_t b = first; b <= last; ++b)
        v = (v << 8) | stream[b];
    v = (v & ~mask) | ((uint64_t(code) << spare) & mask);
    // Stores from the last byte back to the first, as the low byte of v belongs to the last.
    // Testing before the decrement lets the unsigned loop end correctly when first is 0.
    for (uint64_t b = last + 1; b-- > first;) {
        stream[b] = uint8_t(v & 0xFF);
        v >>= 8;
    }
}

// Take data block layout limits.
constexpr uint32_t kTakeHeaderBytes = 96;
// State elements hold one value per segment and value elements one per key, so these limits bound
// the streams of each kind. GetMaxTakeDataSize uses them for its largest block, so raising one
// also raises that size.
constexpr uint32_t kMaxSegments = 199;
constexpr uint32_t kMaxKeys = 200;
// Contexts.
constexpr int kContextShake = 1000;
// These are context numbers, matching the first column of kContextRows, not positions in it.
constexpr int kContextGeneric = 10;
constexpr int kContextFE = 11;
constexpr int kContextRaceIntros = 2;
constexpr uint32_t kTakeChunkId = 0x3B200;

// The number is an identifier: "Shake" has number 1000 but stands in the thirteenth row, so a
// context must be found by searching, not by indexing with its number.
struct ContextRow {
    int number;
    const char* name;
    uint32_t chunkId;
};
// The chunk ids do not follow from the numbers either: context 5 has 0x80000008 and context 6 has
// 0x8000000D. Each id must be looked up in its row, and numbers, names and ids must all stay
// unique for such searches to find one context.
constexpr ContextRow kContextRows[13] = {
    {0, "NISProto", 0x80000003u},       {1, "NISFinish", 0x80000004u},   {2, "NISRaceIntros", 0x80000005u},
    {3, "NISUserArrested", 0x80000006u}, {4, "NISPursuitBreaker", 0x80000007u}, {5, "NISDriverJobs", 0x80000008u},
    {6, "FMV", 0x8000000Du},            {7, "Marketing", 0x8000000Eu},   {8, "Replay", 0x8000000Fu},
    {9, "Recorded", 0x80000010u},       {10, "Generic", 0x80000011u},    {11, "FE", 0x80000012u},
    {1000, "Shake", 0x80000002u},
};

} // namespace ICE
