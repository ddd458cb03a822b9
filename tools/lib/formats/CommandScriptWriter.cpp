#include "formats/CommandScriptWriter.h"

namespace nrtools {

std::string CommandScriptWriter::Quote(const std::string& a)
{
    bool plain = !a.empty() && a.find("//") == std::string::npos;
    for (char c : a)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '=' || c == '"')
            plain = false;
    if (plain)
        return a;
    std::string q = "\"";
    for (char c : a) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

CommandScriptWriter& CommandScriptWriter::Command(const std::string& name, const std::vector<std::string>& arguments)
{
    mText += name;
    if (name.empty() || name.back() != ':')
        mText += ':';
    for (const auto& a : arguments)
        mText += ' ' + Quote(a);
    mText += '\n';
    return *this;
}

CommandScriptWriter& CommandScriptWriter::Comment(const std::string& text)
{
    mText += "// " + text + '\n';
    return *this;
}

} // namespace nrtools
