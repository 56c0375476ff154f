/* The version section of the program (src/gui/qt/VersionSection.cpp.in), compiled by
   tests/fuzz/make-seeds for several machines into the ELF seeds of fuzz_file_version. */
__attribute__((section(".saldomon_version"), used, aligned(1)))
const char SaldomonVersionRecords[4][64] = {
    "FileVersion=1.0.1.23",
    "ProductVersion=1.0.0.0",
    "FileDescription=Saldomon",
    "ProductName=Saldomon",
};
