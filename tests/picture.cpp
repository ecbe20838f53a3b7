// The README's pictures of the dialogue (doc/dialogue-linux.svg and
// doc/dialogue-windows.svg), drawn from what the program shows on a
// terminal, as libvterm draws it: each test fails when the picture in the
// tree is no longer what the program shows, and cmake/pictures.sh
// (MORVATEL_DRAW_PICTURES=1) writes them anew.
#include "program.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{

const std::string prompt = "Calcul de la morvatel de : ";
const std::string pause_message = "Appuyez sur une touche pour continuer...";

std::string escaped(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A terminal window of `rows`, in monospace text: light on dark with a
// title bar for a Linux terminal, light grey on black for a Windows console.
std::string svg(const std::string &title, const std::vector<std::string> &rows, bool windows)
{
    const int line = 18, top = 34, width = 8 * 2 + 80 * 8 + 8; // 80 columns of 8 px
    const int height = top + line * static_cast<int>(rows.size()) + 12;
    const std::string background = windows ? "#0c0c0c" : "#1e1e1e";
    const std::string text = windows ? "#cccccc" : "#e5e5e5";
    std::string out =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
        "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) +
        " " + std::to_string(height) +
        "\" font-family=\"DejaVu Sans Mono, Consolas, monospace\" font-size=\"13\">\n";
    out += "<rect width=\"100%\" height=\"100%\" rx=\"6\" fill=\"" + background + "\"/>\n";
    out += "<rect width=\"100%\" height=\"24\" rx=\"6\" fill=\"" +
           std::string(windows ? "#ffffff" : "#3a3a3a") + "\"/>\n";
    if (!windows)
        for (int i = 0; i < 3; ++i)
            out += "<circle cx=\"" + std::to_string(14 + 18 * i) + "\" cy=\"12\" r=\"5\" fill=\"" +
                   std::string(i == 0   ? "#ff5f57"
                               : i == 1 ? "#febc2e"
                                        : "#28c840") +
                   "\"/>\n";
    out += "<text x=\"" + std::string(windows ? "10" : "72") + "\" y=\"16\" fill=\"" +
           std::string(windows ? "#000000" : "#bbbbbb") + "\">" + escaped(title) + "</text>\n";
    out += "<g fill=\"" + text + "\" xml:space=\"preserve\">\n";
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].empty())
            out += "<text x=\"8\" y=\"" + std::to_string(top + line * static_cast<int>(i) + 12) +
                   "\" textLength=\"" + std::to_string(8 * rows[i].size()) + "\">" +
                   escaped(rows[i]) + "</text>\n";
    out += "</g>\n</svg>\n";
    return out;
}

// The picture in the tree must be `drawn`; written anew when asked.
void check_picture(const std::string &name, const std::string &drawn)
{
    const std::string path = std::string(MORVATEL_SOURCE_DIR) + "/doc/" + name;
    if (std::getenv("MORVATEL_DRAW_PICTURES") != nullptr) {
        std::ofstream(path, std::ios::binary) << drawn;
        std::cout << "wrote " << path << "\n";
    }
    EXPECT_EQ(read_file(path), drawn)
        << "doc/" << name << " no longer shows what the program shows: cmake/pictures.sh";
}

// The rows from the one that starts with `first` to the one that starts with
// `last`.
std::vector<std::string> between(const std::vector<std::string> &rows, const std::string &first,
                                 const std::string &last)
{
    std::vector<std::string> kept;
    for (const std::string &row : rows) {
        if (kept.empty() && row.find(first) == std::string::npos)
            continue;
        kept.push_back(row);
        if (row.rfind(last, 0) == 0)
            break;
    }
    return kept;
}

TEST(Picture, LinuxTerminalShowsTheDialogue)
{
    Terminal term(morvatel());
    ASSERT_TRUE(term.wait_for(prompt)) << term.screen();
    term.type("16\r");
    ASSERT_TRUE(term.wait_for(pause_message)) << term.screen();
    ASSERT_TRUE(term.wait_for_key_mode());
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
    std::vector<std::string> rows = {"$ morvatel"};
    for (const std::string &row : between(render(term.screen()), "Morvatel", "Appuyez"))
        rows.push_back(row);
    rows.push_back("$ ");
    ASSERT_EQ(rows.size(), 8U) << testing::PrintToString(rows);
    check_picture("dialogue-linux.svg", svg("morvatel", rows, false));
}

TEST(WindowsX86Picture, ConsoleShowsTheDialogue)
{
    if (!std::string(WINDOWS_X86_SKIP).empty())
        GTEST_SKIP() << WINDOWS_X86_SKIP;
    Terminal console(windows_command(), windows_console());
    ASSERT_TRUE(console.wait_for_shown(prompt.substr(0, prompt.size() - 1), 60s))
        << console.screen();
    console.wait_until_still(300ms);
    console.type("16");
    ASSERT_TRUE(console.wait_for_shown(prompt + "16", 60s)) << console.screen();
    console.wait_until_still(300ms);
    console.type("\r");
    ASSERT_TRUE(console.wait_for_shown(pause_message, 60s)) << console.screen();
    console.type("x");
    ASSERT_TRUE(console.wait_exit(60s)) << console.screen();
    std::vector<std::string> rows = {"C:\\Users\\Marie>morvatel"};
    for (const std::string &row : between(render(console.screen()), "Morvatel", "Appuyez"))
        rows.push_back(row);
    rows.push_back("");
    rows.push_back("C:\\Users\\Marie>");
    ASSERT_EQ(rows.size(), 9U) << testing::PrintToString(rows);
    check_picture("dialogue-windows.svg", svg("Invite de commandes", rows, true));
}

} // namespace
