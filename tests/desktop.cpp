// The Linux desktop entry: the desktop's menu starts the installed program
// in a terminal.
#include "program.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{

namespace fs = std::filesystem;

// The desktop's menu opens the program in the user's terminal, by the
// command of its desktop entry, as an installed program found on PATH.
TEST(DesktopEntry, StartsTheInstalledProgramInATerminal)
{
    if (std::getenv("MORVATEL_PLATFORM") != nullptr)
        GTEST_SKIP() << "the desktop entry is tried with this machine's own build";
    char folder[] = "/tmp/morvatel-install-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string prefix = folder;
    const Outcome install = run_piped({CMAKE_COMMAND, "--install", MORVATEL_BUILD_DIR, "--config",
                                       MORVATEL_CONFIG, "--prefix", prefix},
                                      "");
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
