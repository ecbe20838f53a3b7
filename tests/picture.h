// The README's pictures of the dialogue (doc/dialogue-linux.svg and
// doc/dialogue-windows.svg), drawn from what the program shows on a
// terminal, as libvterm draws it: each test fails when the picture in the
// tree is no longer what the program shows, and cmake/pictures.sh
// (MORVATEL_DRAW_PICTURES=1) writes them anew.
#pragma once

#include "program.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>

inline const std::string picture_prompt = "Calcul de la morvatel de : ";
inline const std::string pause_message = "Appuyez sur une touche pour continuer...";

inline std::string escaped(const std::string &text)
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
inline std::string svg(const std::string &title, const std::vector<std::string> &rows, bool windows)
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
inline void check_picture(const std::string &name, const std::string &drawn)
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
inline std::vector<std::string> between(const std::vector<std::string> &rows,
                                        const std::string &first, const std::string &last)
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
