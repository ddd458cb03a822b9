#pragma once
// The program's one mouse record. Once per rendered frame it maps the system cursor into the front
// end's 640 x 480 space (854 units wide, from -107 to 747, on a widescreen display), takes the
// three buttons and the wheel from the game's mouse input and derives their press and release
// edges, and reads relative motion from the platform's mouse device, smoothed over six samples.
// Written on the render thread; the front end and the input devices read the fields.
#include <cstdint>

struct MouseState {
    int32_t x = 0, y = 0;
    int32_t previousX = 0, previousY = 0;
    int32_t dx = 0, dy = 0;
    int32_t wheel = 0;
    bool leftDown = false, leftPressed = false, leftReleased = false;
    bool rightDown = false, rightPressed = false, rightReleased = false;
    bool middleDown = false, middlePressed = false, middleReleased = false;
    int32_t motionX = 0, motionY = 0;
    int32_t historyX[5] = {};
    int32_t historyY[5] = {};
    int32_t historyIndex = 0;
    bool resetHistory = false;

    // The platform's mouse device for relative motion: 0, or the failing result (nothing is kept).
    static int32_t Create();
    // Gives the device back.
    static void Release();
    // The frame's cursor, wheel, buttons and motion; 0.
    static int32_t Update();
    static bool HasActivity();
    // {left, top, right, bottom} in UI units, bounds included.
    static bool IsInside(const int32_t rect[4]);
    // The start of the run: the cursor step twice on the empty record, so the first frame reports
    // no motion.
    static void Startup();
    // The one record.
    static MouseState& Get();
    static bool HasDevice();

    // The parts of Update, for tests.
    static void UpdateCursor();
    static void ReadDevice();
};

// Re-acquisitions tried in one read when the platform keeps answering that input was lost.
constexpr int kMouseReacquireLimit = 8;
