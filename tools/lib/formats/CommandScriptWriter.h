#pragma once
// Command-script writer: one command per line, arguments quoted when they hold separators,
// quotes or comment marks, so the reader gives back exactly the texts written. (An argument can
// not end in ':': the reader takes any such token, quoted or not, for a command.)
#include <string>
#include <vector>

namespace nrtools {

class CommandScriptWriter {
public:
    // A command (its trailing ':' is added when missing) and its arguments.
    CommandScriptWriter& Command(const std::string& name, const std::vector<std::string>& arguments = {});
    CommandScriptWriter& Comment(const std::string& text);
    const std::string& Text() const { return mText; }

    static std::string Quote(const std::string& argument);

private:
    std::string mText;
};

} // namespace nrtools
