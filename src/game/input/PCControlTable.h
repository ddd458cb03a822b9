#pragma once
// The PC control table: 70 named rows (the controls that configurations map to actions), each
// with a primary and a secondary binding for the keyboard and for every game controller. A row's
// value is the largest value among its bindings. The table is built with the static defaults;
// every controller then gets the default layout of its model for rows 0-43.
#include <cstdint>

enum SpecKind : int32_t {
    kSpecNone = 0,
    kSpecKey = 1,
    kSpecButton = 2,
    kSpecPov = 3,
    kSpecAxisLow = 4,
    kSpecAxisHigh = 5,
    kSpecRotLow = 6,
    kSpecRotHigh = 7,
    kSpecSliderLow = 8,
    kSpecSliderHigh = 9,
};

// One binding: a key (code = scan code) or a controller object (code = controller index,
// informational; index = button number, POV direction 0 up 1 right 2 down 3 left, axis 0-2,
// rotation axis 0-2 or slider number).
struct TInputSpec {
    int32_t kind = kSpecNone;
    int32_t code = 0;
    int32_t index = 0;
    friend bool operator==(const TInputSpec& a, const TInputSpec& b)
    {
        return a.kind == b.kind && a.code == b.code && a.index == b.index;
    }
};
static_assert(sizeof(TInputSpec) == 12);

// One controller's state as the platform reports it: axes 0..65535 (centre 32767.5), buttons
// 128 when pressed, POVs in hundredths of a degree clockwise from up.
struct ControllerState {
    int32_t x = 0, y = 0, z = 0;
    int32_t buttons[128] = {};
    int32_t rx = 0, ry = 0, rz = 0;
    int32_t sliders[2] = {};
    int32_t povs[4] = {};
};
static_assert(sizeof(ControllerState) == 560);

constexpr int kControlRowCount = 70;
constexpr int kDefaultBindingRows = 44; // rows a controller's model layout fills
constexpr int kMaxControllers = 8;
constexpr int kDeviceKindKeyboard = 1;
constexpr int kDeviceKindController = 3;
constexpr int kBindableRowCount = 20;  // rows the options screens list and rebinding deduplicates
constexpr int kMaxSpecButtons = 128;
constexpr int kMaxSpecPovs = 4;
constexpr int kMaxSpecAxes = 3;
constexpr int kMaxSpecSliders = 2;
constexpr int kMaxScanCode = 255;

// One buffered event of the platform input system as the capture step reads it.
struct CaptureEvent {
    int deviceKind = 0;  // kDeviceKindKeyboard, kDeviceKindController, anything else is ignored
    int controller = -1; // the controller's index for a controller event
    int32_t state = 0;   // 2 pressed, 3 released, 4 changed
    int32_t type = 0;    // 1 button or key, 3 main axes, 4 rotation axes, 5 slider, 6 POV
    int32_t index = 0;   // scan code, button, slider or POV number (0 for the axes)
};

class PCControlTable {
public:
    // The table for `controllerCount` controllers (0..8) with the static defaults.
    explicit PCControlTable(int controllerCount);

    int ControllerCount() const { return mControllers; }
    // 2 + 2 x controllers: keyboard primary and secondary, then each controller's pair.
    int ColumnCount() const { return 2 + 2 * mControllers; }
    static const char* RowName(int row);
    // The cell at (row, column); an empty spec outside the table.
    const TInputSpec& Cell(int row, int column) const;

    // kind 1 keyboard, 3 controller; the column of the pair picked by `primary`.
    TInputSpec GetBinding(int kind, int row, bool primary, int controller) const;
    void SetBinding(int kind, int row, bool primary, int controller, const TInputSpec& spec);
    // Clearing a primary moves the pair's secondary up and empties the secondary; clearing a
    // secondary empties just that cell.
    void ClearBinding(int kind, int row, bool primary, int controller);
    // The static keyboard defaults back into columns 0 and 1 of rows 0-29.
    void ResetKeyboardBindings();
    // Rows 0-43 of the controller's columns from its model's layout: the layout listed for the
    // model code, else layout 1 with a POV hat and layout 2 without.
    void ApplyDefaultControllerBindings(int controller, uint32_t modelCode, bool hasPov);
    // Rows the options screens and saves list: 20, or 30 for a controller with index -1.
    static int GetBindableRowCount(int kind, int controller);

