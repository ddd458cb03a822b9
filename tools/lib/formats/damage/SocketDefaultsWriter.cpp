/*
 * Builds the text in call order: finished text sits in mText, while the newest block stays open in
 * mBlocks so that the caller can fill it through the reference Block returns. Starting another
 * block, a skipped block or a comment first renders the open one into mText and clears it, which
 * ends the life of that reference.
 */
#include "formats/damage/SocketDefaultsWriter.h"

#include <cstdio>

namespace {

std::string BlockText(const SocketBlock& b)
{
    std::string out = "ATTACHMENT_" + b.name + "\n{\n";
    if (!b.anchor.empty())
        out += "\tAttach = " + b.anchor + " " + b.held + "\n";
    for (const auto& [key, value] : b.properties)
        out += "\t" + key + " = " + value + "\n";
    for (const SocketConstraintLine& c : b.constraints) {
        out += "\tConstrain" + (c.level >= 0 ? std::to_string(c.level) : std::string()) + " = " + c.target;
        for (const auto& [name, value] : c.params) {
            char buf[64];
            // Nine significant digits are enough for a float to read back to the same value.
            std::snprintf(buf, sizeof buf, " %s %.9g", name.c_str(), double(value));
            out += buf;
        }
        out += "\n";
    }
    out += "}\n";
    return out;
}

} // namespace

SocketBlock& SocketDefaultsWriter::Block(const std::string& name)
{
    mText += Pending();
    mBlocks.clear();
    mBlocks.push_back(SocketBlock{});
    mBlocks.back().name = name;
    return mBlocks.back();
}

void SocketDefaultsWriter::SkippedBlock(const std::string& header, const std::vector<std::string>& lines)
{
    mText += Pending();
    mBlocks.clear();
    mText += header + "\n{\n";
    for (const std::string& l : lines)
        mText += "\t" + l + "\n";
    mText += "}\n";
}

void SocketDefaultsWriter::Comment(const std::string& text)
{
    mText += Pending();
    mBlocks.clear();
    mText += "// " + text + "\n";
}

// Renders without closing, so Text() can be called while a block is still being filled.
std::string SocketDefaultsWriter::Pending() const
{
    std::string out;
    for (const SocketBlock& b : mBlocks)
        out += BlockText(b);
    return out;
}
