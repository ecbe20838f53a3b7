// The shipped Windows exe, a single-file 32-bit console program on
// msvcrt.dll that carries its version information, manifest and icon; and
// its installer, tried under wine in a prefix of its own.
#include "program.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <sys/wait.h>

namespace
{

namespace fs = std::filesystem;

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A command in the installer's prefix, where wine adds nothing to this
// machine's menus.
std::vector<std::string> in_prefix(const std::vector<std::string> &command)
{
    std::vector<std::string> argv = {WINDOWS_X86_MSI_RUN};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

int msiexec(const std::string &action, const std::string &msi)
{
    const Outcome run =
        run_piped(in_prefix({"msiexec", action, msi, "/qn"}), "", Output::pipe, 180s);
    EXPECT_TRUE(WIFEXITED(run.status)) << run.err;
    return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
}

// The prefix's registry as wine keeps it on disk, once its server has
// written it out and ended.
std::string registry()
{
    run_piped({"/usr/bin/env", std::string("WINEPREFIX=") + WINDOWS_X86_MSI_PREFIX,
               WINDOWS_X86_WINESERVER, "-k"},
              "");
    std::string all;
    for (const char *file : {"system.reg", "user.reg", "userdef.reg"})
        all += read_file((fs::path(WINDOWS_X86_MSI_PREFIX) / file).string());
    return all;
}

// The registry's keys whose name holds `name` and that hold `value`, each
// with all its values.
std::vector<std::string> keys_with(const std::string &reg, const std::string &name,
                                   const std::string &value)
{
    std::vector<std::string> keys;
    size_t at = 0;
    while ((at = reg.find("\n[", at)) != std::string::npos) {
        const size_t end = std::min(reg.find("\n[", at + 1), reg.size());
        const std::string key = reg.substr(at + 1, end - at - 1);
        if (key.substr(0, key.find('\n')).find(name) != std::string::npos &&
            key.find(value) != std::string::npos)
            keys.push_back(key);
        at = end;
    }
    return keys;
}

// The product's entries in "Apps & features".
std::vector<std::string> uninstall_entries(const std::string &reg)
{
    return keys_with(reg, "\\\\Uninstall\\\\", "\"DisplayName\"=\"Morvatel\"");
}

// Every file and folder of the prefix's drive whose name holds `part`.
std::vector<std::string> paths_named(const std::string &part)
{
    std::vector<std::string> found;
    const fs::path drive = fs::path(WINDOWS_X86_MSI_PREFIX) / "drive_c";
    for (auto it =
             fs::recursive_directory_iterator(drive, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink())
            it.disable_recursion_pending(); // the profile's links to this machine's folders
        if (lower(it->path().filename().string()).find(part) != std::string::npos)
            found.push_back(it->path().string());
    }
    return found;
}

std::string windows_path(const std::string &unix_path)
{
    std::string path = "Z:" + unix_path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// What a Windows shortcut (.lnk) points at, read from its own bytes as
// Microsoft's Shell Link format lays them out: the target from the link's
// location (its local base path and common suffix), the rest from its
// strings. Empty fields where the link has none.
struct Shortcut {
    std::string target, working_directory, icon;
};

Shortcut read_shortcut(const std::string &bytes)
{
    const auto number = [&](size_t at, size_t size) {
        if (at + size > bytes.size())
            throw std::out_of_range("shortcut cut short");
        uint32_t n = 0;
        for (size_t i = size; i-- > 0;)
            n = n << 8 | static_cast<unsigned char>(bytes[at + i]);
        return static_cast<size_t>(n);
    };
    const auto narrow = [&](size_t at) { // a NUL-ended string of the system's code page
        return std::string(bytes.c_str() + at, std::min(bytes.size(), bytes.find('\0', at)) - at);
    };
    if (number(0, 4) != 0x4c)
        throw std::invalid_argument("not a shortcut");
    enum : size_t { id_list = 0x1, link_info = 0x2, unicode = 0x80 };
    const size_t flags = number(20, 4);
    size_t at = 0x4c;
    if (flags & id_list)
        at += 2 + number(at, 2);

    Shortcut link;
    if (flags & link_info) {
        const size_t header = number(at + 4, 4);
        if (number(at + 8, 4) & 0x1) // a volume and a local base path
            link.target = narrow(at + number(at + 16, 4)) + narrow(at + number(at + 24, 4));
        if (header >= 0x24 && number(at + 28, 4) != 0)
            throw std::invalid_argument("shortcut with a UTF-16 path: not read here");
        at += number(at, 4);
    }
    // Description, relative path, working directory, arguments, icon: each
    // there when its flag is set, as a count of characters and the characters.
    std::string strings[5];
    for (size_t i = 0; i < 5; ++i) {
        if (!(flags & (0x4u << i)))
            continue;
        const size_t count = number(at, 2);
        at += 2;
        for (size_t c = 0; c < count; ++c) {
            const size_t code = number(at, flags & unicode ? 2 : 1);
            strings[i] += code < 0x80 ? static_cast<char>(code) : '?';
            at += flags & unicode ? 2 : 1;
        }
        if (!strings[i].empty() && strings[i].back() == '\0') // wine counts the NUL too
            strings[i].pop_back();
    }
    link.working_directory = strings[2];
    link.icon = strings[4];
    return link;
}

class WindowsX86Installer : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (!std::string(WINDOWS_X86_SKIP).empty())
            GTEST_SKIP() << WINDOWS_X86_SKIP;
        if (!fs::exists(WINDOWS_X86_MSI))
            GTEST_SKIP() << "no installer was built: it needs wixl, msibuild (Debian: wixl, "
                            "msitools) and faketime";
    }
};

TEST_F(WindowsX86Installer, InstallsForTheUserUpgradesRefusesAnOlderOneAndRemovesAll)
{
    const std::string msi = windows_path(WINDOWS_X86_MSI);
    const std::string next = windows_path(WINDOWS_X86_NEXT_MSI);

    ASSERT_EQ(msiexec("/i", msi), 0);
    // The exe in the user's own profile, as a per-user install puts it.
    const std::vector<std::string> exes = paths_named("morvatel.exe");
    ASSERT_EQ(exes.size(), 1u) << testing::PrintToString(paths_named("morvatel"));
    const std::string exe = exes[0];
    EXPECT_NE(exe.find("/AppData/Local/Programs/Morvatel/morvatel.exe"), std::string::npos) << exe;
    EXPECT_EQ(exe.find("/users/Public/"), std::string::npos) << exe;
    // The licence travels with the program, with Windows' line ends for Notepad.
    const std::string licence = read_file((fs::path(exe).parent_path() / "LICENSE.txt").string());
    EXPECT_EQ(licence.rfind("MIT License\r\n", 0), 0u) << "LICENSE.txt beside the exe";

    // The Start-menu shortcut starts it and shows its icon.
    const std::vector<std::string> links = paths_named("morvatel.lnk");
    ASSERT_EQ(links.size(), 1u) << testing::PrintToString(paths_named("morvatel"));
    EXPECT_NE(links[0].find("/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/"),
              std::string::npos)
        << links[0];
    const Shortcut link = read_shortcut(read_file(links[0]));
    const auto in_drive_c = [](const std::string &path) { // C:\a\b -> the prefix's drive_c/a/b
        if (path.rfind("C:\\", 0) != 0)
            return "(not on drive C: " + path + ")";
        std::string unix_path = path.substr(3);
        std::replace(unix_path.begin(), unix_path.end(), '\\', '/');
        return (fs::path(WINDOWS_X86_MSI_PREFIX) / "drive_c" / unix_path).string();
    };
    EXPECT_EQ(in_drive_c(link.target), exe) << link.target;
    EXPECT_EQ(in_drive_c(link.working_directory), fs::path(exe).parent_path().string() + "/")
        << link.working_directory;
    EXPECT_EQ(fs::path(link.icon).extension(), ".ico") << link.icon;
    EXPECT_TRUE(fs::is_regular_file(in_drive_c(link.icon))) << link.icon;

    // One entry in "Apps & features", with its name, version and publisher.
    const std::string reg = registry();
    std::vector<std::string> entries = uninstall_entries(reg);
    ASSERT_EQ(entries.size(), 1u) << testing::PrintToString(entries);
    EXPECT_NE(entries[0].find("\"DisplayVersion\"=\"" MORVATEL_VERSION "\""), std::string::npos)
        << entries[0];
    EXPECT_NE(entries[0].find("\"Publisher\"=\"The morvatel developers\""), std::string::npos)
        << entries[0];
    // Its icon, which "Apps & features" takes from the installer's product key.
    EXPECT_EQ(keys_with(reg, "\\\\Installer\\\\Products\\\\", "\"ProductIcon\"=").size(), 1u);

    // The installed program holds the dialogue.
    const Outcome run = run_piped(in_prefix({exe}), "9\n", Output::pipe, 120s);
    EXPECT_EQ(run.out, "\t\t\t\t********** Morvatel ********** \r\n\r\n"
                       "Calcul de la morvatel de : \r\n"
                       "La morvatel de 9 est 3.\r\n"
                       "Appuyez sur une touche pour continuer... ");
    EXPECT_EQ(run.status, 0);

    // A later version takes its place: one entry, one exe.
    ASSERT_EQ(msiexec("/i", next), 0);
    entries = uninstall_entries(registry());
    ASSERT_EQ(entries.size(), 1u) << testing::PrintToString(entries);
    EXPECT_NE(entries[0].find("\"DisplayVersion\"=\"" WINDOWS_X86_NEXT_VERSION "\""),
              std::string::npos)
        << entries[0];
    EXPECT_EQ(paths_named("morvatel.exe"), exes);

    // The earlier one is refused, and changes nothing.
    EXPECT_NE(msiexec("/i", msi), 0);
    entries = uninstall_entries(registry());
    ASSERT_EQ(entries.size(), 1u) << testing::PrintToString(entries);
    EXPECT_NE(entries[0].find("\"DisplayVersion\"=\"" WINDOWS_X86_NEXT_VERSION "\""),
              std::string::npos);

    // Removing it leaves nothing of it, in the files or in the registry.
    ASSERT_EQ(msiexec("/x", next), 0);
    EXPECT_EQ(paths_named("morvatel"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(fs::path(exe).parent_path().parent_path()))
        << "the Programs folder the install made";
    const std::string after = lower(registry());
    const size_t left = after.find("morvatel");
    EXPECT_EQ(left, std::string::npos) << after.substr(after.rfind("\n[", left), 400);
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
