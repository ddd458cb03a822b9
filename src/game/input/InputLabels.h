#pragma once
// The text of a binding as the controller options screens show it: a printable key as the
// character it types, every other key, button, hat direction or axis as a localised label.
#include "game/input/PCControlTable.h"

#include <cstddef>
#include <cstdint>

constexpr size_t kBindingTextSize = 260;

// The key of the localised label of a spec, or 0 when its kind or scan code has none.
uint32_t SpecLabelKey(const TInputSpec& spec);
// Writes the text of one spec (always terminated; empty when it has neither a character nor a
// label). For the keyboard (device kind 1) a key that types a character other than Backspace,
// Tab, Enter or Space shows that character; otherwise the label, for a button with its number
// counted from 1.
void SpecToText(char* text, size_t size, int deviceKind, const TInputSpec& spec);
// The text of one control-table cell into a buffer of kBindingTextSize; "---" for an empty cell.
void BindingText(char* text, int kind, int row, bool primary, int controller);
// The case-sensitive name hash of a row's name, by which the options screens know rows (0 outside
// the table).
uint32_t GetRowNameHash(int row);

// The button label: `format` with its one number (the first %d, %i or %u) replaced by `number`,
// "%%" as "%", any other "%" sequence copied as it stands; the text never steers the formatting.
void FormatButtonLabel(char* text, size_t size, const char* format, int number);
