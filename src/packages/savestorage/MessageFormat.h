#pragma once
// Message texts of the save package: templates of 16-bit characters supplied by the game's
// text callback, filled with arguments.
#include <cstddef>
#include <cstdint>

namespace Ostmc {

// Text of a template or button id; null when the game has none.
using TextCallback = const char16_t* (*)(int textId, void* user);

void SetTextCallback(TextCallback callback, void* user);
const char16_t* LookUpText(int textId);

// One argument: `number` for type 'd', `text` for type 's'.
struct MessageArg {
    int32_t number = 0;
    const char16_t* text = nullptr;
};

constexpr int kMessageBufferCount = 5;
constexpr int kMessageBufferLength = 1024;

// Fills the template of textId: double quotes are dropped, "%n" (n a digit) inserts argument n
// (counted from 0) by its type in `types`: 'd' a signed decimal number, 's' a text; any other
// type, or an n past the arguments, inserts nothing. The result (cut to fit, always terminated)
// lives in one of 5 rotating buffers, each call taking the next. Null when there is no template.
const char16_t* FormatMessage(int textId, const char* types, const MessageArg* args, int argCount);

// Fills a given template the same way into out (capacity characters, terminated).
size_t FormatTemplate(const char16_t* pattern, const char* types, const MessageArg* args, int argCount,
                      char16_t* out, size_t capacity);

} // namespace Ostmc
