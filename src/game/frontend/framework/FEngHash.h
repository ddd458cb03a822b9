#pragma once
// The front end's name hashes.
#include <cstdint>

// Case-folding string hash: h starts at 0xFFFFFFFF and becomes h * 33 + upper(c) for every byte
// (only 'a'..'z' fold). A null text gives 0xFFFFFFFF (-1).
uint32_t FEngHashUpper(const char* text);
// bStringHash of the text formatted into 256 bytes (a longer result is cut at 255 characters).
// The format is the caller's own constant, never a text from data.
uint32_t FEngHashPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
