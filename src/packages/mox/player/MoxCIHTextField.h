#pragma once
// The script members of dynamic text fields (autoSize, background, text, textColor, scroll,
// _width ...), their three text-format methods and the layout step that hands a field to the
// host (pfnAllocateString) for a host string and the text's measures.
//
// Layout flags: bit 0x1 laid out and current; writes that change the layout clear it and set
// their change bits (0x4 layout pending, 0x200 text, 0x400 text colour, ...).
#include <cstdint>

class MoxCIH;
class MoxValue;
class QvString;

// The text-field member names; 0 for any other name.
int32_t MoxFindTextFieldMember(const QvString& name);

// A member read on a text field: the value, or null when the name is not a text-field member
// the field answers (hscroll, or a name outside the table).
MoxValue* MoxTextFieldGetMember(MoxCIH* field, const QvString& name);
// A member write on a text field: 1 consumed, 0 not consumed (the value goes to the property
// hash), -1 the general member table continues with it.
int32_t MoxTextFieldSetMember(MoxCIH* field, const QvString& name, MoxValue* value);

// Lays the field out now when its layout is not current (`context` is the field's parent).
void MoxTextFieldLayout(MoxCIH* field);

namespace MoxClipTextMethods {
MoxValue* GetNewTextFormat(MoxValue* self, int32_t argc);
MoxValue* GetTextFormat(MoxValue* self, int32_t argc);
MoxValue* SetTextFormat(MoxValue* self, int32_t argc);
} // namespace MoxClipTextMethods

// Installs the text fields' layout and format hooks for the render items (start-up; false takes
// them back).
void MoxInstallTextFieldHooks(bool on);
