/*
 * Checks alias replacement against a fake lookup, so no settings store is needed, and then the
 * joining of relative paths to a base folder.
 */
#include "engine/document/aliases.h"

#include <gtest/gtest.h>

using namespace VTXGlobalNS;

TEST(Aliases, ResolveAgainstOneAliasFolder) {
  // The inner lambda copies the folder, because it outlives the call that made it. It accepts
  // three spellings of one name, since case is the lookup's business and not the resolver's.
  auto withPath = [](std::string folder) {
    return [folder](std::string_view name) -> std::optional<std::string> {
      if (name == "Maps" || name == "maps" || name == "MAPS") return folder;
      return std::nullopt;
    };
  };
  struct Case { const char* path; const char* folder; const char* result; };
  const Case cases[] = {
      {"@maps\\city.glr", "/data/", "/data/city.glr"},
      {"  @Maps/x.glr", "/data/", "/data/x.glr"},
      {"@Maps", "/data/", ""},
      {"@\\x", "/data/", ""},
      {"@Maps/../../x", "/data/", ""},
      {"@Maps/../x", "/data/", ""},
      {"@Maps/a/../x", "/data/", "/data/x"},
      {"@Maps\\x", "/data", "/data/x"},       // the separator the folder lacks is put in
      {"@Maps\\sub\\x.png", "C:\\data\\", "C:/data/sub/x.png"},
      {"@Other/x", "/data/", ""},
      {"  plain\\file.glr", "/data/", "plain/file.glr"},
      {"", "/data/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PathFromAlias(c.path, withPath(c.folder)), c.result) << c.path;
  // A null lookup becomes an empty std::function, which must read as an unknown alias and not be
  // called.
  EXPECT_EQ(PathFromAlias("@Maps/x", nullptr), "");
}

TEST(Aliases, RelativePathsResolveAgainstTheCallersFolder) {
  EXPECT_EQ(ResolveAgainst("tex/a.png", "/docs"), "/docs/tex/a.png");
  EXPECT_EQ(ResolveAgainst("a.png", "/docs/"), "/docs/a.png");
  EXPECT_EQ(ResolveAgainst("/abs/a.png", "/docs"), "/abs/a.png");
  EXPECT_EQ(ResolveAgainst("a.png", ""), "a.png");
  EXPECT_EQ(ResolveAgainst("", "/docs"), "");
}
