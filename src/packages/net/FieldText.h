#pragma once
// Key=value text: the bodies of the online services' packets. Each field is a name, "=", a value
// and a newline; readers accept fields separated by any character up to the space. Names compare
// without regard to ASCII case. Values run to a space or control character, or are enclosed in
// double quotes; the writer escapes 0x00-0x1F, '"', '%', '=' and 0x7F as '%' and two lower-case
// hexadecimal digits. Every function works in place on the caller's NUL-terminated buffer of the
// given capacity (terminator included) and keeps no state. Writers return the new text length or
// -1 when there is no room, and never change the text when they fail.
#include <cstdint>

// Removes an existing field of that name, then appends the separator, the name and "=" and
// returns where the value of `valueLength` bytes goes; null when the text is null, starts with
// "=", is malformed (a blank before an "=") or has no room for the separator, name, "=", value,
// newline and terminator (counted after the removal).
char* FieldTextPrepare(char* text, int capacity, const char* name, int valueLength);
// The value of the first field with that name, or null.
const char* FieldTextFind(const char* text, const char* name);
// The decoded value (quotes and escapes undone) into out; its length. A null value copies the
// default (-1 when that is null too); a null out only measures.
int FieldTextGetString(const char* value, char* out, int outSize, const char* defaultText);
// The value as written (quotes kept, escapes not decoded).
int FieldTextCopyRaw(const char* value, char* out, int outSize, const char* defaultText);
// Decimal with optional sign, or '$' and hexadecimal; wraps as a signed 32-bit value.
int32_t FieldTextGetNumber(const char* value, int32_t defaultValue);
// Dotted address to a 32-bit number (first part in the top byte).
uint32_t FieldTextGetAddress(const char* value, uint32_t defaultValue);
int FieldTextSetNumber(char* text, int capacity, const char* name, int32_t number);
// A null value deletes the field and returns 0.
int FieldTextSetString(char* text, int capacity, const char* name, const char* value);
// '$' and two lower-case hexadecimal digits per byte.
int FieldTextSetBinary(char* text, int capacity, const char* name, const void* data, int length);
// 0, or -1 when the field is absent.
int FieldTextDelete(char* text, const char* name);
// Walks the fields: from `position` (a quoted value starting there is skipped) finds the next
// "=", copies the name before it into out and returns the position after the "="; null when no
// field follows.
const char* FieldTextNextName(const char* position, char* out, int outSize);
// The same walk under the name the online-service client uses.
const char* FieldTextGetKey(const char* position, char* out, int outSize);
// Copies the next token (it ends at the first character below 33 outside double quotes; leading
// ones are skipped) and moves *position past it; the token's length, 0 at the end of the text.
int FieldTextNextToken(const char** position, char* out, int outSize, int flags);
// "$" and eight lower-case hexadecimal digits of the 32-bit value with its bytes reversed; 0 for a
// null or misaligned pointer.
int FormatWordAsHexField(char* out, const uint32_t* word);
// Undoes FormatWordAsHexField: 9, or 0 for an out size below 4.
int ParseHexFieldAsWord(void* out, int outSize, const char* text);
