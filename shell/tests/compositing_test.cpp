/*
 * Checks that choose_compositing() picks hardware only with a GPU device, no forced software GL
 * and no X server that lacks direct rendering, and that each choice carries its reason.
 */
#include "core/compositing.h"

#include <gtest/gtest.h>

namespace vyt {
namespace {

struct ChoiceCase {
  const char* name;
  // In the order used below: GPU device present, software GL forced, and direct rendering offered
  // by the X server, with nullopt where there is no answer, as on Wayland.
  GlFacts facts;
  bool hardware;
  const char* reason;
  friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
};

class CompositingChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(CompositingChoiceTest, TurnsAccelerationOffWhereGlIsSoftwareOrAbsent) {
  const CompositingChoice choice = choose_compositing(GetParam().facts);
  EXPECT_EQ(choice.hardware, GetParam().hardware);
  EXPECT_EQ(choice.reason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, CompositingChoiceTest,
    ::testing::Values(
        ChoiceCase{"xvfb_without_a_gpu", {false, false, std::nullopt}, false, "no GPU device"},
        ChoiceCase{"no_gpu_though_the_server_has_dri", {false, false, true}, false, "no GPU device"},
        ChoiceCase{"forced_software_beats_a_gpu", {true, true, true}, false, "LIBGL_ALWAYS_SOFTWARE asks for software GL"},
        ChoiceCase{"gpu_but_xvfb_or_vnc", {true, false, false}, false, "the X server offers no direct rendering"},
        ChoiceCase{"gpu_on_a_dri_x_server", {true, false, true}, true, "GPU device present"},
        ChoiceCase{"gpu_on_wayland", {true, false, std::nullopt}, true, "GPU device present"}),
    [](const auto& info) { return std::string(info.param.name); });

// Letter case does not matter, and neither "on" nor "2" counts as true. A null pointer, which
// getenv returns for an unset variable, reads as false.
TEST(CompositingEnvironment, ReadsMesaBooleansAsMesaDoes) {
  for (const char* yes : {"1", "true", "TRUE", "yes", "y", "Y"}) EXPECT_TRUE(mesa_env_true(yes)) << yes;
  for (const char* no : {"0", "false", "no", "n", "", "2", "on"}) EXPECT_FALSE(mesa_env_true(no)) << no;
  EXPECT_FALSE(mesa_env_true(nullptr));
}

}  // namespace
}  // namespace vyt
