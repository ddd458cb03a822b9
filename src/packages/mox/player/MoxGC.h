#pragma once
// The collector of garbage-collected script values: a non-moving, stop-the-world mark and sweep
// over every live value of the garbage-collected value allocator. Values whose root count is not
// zero are roots, and so are the references the runtime's extra roots report (the movie
// targets' references and the registered-class table). Marking goes through each value's
// MarkReferences with the collector's visitor installed; reached values go on a work list rather
// than the call stack, so a chain of any length is marked without deep recursion.
//
// The update collects when a collection was requested; the update side's shutdown cleans every
// value once, unconditionally.
#include <cstdint>

class MoxValue;

namespace MoxGC {

// Mark and sweep. Returns the number of values destroyed, which is also printed (nothing is
// printed when nothing was destroyed).
int32_t Collect();
// Destroys every garbage-collected value (shutdown). Returns their number.
int32_t CleanAll();
// Reports the extra roots to the installed reference visitor: every movie target's references
// (through the walk the targets install), then the registered-class table under the prefix
// "Object.registerClass::".
void MarkExtraRoots();
// The movie targets' reference walk (null: none). The targets install it when they start.
void SetTargetRootWalk(void (*walk)());
// Prints every live value as a node and every reference as an edge. Addresses are printed whole.
void DumpReferences(const char* name);
// Reports who still refers to the script functions of an unloaded movie (its root `movie`, with
// its file and instance names): every counted function it owns, then the values that refer to
// it, nested up to ten levels and stopping at roots. Addresses are printed whole.
void DumpExternalReferences(MoxValue* movie, const char* fileName, const char* instanceName);
// Redirects every reference to `old` to `replacement` (null: none). Slots reported with their
// address are rewritten: a character instance gives way to the replacement when that is a defined
// instance, otherwise parent and scope links get the empty instance handle and other slots the
// undefined value; any other value gives way to the replacement or, without one, to undefined.
// Each rewritten slot counts its new value and lets go of old once. The target references and the
// registered classes are walked first; then, while old is still held elsewhere, the values of
// `snapshot` (when given and snapshots are enabled) or every live value, stopping as soon as old's
// count shows no other reference can remain. Returns the number of slots rewritten.
int32_t RetargetReferences(MoxValue* old, MoxValue* replacement, MoxValue** snapshot, int32_t count);
// Whether RetargetReferences walks a snapshot it is offered (on by default).
void SetRetargetUsesSnapshot(bool on);

} // namespace MoxGC
