#pragma once
// The script natives of the front end's screens. The UI movies call them on the command object
// "FEScreen" (a runtime extension object, registered once the UI host runs): the pad buttons,
// option selection and highlight, the dialog's answer, script commands and the end of a screen's
// enter transition. A native only queues its input; the root manager runs the queue at its next
// frame on the active flows, so no flow runs inside the runtime's script call.
#include <cstdint>

class FEStateManager;

namespace FEScreenInput {

enum Kind : int32_t {
    kButton = 0,            // a: FEStateManager::Button, b and c its arguments
    kOptionSelected = 1,    // a, b, c
    kOptionHighlighted = 2, // a, b
    kDialogButton = 3,      // a: the button index
    kCommand = 4,           // a: the command code
    kEnterComplete = 5,     // a movie's enter transition has ended
};
inline constexpr int32_t kCapacity = 32;

// Queues one input; false (and a report) when the queue is full.
bool Queue(Kind kind, int32_t a, int32_t b = 0, int32_t c = 0);
// Runs the queued inputs in order on the chain below (and including) `root`.
void Run(FEStateManager& root);
int32_t Pending();
void Clear();

} // namespace FEScreenInput

// Makes and registers the "FEScreen" command object with the running UI host (again after the
// host was made anew); false while no host runs.
bool FERegisterScreenCommands();
inline constexpr const char* kScreenCommandsName = "FEScreen";
