// ini_write_probe PATH SECTION KEY VALUE: writes one key with IniFile and reports how it
// went, so that tests can run the write as an unprivileged user (root ignores permissions).
// Exit 0: written; 3: IniWriteError, its text on standard output; 2: bad arguments.

#include "settings/IniFile.h"
#include "text/Text.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: ini_write_probe PATH SECTION KEY VALUE\n");
        return 2;
    }
    try {
        settings::IniFile(text::fromUtf8(argv[1])).writeString(text::fromUtf8(argv[2]), text::fromUtf8(argv[3]),
                                                     text::fromUtf8(argv[4]));
    } catch (const settings::IniWriteError& error) {
        std::printf("%s\n", error.what());
        return 3;
    }
    return 0;
}
