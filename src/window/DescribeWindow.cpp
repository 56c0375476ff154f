// Writes the program's window description as JSON (window::describeAsJson) to the file
// named by its argument, or to standard output.

#include "window/WindowDescription.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    const std::string json = window::describeAsJson();
    if (argc < 2) {
        std::cout << json;
        return 0;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << json;
    out.close();
    if (!out) {
        std::fprintf(stderr, "describe_window: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
