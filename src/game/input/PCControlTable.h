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
    TInputSpec mCells[kControlRowCount][2 + 2 * kMaxControllers];
};

// A controller's model code: the upper-case name hash of its name.
uint32_t ControllerModelCode(const char* name);
// The layout (1-21) a model code gets; `hasPov` picks between the two general layouts.
int DefaultLayoutOf(uint32_t modelCode, bool hasPov);
// The 16 model codes the game knows as controllers of its own.
bool IsKnownControllerModel(uint32_t modelCode);
