#pragma once
// The animation target's input processing: the words queued since the last update are decoded
// and dispatched, oldest first, to the clips and text fields of the input set, to the key and
// mouse listeners, and to the buttons: the button under the pointer takes the focus, the accept
// input and the arrows drive the focus button's state machine (up, over, down) whose transitions
// queue the button's actions and handlers, and movie-clip buttons (clips with onPress and the
// like) get press, release, roll and drag events. An input mask keeps everything outside one
// clip's subtree out.
#include <cstdint>

class MoxAnimationTarget;
class MoxCIH;
class MoxValue;

// Input word fields.
struct MoxInputWord {
    uint32_t code;
    uint32_t state; // 0 pressed, 1 released, 3 wheel up, 4 wheel down, 5 move
    uint32_t controller; // 1 the pointer
    bool pointer;   // a pointer position word (x, y stored as the pointer position)
    int32_t x, y;
};
MoxInputWord MoxDecodeInputWord(uint32_t word);

// Runs the drag, then every queued word (the first one recomputes the clip under the pointer),
// then empties the queue.
void MoxProcessQueuedInputs(MoxAnimationTarget& target);
void MoxProcessInput(MoxAnimationTarget& target, uint32_t word, bool first);

// The focus button's transitions: its actions whose condition shares a bit with the transition
// are queued for its parent clip, its handlers for the transition are queued at the front, and
// the sound of the transition starts.
void MoxButtonTransition(MoxCIH* button, uint32_t transition);
// The top-most visible button whose hit area holds the point (stage pixels), or null.
MoxCIH* MoxHitTestButtons(float x, float y);
// Keeps a grid-named focus button; otherwise the focus goes to the first grid-named member of
// the button set.
void MoxResetFocus(MoxAnimationTarget& target);
// True when a mask is set and neither the instance nor one of its ancestors is the mask.
bool MoxIsMasked(const MoxAnimationTarget& target, const MoxValue* instance);
// Moves the drag clip to the pointer less the drag offset, inside the drag limits.
void MoxUpdateDrag(MoxAnimationTarget& target);
