#pragma once
// The string pool: the 91 built-in names of the runtime on static representations (no heap, no
// hashing at start-up, never freed), and the interning of action-stream string constants, so
// every occurrence of one text in every loaded movie shares one script string value. A pooled
// value holds the pool's reference and one GC root per holder; at 63 holders it is pinned and
// stays until shut-down.
#include "packages/mox/script/string/QvString.h"

#include <cstdint>

class MoxStringValue;

enum eSC : int32_t {
    SC___proto__ = 0,
    SC__alpha = 1,
    SC__currentframe = 2,
    SC__down = 3,
    SC__droptarget = 4,
    SC__focusrect = 5,
    SC__framesloaded = 6,
    SC__global = 7,
    SC__height = 8,
    SC__highquality = 9,
    SC__left = 10,
    SC__name = 11,
    SC__quality = 12,
    SC__right = 13,
    SC__rotation = 14,
    SC__soundbuftime = 15,
    SC__target = 16,
    SC__totalframes = 17,
    SC__type = 18,
    SC__up = 19,
    SC__url = 20,
    SC__visible = 21,
    SC__width = 22,
    SC__x = 23,
    SC__xmouse = 24,
    SC__xscale = 25,
    SC__y = 26,
    SC__ymouse = 27,
    SC__yscale = 28,
    SC_aa = 29,
    SC_ab = 30,
    SC_array = 31,
    SC_ba = 32,
    SC_bb = 33,
    SC_boolean = 34,
    SC_center = 35,
    SC_color = 36,
    SC_controller = 37,
    SC_date = 38,
    SC_error = 39,
    SC_false = 40,
    SC_function = 41,
    SC_ga = 42,
    SC_gb = 43,
    SC_getRGB = 44,
    SC_getTransform = 45,
    SC_left = 46,
    SC_loadvars = 47,
    SC_movieclip = 48,
    SC_none = 49,
    SC_null = 50,
    SC_number = 51,
    SC_object = 52,
    SC_onData = 53,
    SC_onDragOut = 54,
    SC_onDragOver = 55,
    SC_onEnterFrame = 56,
    SC_onKeyDown = 57,
    SC_onKeyUp = 58,
    SC_onLoad = 59,
    SC_onMouseDown = 60,
    SC_onMouseMove = 61,
    SC_onMouseUp = 62,
    SC_onMouseWheel = 63,
    SC_onPress = 64,
    SC_onRelease = 65,
    SC_onReleaseOutside = 66,
    SC_onRollOut = 67,
    SC_onRollOver = 68,
    SC_onUnload = 69,
    SC_prototype = 70,
    SC_ra = 71,
    SC_rb = 72,
    SC_right = 73,
    SC_setRGB = 74,
    SC_setTransform = 75,
    SC_sound = 76,
    SC_string = 77,
    SC_super = 78,
    SC_textformat = 79,
    SC_this = 80,
    SC_true = 81,
    SC_undefined = 82,
    SC_xMax = 83,
    SC_xMin = 84,
    SC_XML = 85,
    SC_yMax = 86,
    SC_yMin = 87,
    SC__xrotation = 88,
    SC__yrotation = 89,
    SC__z = 90,
    SC_NumConstants = 91,
};

class StringPool {
public:
    // Points the constants at their static representations and makes bucketCount empty buckets.
    static void Initialise(uint32_t bucketCount);
    static void Shutdown();

    static const QvString& GetConstant(eSC index);
    static const QvString* GetString(eSC index) { return &GetConstant(index); }
    // The constant equal to the text ignoring ASCII case, or null.
    static const QvString* FindConstant(const char* text);
    // True when no constant is empty and none equals its successor ignoring case.
    static bool CheckConstants();

    // The pooled string value of the text (made when new), with one more holder.
    static MoxStringValue* Intern(const char* text);
    // One holder fewer; the last one takes the value out of the pool.
    static void Release(MoxStringValue* value);
    // Destroys every value on the recycled-string list.
    static void PurgeRecycledStrings();

    static uint32_t GetBucketCount();
    static int32_t GetPooledCount();
    static int32_t GetOutstandingCount();
    static int32_t GetMemorySaved();
};
