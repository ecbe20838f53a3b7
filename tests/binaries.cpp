// What the shipped binaries are made of: a hardened Linux program, and a
// single-file 32-bit Windows console exe on msvcrt.dll that carries its
// version information and manifest.
#include "program.h"

#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace
{

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

Outcome tool(const std::vector<std::string> &argv)
{
    Outcome run = run_piped(argv, "");
    EXPECT_EQ(run.status, 0) << argv[0] << ": " << run.err;
    return run;
}

// Static-pie where the target's C library can start one (x86-64, arm64);
// on armhf plainly static, with the same hardening otherwise.
TEST(LinuxRelease, IsStaticForItsMachineWithFullRelroAndNoExecutableStack)
{
    const LinuxBuild &build = linux_build();
    if (!build.release)
        GTEST_SKIP() << "not a release build: only release builds are hardened and static";

    const std::string header = tool({READELF, "-hlW", build.exe}).out;
    EXPECT_TRUE(has(header, "Machine:                           " + build.machine + "\n"))
        << header;
    EXPECT_FALSE(has(header, "INTERP")) << "linked dynamically";
    EXPECT_TRUE(has(header, "GNU_RELRO")) << header;
    const auto stack = header.find("GNU_STACK");
    ASSERT_NE(stack, std::string::npos);
    const std::string stack_line = header.substr(stack, header.find('\n', stack) - stack);
    EXPECT_TRUE(has(stack_line, " RW ")) << stack_line;

    const std::string dynamic = tool({READELF, "-dW", build.exe}).out;
    if (build.static_pie) {
        EXPECT_TRUE(has(header, "DYN (Position-Independent Executable file)")) << header;
        EXPECT_TRUE(has(dynamic, "BIND_NOW")) << dynamic;
        EXPECT_TRUE(has(dynamic, "PIE")) << dynamic;
    } else {
        // Nothing to bind: a plain static binary has no dynamic section.
        EXPECT_TRUE(has(header, "EXEC (Executable file)")) << header;
        EXPECT_TRUE(has(dynamic, "There is no dynamic section")) << dynamic;
    }

    const std::string switches = tool({READELF, "-p", ".GCC.command.line", build.exe}).out;
    EXPECT_TRUE(has(switches, "-fstack-protector-strong")) << switches;
    if (build.static_pie) {
        EXPECT_TRUE(has(switches, "-fPIE")) << switches;
    }
}

// The 32-bit ARM program, armhf and armel alike, is built for ARMv5TE with no
// floating-point unit, so that the ARM926 and the ARM1176 of the Raspberry
// Pi 1 and Zero run it: the linker marks the binary with the newest
// architecture among all that it linked, the libraries' included.
TEST(LinuxRelease, ThirtyTwoBitArmProgramNeedsNothingAfterARMv5)
{
    const LinuxBuild &build = linux_build();
    if (build.machine != "ARM")
        GTEST_SKIP() << "not a 32-bit ARM build";
    if (!build.release)
        GTEST_SKIP() << "not a release build";

    const std::string attributes = tool({READELF, "-AW", build.exe}).out;
    EXPECT_TRUE(has(attributes, "Tag_CPU_arch: v5TE\n")) << attributes;
    EXPECT_FALSE(has(attributes, "Thumb-2")) << attributes;
    EXPECT_FALSE(has(attributes, "Tag_FP_arch")) << "uses a floating-point unit:\n" << attributes;
    const std::string header = tool({READELF, "-hW", build.exe}).out;
    EXPECT_TRUE(has(header, "soft-float ABI")) << header;
}

struct Exe {
    std::string objdump, objcopy, path;
};

// The shipped exe, when this build made it.
class WindowsX86Exe : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (!std::string(WINDOWS_X86_BUILD_SKIP).empty())
            GTEST_SKIP() << WINDOWS_X86_BUILD_SKIP;
    }

    const Exe exe{WINDOWS_X86_OBJDUMP, WINDOWS_X86_OBJCOPY, WINDOWS_X86_EXE};
};

