// The shipped Windows exe is a single file: a 32-bit console program that
// needs nothing from the compiler, only Windows itself and its msvcrt.dll.
#include "program.h"

#include <gtest/gtest.h>
#include <set>

namespace
{

TEST(WindowsX86Exe, IsAStandalone32BitConsoleProgramOnMsvcrt)
{
    if (std::string(WINDOWS_X86_OBJDUMP).empty())
        GTEST_SKIP() << "i686-w64-mingw32-objdump (mingw-w64) is not installed";

    const Outcome dump = run_piped({WINDOWS_X86_OBJDUMP, "-p", WINDOWS_X86_EXE}, "");
    // A failed dump ends the test here, since the searches below would only report misleading
    // mismatches.
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("file format pei-i386"), std::string::npos);
    EXPECT_NE(dump.out.find("(Windows CUI)"), std::string::npos) << "not a console program";

    const std::set<std::string> system_dlls = {"kernel32.dll", "msvcrt.dll", "user32.dll",
                                               "advapi32.dll", "ntdll.dll"};
    const std::string label = "DLL Name: ";
    std::set<std::string> imported;
    // The body moves the position past the label just found, so the next search cannot match it
    // again and loop forever.
    for (size_t at = dump.out.find(label); at != std::string::npos; at = dump.out.find(label, at)) {
        at += label.size();
        // The name runs to the end of its line: "DLL Name: KERNEL32.dll" yields "KERNEL32.dll",
        // which the loop below lowers to match the set.
        std::string dll = dump.out.substr(at, dump.out.find('\n', at) - at);
        for (char &c : dll)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        imported.insert(dll);
        EXPECT_TRUE(system_dlls.count(dll)) << dll << " would have to be shipped with the exe";
    }
    // The loop accepts an empty import list, so this use needs its own check.
    EXPECT_TRUE(imported.count("msvcrt.dll")) << "the program must run on msvcrt.dll";
}

} // namespace
