#pragma once
// Finishing of the dynamics classes whose objects load in place from a packfile: bodies and
// their motions, deactivators, phantoms, actions, constraint instances and chains, the constraint
// datas and motors, physics systems, physics data and the simulation. The hooks go into the
// built-in type infos at start-up, so every reader that finishes through the type registry
// finishes these objects; the constraint load checks are added beside the other libraries'.
class hkClass;

namespace hkpDynamicsFinishHooks {

// Puts the finish and clean-up hooks and the virtual tables into the built-in type infos.
void install();

// Copies every stored member of klass (the running layout's offsets; members flagged as not
// serialised skipped, embedded records member by member) from image to object. Finishing
// constructors start some members with their defaults; the stored values are put back with this.
void restoreStoredMembers(void* object, const void* image, const hkClass& klass);

// Stored booleans hold 0 or 1 after this, whatever byte the file had (members, embedded records
// and the elements of arrays; the load checks have found every array inside the loaded data).
void normaliseStoredBools(void* object, const hkClass& klass, int depth);

} // namespace hkpDynamicsFinishHooks
