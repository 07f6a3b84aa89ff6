// Where the program looks for its modules: only beside its own file, under the
// prefix of an installed program.
#include "app/modules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Modules, FolderFollowsTheProgramsOwnPlace) {
  struct Case {
    const char* program;
    const char* libraryFolder;
    const char* expected;
  };
  const Case cases[] = {
      {"/usr/bin/drilva", "lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu/drilva"},
      {"/usr/local/bin/drilva", "lib", "/usr/local/lib/drilva"},
      {"/bin/drilva", "lib", "/lib/drilva"},
      // The build tree: the modules are built below the program's folder.
      {"/home/ana/src/drilva/build/drilva", "lib", "/home/ana/src/drilva/build/lib/drilva"},
      // Only a folder named exactly bin is a prefix's.
      {"/opt/sbin/drilva", "lib", "/opt/sbin/lib/drilva"},
      {"/opt/bin2/drilva", "lib", "/opt/bin2/lib/drilva"},
      {"/drilva", "lib", "/lib/drilva"},
      // A relative path would make the working directory choose: no folder.
      {"drilva", "lib", ""},
      {"bin/drilva", "lib", ""},
      {"", "lib", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(drilva::ModuleFolderFor(c.program, c.libraryFolder), c.expected);
  }
}

TEST(Modules, MissingModuleSaysWhichFileAndWhere) {
  const std::string folder = drilva::ModuleFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  std::string reason;
  EXPECT_EQ(drilva::OpenModuleEntry("no-such-module.so", "entry", reason), nullptr);
  EXPECT_NE(reason.find(folder + "/no-such-module.so"), std::string::npos) << reason;
}

}  // namespace
