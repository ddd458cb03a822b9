// nightrun: the program's entry hands everything to the shell.
#include "game/shell/ProgramMain.h"

int main(int argc, char** argv)
{
    return ProgramMain(argc, argv);
}
