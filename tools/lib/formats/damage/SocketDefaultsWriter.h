#pragma once
// Writes SocketDefaults texts: ATTACHMENT_<name> blocks of "key = value" property lines.
#include <string>
#include <utility>
#include <vector>

struct SocketConstraintLine {
    int level = -1;            // -1 writes "Constrain", 0-2 "Constrain0".."Constrain2"
    std::string target;        // "Position.XY", "Rotation.Z"
    std::vector<std::pair<std::string, float>> params; // {"AMin", -0.5}, ...
};

struct SocketBlock {
    std::string name;          // written after "ATTACHMENT_"; a RIGID_ prefix makes a rigid block
    std::string anchor, held;  // the Attach names; empty writes no Attach line
    std::vector<std::pair<std::string, std::string>> properties; // key, value text
    std::vector<SocketConstraintLine> constraints;
};

class SocketDefaultsWriter {
public:
    SocketBlock& Block(const std::string& name);
    // A block that the reader skips (its header has no ATTACHMENT_).
    void SkippedBlock(const std::string& header, const std::vector<std::string>& lines);
    void Comment(const std::string& text);
    std::string Text() const { return mText + Pending(); }

private:
    std::string Pending() const;
    std::string mText;
    std::vector<SocketBlock> mBlocks; // the open blocks, written by Text()
};
