// The program on terminals that can show more colours than their type says, recognised by the
// variable they set for their programs: a stock xterm (TERM=xterm, XTERM_VERSION) and mlterm
// (TERM=mlterm, MLTERM) get the 256-colour profile. Inside tmux or screen the same variable,
// inherited, means nothing: TERM is theirs there.
#include <string>
#include <vector>

#include "e2e/pictures.h"
#include "gtest/gtest.h"
#include "support/tmux_session.h"

namespace testing_support {
namespace {

struct VariableCase {
  const char* name;
  std::string term;                  // TERM in the pane
  std::vector<std::string> program;  // the variables the program is started with
  console::render::ColourProfile profile;
};

void PrintTo(const VariableCase& c, std::ostream* os) {
  *os << c.name;
}

class ColoursByVariable : public ::testing::TestWithParam<VariableCase> {};

TEST_P(ColoursByVariable, StartUpPictureAndBarInTheProfilesColours) {
  const VariableCase& c = GetParam();
  std::vector<std::string> argv = {"/usr/bin/env",  "-u", "NO_COLOR", "-u",
                                   "XTERM_VERSION", "-u", "MLTERM"};
  argv.insert(argv.end(), c.program.begin(), c.program.end());
  argv.push_back(TOLLVAN1_PATH);
  TmuxSession tmux(argv, std::nullopt, false, PaneTerminal{c.term, ""});
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForScreen(InProfile(WithMenu(kMainMenu, 1), c.profile),
                                 "the start-up picture in the profile's colours"));
  tmux.SendKeys({"Down"});
  ASSERT_TRUE(
      tmux.WaitForScreen(InProfile(WithMenu(kMainMenu, 2), c.profile), "the bar on entry 2"));
  tmux.SendKeys({"E"});
  EXPECT_EQ(tmux.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    MoreColours, ColoursByVariable,
    ::testing::Values(
        VariableCase{
            "Xterm", "xterm", {"XTERM_VERSION=XTerm(379)"}, console::render::ColourProfile::k256},
        VariableCase{"XtermColour",
                     "xterm-color",
                     {"XTERM_VERSION=XTerm(379)"},
                     console::render::ColourProfile::k256},
        VariableCase{"Mlterm", "mlterm", {"MLTERM=3.9.3"}, console::render::ColourProfile::k256},
        VariableCase{"XtermWithoutItsVariable", "xterm", {}, console::render::ColourProfile::k16},
        VariableCase{"XtermVersionInsideScreen",
                     "screen",
                     {"XTERM_VERSION=XTerm(379)"},
                     console::render::ColourProfile::k16},
        VariableCase{
            "MltermInsideTmux", "tmux", {"MLTERM=3.9.3"}, console::render::ColourProfile::k16}),
    [](const ::testing::TestParamInfo<VariableCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace testing_support
