// nightrun: the program's entry. Later the shell's program entry takes over.
#include <cstdio>

int main(int, char**)
{
    std::printf("nightrun: nothing to run yet\n");
    return 0;
}
