// What the shipped Linux programs are made of: hardened, static, and for
// 32-bit ARM, nothing after ARMv5.
#include "program.h"

#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace
{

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

} // namespace
