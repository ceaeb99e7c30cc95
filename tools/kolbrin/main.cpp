/*
 * Passes the arguments after argv[0] to Main and returns its exit code.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "Program.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return kolbrin::tool::Main(args, stdout, stderr);
}
