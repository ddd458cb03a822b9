#pragma once
// The key every damage part, attachment, socket and slot name is compared by: the name key
// (UCrc32) of the upper-cased name, at most 127 characters of it. Car-slot keys are made the
// same way, so part names match slot names, and names are case-insensitive.
#include <cstdint>

uint32_t MakeNameKey(const char* name);
