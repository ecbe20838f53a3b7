// The doors a user starts the program by: the Windows installer, tried
// under wine in a prefix of its own, and the Linux desktop entry.
#include "program.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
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
    std::vector<std::string> argv = {
        "/usr/bin/env",       std::string("WINEPREFIX=") + WINDOWS_X86_MSI_PREFIX,
        "WINEDEBUG=-all",     "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d",
        WINDOWS_X86_LOADER,   "/usr/bin/env",
        "LC_ALL=fr_FR.UTF-8", WINDOWS_X86_WINE};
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
        if (std::string(LNKINFO).empty())
            GTEST_SKIP() << "lnkinfo (Debian: liblnk-utils) is not installed";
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

    // The Start-menu shortcut starts it and shows its icon.
    const std::vector<std::string> links = paths_named("morvatel.lnk");
    ASSERT_EQ(links.size(), 1u) << testing::PrintToString(paths_named("morvatel"));
    EXPECT_NE(links[0].find("/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/"),
              std::string::npos)
        << links[0];
    const Outcome link = run_piped({LNKINFO, links[0]}, "");
    EXPECT_NE(link.out.find("\\AppData\\Local\\Programs\\Morvatel\\morvatel.exe"),
              std::string::npos)
        << link.out;
    EXPECT_NE(link.out.find("Icon location"), std::string::npos) << link.out;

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

// The desktop's menu opens the program in the user's terminal, by the
// command of its desktop entry, as an installed program found on PATH.
TEST(DesktopEntry, StartsTheInstalledProgramInATerminal)
{
    if (std::getenv("MORVATEL_PLATFORM") != nullptr)
        GTEST_SKIP() << "the desktop entry is tried with this machine's own build";
    char folder[] = "/tmp/morvatel-install-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string prefix = folder;
    const Outcome install =
        run_piped({CMAKE_COMMAND, "--install", MORVATEL_BUILD_DIR, "--prefix", prefix}, "");
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    const std::string desktop = read_file(prefix + "/share/applications/morvatel.desktop");
    EXPECT_NE(desktop.find("\nTerminal=true\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nIcon=morvatel\n"), std::string::npos) << desktop;
    EXPECT_TRUE(fs::exists(prefix + "/share/icons/hicolor/scalable/apps/morvatel.svg"));
    const std::string metainfo =
        read_file(prefix + "/share/metainfo/invalid.morvatel.Morvatel.metainfo.xml");
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">morvatel.desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(metainfo.find("<release version=\"" MORVATEL_VERSION "\""), std::string::npos);

    const size_t exec = desktop.find("\nExec=");
    ASSERT_NE(exec, std::string::npos) << desktop;
    const std::string command = desktop.substr(exec + 6, desktop.find('\n', exec + 1) - exec - 6);
    EXPECT_EQ(command.find('%'), std::string::npos) << "it takes no file: " << command;

    // What a terminal started with "-e COMMAND" does: runs it through the
    // user's PATH.
    Launch launch;
    launch.env.push_back("PATH=" + prefix + "/bin:/usr/bin:/bin");
    Terminal term({"/bin/sh", "-c", "exec " + command}, launch);
    ASSERT_TRUE(term.wait_for("Calcul de la morvatel de : ")) << term.screen();
    term.type("9\r");
    ASSERT_TRUE(term.wait_for("Appuyez sur une touche pour continuer...")) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
    EXPECT_NE(term.screen().find("La morvatel de 9 est 3.\r\n"), std::string::npos);
    EXPECT_EQ(term.status(), 0);
    fs::remove_all(prefix);
}

} // namespace
