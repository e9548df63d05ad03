/*
 * Checks that an installation id is accepted only with its own check half and machine id, and that
 * fresh ids have the right form and differ. The first test uses fixed ids; the second feeds
 * generated ids back into the validator.
 */
#include "main/codecs/install_id.h"

#include <regex>
#include <set>

#include <gtest/gtest.h>

namespace {

constexpr std::string_view kMachine = "3f2a9c0b7d1e5a64";

TEST(InstallId, CheckPartBindsTheRandomPartToTheMachine) {
  struct Case { const char* id; bool valid; };
  const Case cases[] = {
      {"a1b2c3d4dfb8f754", true},
      {"zzzzzzzzf1c8c9c9", true},    // the random part is not tested for being hex
      {"a1b2c3d4DFB8F754", false},   // case counts
      {"a1b2c3d4dfb8f75", false},
      {"a1b2c3d4dfb8f7540", false},
      {"a1b2c3d5dfb8f754", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(mdlCipher::IsValidInstallId(c.id, kMachine), c.valid) << c.id;
  // The two machine ids differ in the last character alone, which the mix still takes in.
  EXPECT_FALSE(mdlCipher::IsValidInstallId("a1b2c3d4dfb8f754", "3f1950ba4f4f88d6"));
}

TEST(InstallId, NewIdsAreLowerHexValidForTheirMachineAndDistinct) {
  const std::regex form("^[0-9a-f]{16}$");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = mdlCipher::NewInstallId(kMachine);
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    EXPECT_TRUE(mdlCipher::IsValidInstallId(id, kMachine)) << id;
    EXPECT_FALSE(mdlCipher::IsValidInstallId(id, "0000000000000000")) << id;
    seen.insert(id);
  }
  // A chance collision among 100 draws of 32 bits has odds of about one in a million.
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