    // A spec the column can hold: a known kind; a key with a scan code below 256 in a keyboard
    // column; a button below 128, a POV direction below 4, an axis or rotation axis below 3, a
    // slider below 2 in the column of an existing controller, whose index the code names. An empty
    // spec is valid anywhere.
    bool IsValidSpec(const TInputSpec& spec, int column) const;
    // One binding as the game database stores it (kind and code; for a controller the code is the
    // object's index). A binding the cell cannot hold is stored empty; false then.
    bool LoadBinding(int kind, int row, bool primary, int controller, int32_t specKind, int32_t code);
    // A stored device row: kind and code of the primary and of the secondary binding of each
    // bindable row from row 0, `count` 32-bit fields in all (a short row fills what it holds).
    // Returns the number of bindings that were refused and stored empty.
    int LoadBindings(int kind, int controller, const int32_t* fields, int count);

    // Rebinding: the next key press or controller movement becomes the cell's binding.
    void StartCapture(int kind, int row, bool primary, int controller);
    bool IsCapturing() const { return mCapturing; }
    int CaptureRow() const { return mCaptureRow; }
    int CaptureColumn() const { return mCaptureColumn; }
    // One buffered event while capturing, with the controllers' current states and their resting
    // states (indexed by controller; null entries allowed). Esc cancels; a key (but Tab and G) in a
    // keyboard capture, or a button, axis, slider or POV movement of the captured controller,
    // is assigned. True when the capture ended.
    bool CaptureStep(const CaptureEvent& event, const ControllerState* const* current,
                     const ControllerState* const* baselines);
    // Writes a spec into the captured cell, keeping each row's pair without duplicates and
    // removing it from the other bindable rows of the same device. A spec the cell cannot hold
    // is dropped. Ends the capture.
    void AssignCaptured(const TInputSpec& spec);

    // Row values: the largest over the row's bindings. `keyDown` answers a scan code; the
    // controllers' states are indexed by controller.
    using KeyDown = float (*)(uint32_t scanCode, void* user);
    float RowValue(int row, KeyDown keyDown, void* user, const ControllerState* const* controllers) const;
    // One binding's value (0 for an empty spec or a controller binding without a controller).
    static float SpecValue(const TInputSpec& spec, int column, KeyDown keyDown, void* user,
                           const ControllerState* const* controllers, int controllerCount);

private:
    // -1 for a kind/controller pair outside the table.
    int ColumnOf(int kind, bool primary, int controller) const;

    int mControllers = 0;
    bool mCapturing = false;
    int mCaptureKind = 0;
    int mCaptureController = -1;
    int mCaptureRow = 0;
    int mCaptureColumn = -1;
    TInputSpec mCells[kControlRowCount][2 + 2 * kMaxControllers];
};

// A controller's model code: the upper-case name hash of its name.
uint32_t ControllerModelCode(const char* name);
// The layout (1-21) a model code gets; `hasPov` picks between the two general layouts.
int DefaultLayoutOf(uint32_t modelCode, bool hasPov);
// The 16 model codes the game knows as controllers of its own.
bool IsKnownControllerModel(uint32_t modelCode);
// The fixed model codes of the two wheels the wheel layer recognises by product id.
constexpr uint32_t kModelShifterWheelA = 0x12345678u; // product 0xC29B
constexpr uint32_t kModelShifterWheelB = 0x4992B52Fu; // product 0xC299
// The force-feedback profile class of a model: 0, 1, 3, or 5 for every other model.
int ForceFeedbackClassOf(uint32_t modelCode);
