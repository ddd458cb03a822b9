#pragma once
// Starting a program in the background: the program file and its arguments as a vector, never a
// command line for a shell to read.
#include <string>
#include <vector>

namespace host {

// Starts `arguments[0]` with the given arguments (inherited environment and working folder) and
// lets it run on its own. False when the vector is empty or the program cannot be started.
bool StartProcess(const std::vector<std::string>& arguments);

} // namespace host
