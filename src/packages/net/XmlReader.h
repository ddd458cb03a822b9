#pragma once
// A small XML reader that finds elements in place, without building a tree: every function takes
// and returns positions in the caller's NUL-terminated text, and an element is the position of
// its '<'. The port mapper reads device descriptions and SOAP responses with it. Nothing reads
// past the terminating NUL, whatever the text holds.
#include <cstdint>

// The element at a dotted path ("root.child.leaf"), or null. A path starting with '.' is relative:
// from an element's '<' the search starts inside it. "%*" in a name matches any run of characters
// up to the path's next character ("%*:Body" matches "s:Body"). A path ending in '.' gives the
// position after the last element's start tag.
const char* XmlFind(const char* position, const char* path);
// The next element with the same tag name at the same level, or null.
const char* XmlNextSibling(const char* element);
// Skips one item at '<' (declaration, "<!" construct, CDATA, comment or whole element); the next
// non-blank position after it, or null at the end of the text.
const char* XmlSkipElement(const char* position);
// The position after the start tag, or null when there is no '<' or the element is empty ("/>").
const char* XmlContentStart(const char* element);
// The content text: blanks skipped, CDATA copied as it is, other text up to '<' with entities
// decoded, trailing blanks removed; at most outSize - 1 characters. Without content the default
// is copied (-1 when none). -1 when out is null or outSize is not positive; else the length.
int XmlContentText(const char* element, char* out, int outSize, const char* defaultText);
int XmlContentInteger(const char* element, int defaultValue);
// Dotted address content (host order); the default when a separator is missing.
uint32_t XmlContentAddress(const char* element, uint32_t defaultValue);
// Decodes the entity after '&' into one byte: "#x" and hexadecimal digits, '#' and decimal digits
// (kept to 8 bits), amp, apos, quot, lt, gt. Returns the position after it (and a ';'); any other
// text gives '~' and the position unchanged.
const char* XmlDecodeEntity(const char* position, char* out);
// Whether "<![CDATA[" (or "]]>") starts at the position; `after` receives the position after it.
bool XmlIsCdataStart(const char* position, const char** after);
bool XmlIsCdataEnd(const char* position, const char** after);
