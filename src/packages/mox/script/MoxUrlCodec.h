#pragma once
// The URL text codec of the script language and the load-variables operation that reads
// name=value&name=value texts from the host into an object.
#include <cstdint>

class MoxValue;
class QvString;

// Every byte that is not an ASCII letter or digit becomes %XX (upper-case digits).
void MoxEscapeString(const char* text, QvString& out);
// '+' becomes a space and %XX a byte; never reads past the end of the text.
void MoxUnescapeString(const char* text, QvString& out);

// Asks the host for variables (pfnLoadVariables with a url, pfnLoadVariablesNULL without) and
// stores each decoded pair as a string property of the target's property hash. Pairs run to the
// next '&'; within a pair the last '=' separates name and value; a pair without '=' ends the
// text; a pair with an empty name is skipped with a message. False when the host has no such
// callback or the target no property hash.
bool MoxLoadVariables(MoxValue* target, const char* url);