TEST_F(WindowsX86Exe, IsAStandalone32BitConsoleProgramOnMsvcrt)
{
    if (exe.objdump.empty())
        GTEST_SKIP() << "i686-w64-mingw32-objdump (mingw-w64) is not installed";

    const std::string dump = tool({exe.objdump, "-p", exe.path}).out;
    EXPECT_TRUE(has(dump, "file format pei-i386"));
    EXPECT_TRUE(has(dump, "(Windows CUI)")) << "not a console program";

    const std::set<std::string> system_dlls = {"kernel32.dll", "msvcrt.dll", "user32.dll",
                                               "advapi32.dll", "ntdll.dll"};
    const std::string label = "DLL Name: ";
    std::set<std::string> imported;
    for (size_t at = dump.find(label); at != std::string::npos; at = dump.find(label, at)) {
        at += label.size();
        std::string dll = dump.substr(at, dump.find('\n', at) - at);
        for (char &c : dll)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        imported.insert(dll);
        EXPECT_TRUE(system_dlls.count(dll)) << dll << " would have to be shipped with the exe";
    }
    EXPECT_TRUE(imported.count("msvcrt.dll")) << "the program must run on msvcrt.dll";
}

std::string utf16(const std::string &ascii)
{
    std::string wide;
    for (char c : ascii)
        wide += std::string{c, '\0'};
    return wide;
}

// The exe's resource section, as the linker wrote it.
std::string resources_of(const Exe &exe)
{
    char path[] = "/tmp/morvatel-rsrc-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    tool({exe.objcopy, "-O", "binary", "--only-section=.rsrc", exe.path, path});
    const std::string resources = read_file(path);
    unlink(path);
    return resources;
}

TEST_F(WindowsX86Exe, CarriesItsVersionInformationAndManifest)
{
    if (exe.objcopy.empty())
        GTEST_SKIP() << "i686-w64-mingw32-objcopy (mingw-w64) is not installed";
    const std::string resources = resources_of(exe);

    for (const char *field :
         {"FileVersion", "ProductVersion", "ProductName", "FileDescription", "LegalCopyright"})
        EXPECT_TRUE(has(resources, utf16(field))) << field;
    EXPECT_TRUE(has(resources, utf16(MORVATEL_VERSION))) << "version from the project";
    EXPECT_TRUE(has(resources, utf16("The morvatel developers")));
    // In correct French: é is U+00E9, the two bytes E9 00 in UTF-16.
    EXPECT_TRUE(has(resources, utf16("racine carr") + std::string("\xe9\0", 2) + utf16("e d'un")))
        << "FileDescription: racine carrée, with its accent";
    EXPECT_TRUE(has(resources, "<requestedExecutionLevel level=\"asInvoker\""));
    EXPECT_TRUE(has(resources, "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"))
        << "Windows 10 and 11";
}

// Explorer, the taskbar and the console's title bar each take the size
// they need: every one of the icon's images is in the exe.
TEST_F(WindowsX86Exe, CarriesItsIconInEverySize)
{
    if (exe.objcopy.empty())
        GTEST_SKIP() << "i686-w64-mingw32-objcopy (mingw-w64) is not installed";
    const std::string resources = resources_of(exe);
    const std::string icon = read_file(exe.path.substr(0, exe.path.rfind('/')) + "/morvatel.ico");
    ASSERT_GE(icon.size(), 6u);

    const auto byte = [&](size_t at) { return static_cast<unsigned char>(icon.at(at)); };
    const auto le32 = [&](size_t at) {
        return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | uint32_t(byte(at + 3)) << 24;
    };
    std::set<unsigned> sizes;
    for (size_t i = 0, count = byte(4) | byte(5) << 8; i < count; ++i) {
        const size_t entry = 6 + 16 * i;
        sizes.insert(byte(entry) == 0 ? 256 : byte(entry)); // 0 stands for 256
        const std::string image = icon.substr(le32(entry + 12), le32(entry + 8));
        EXPECT_TRUE(has(resources, image)) << "image " << i << " is missing";
    }
    EXPECT_EQ(sizes, (std::set<unsigned>{16, 24, 32, 48, 256}));
}

} // namespace
