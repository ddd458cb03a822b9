#pragma once
// Brings class records written by older SDK versions to the current conventions and lays them
// out for the running program. Class lists are null-terminated arrays of class pointers.
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/reflection/hkClass.h"

// Classes already visited, one bit per patch.
using hkClassPatchMap = hkPointerMap<const hkClass*, int>;

// The record patches for records of the given class version:
//  bit 1 (version 1): the word in place of the defaults was a has-vtable byte: it moves into the
//        root's interface count and is cleared; "hkpConstraintInstance"'s third member becomes
//        a struct pointer;
//  bit 2 (below 4, not 4): char pointers become C strings;
//  bit 4 (below 5): zero-typed members become ignored members of their real type, and enum
//        storage-size flag bits become the enum's subtype.
// Each patch visits a class at most once (members' classes, then the parent).
void patchClassRecord(hkClass* klass, hkClassPatchMap& visited, int classVersion);
void patchClassRecords(hkClass* const* classes, int classVersion);
// The patches, then each listed class laid out for the running program.
void updateClassList(hkClass* const* classes, int classVersion);
// Which patch bits apply to a class version.
int classRecordPatchesFor(int classVersion);

// Checks a class record that came from a file before anything uses it: counts not negative
// with their arrays present, type and subtype codes below 32, every member inside the object
// (under the running layout), a parent chain without cycles and no struct member that contains
// its own class, directly or through other structs. HK_FAILURE refuses the record.
hkResult hkCheckClassRecord(const hkClass& klass);
