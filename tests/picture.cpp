// The Linux picture of the dialogue (picture.h).
#include "picture.h"

#include <gtest/gtest.h>

namespace
{

TEST(Picture, LinuxTerminalShowsTheDialogue)
{
    Terminal term(morvatel());
    ASSERT_TRUE(term.wait_for(picture_prompt)) << term.screen();
    term.type("16\r");
    ASSERT_TRUE(term.wait_for(pause_message)) << term.screen();
    // The message can be on the screen before the program has put the terminal in key mode, so the
    // key waits for that too.
    ASSERT_TRUE(term.wait_for_key_mode());
    term.type("x");
    ASSERT_TRUE(term.wait_exit());
    std::vector<std::string> rows = {"$ morvatel"};
    for (const std::string &row : between(render(term.screen()), "Morvatel", "Appuyez"))
        rows.push_back(row);
    rows.push_back("$ ");
    // Six rows of dialogue between the two shell lines added by hand.
    ASSERT_EQ(rows.size(), 8U) << testing::PrintToString(rows);
    check_picture("dialogue-linux.svg", svg("morvatel", rows, false));
}

} // namespace
