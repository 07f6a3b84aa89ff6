// The program's own options: what is taken, what is passed on to Qt and the
// table path, and what --help, --version and an unknown option print.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

using drilva::ParseCommandLine;
using Outcome = drilva::ParsedCommandLine::Outcome;
using Arguments = std::vector<std::string>;

// Words are sorted into three outcomes, and a row fills in just the fields its outcome uses. For
// example, t.txt --bogus is a usage error that has already passed t.txt on, while --help --bogus x
// runs --help and hands it --bogus and x unjudged.
TEST(CommandLine, TakesItsOwnOptionsAndPassesTheRestOn) {
  struct Case {
    const char* name;
    Arguments arguments;
    Outcome outcome;
    const char* command;  // for RunCommand
    Arguments commandArguments;
    Arguments passedOn;
    const char* unknown;
  } cases[] = {
      {"nothing", {}, Outcome::RunProgram, "", {}, {}, ""},
      {"a table", {"my", "table.txt"}, Outcome::RunProgram, "", {}, {"my", "table.txt"}, ""},
      {"one dash keeps its old meaning", {"-x", "t.txt"}, Outcome::RunProgram, "", {}, {"-x", "t.txt"}, ""},
      {"a lone dash", {"-"}, Outcome::RunProgram, "", {}, {"-"}, ""},
      {"Qt's options with one dash",
       {"-platform", "offscreen", "-style", "Fusion", "t.txt"}, Outcome::RunProgram, "", {},
       {"-platform", "offscreen", "-style", "Fusion", "t.txt"}, ""},
      {"Qt's options with two dashes and '='",
       {"--platform", "xcb", "--style=Fusion", "--display", ":1", "t.txt"}, Outcome::RunProgram, "", {},
       {"--platform", "xcb", "--style=Fusion", "--display", ":1", "t.txt"}, ""},
      {"help", {"--help"}, Outcome::RunCommand, "--help", {}, {}, ""},
      {"version after a table", {"t.txt", "--version"}, Outcome::RunCommand, "--version", {}, {"t.txt"}, ""},
      {"a command takes what follows it", {"--help", "--bogus", "x"}, Outcome::RunCommand, "--help",
       {"--bogus", "x"}, {}, ""},
      {"unknown option", {"t.txt", "--bogus"}, Outcome::UsageError, "", {}, {"t.txt"}, "--bogus"},
      {"an option of ours with '=' is not ours", {"--help=x"}, Outcome::UsageError, "", {}, {}, "--help=x"},
      {"a one-dash form of ours keeps the old meaning", {"-help"}, Outcome::RunProgram, "", {}, {"-help"}, ""},
      {"-- ends the options", {"--", "--help", "t.txt"}, Outcome::RunProgram, "", {}, {"--help", "t.txt"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drilva::ParsedCommandLine parsed = ParseCommandLine(c.arguments);
    EXPECT_EQ(parsed.outcome, c.outcome);
    if (c.outcome == Outcome::RunCommand) {
      // An ASSERT, because the next line dereferences the pointer.
      ASSERT_NE(parsed.command, nullptr);
      EXPECT_EQ(parsed.command->name, c.command);
      EXPECT_EQ(parsed.commandArguments, c.commandArguments);
    } else {
      // In a usage error row this holds the words met before the unknown option.
      EXPECT_EQ(parsed.passedOn, c.passedOn);
    }
    // Checked for all three outcomes, so a row that is no usage error must leave it empty.
    EXPECT_EQ(parsed.unknownOption, c.unknown);
  }
}

struct Output {
  int status;
  std::string out;
  std::string err;
};

// Parses and runs in this process, with string streams in place of the standard ones, so status
// and texts can be compared exactly. The name given here is the one that the messages and the
// usage line must show.
Output RunWith(const Arguments& arguments) {
  std::ostringstream out;
  std::ostringstream err;
  int status = drilva::RunCommandLine(ParseCommandLine(arguments), {"drilva", out, err});
  return {status, out.str(), err.str()};
}

TEST(CommandLine, HelpListsEveryOption) {
  Output run = RunWith({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.starts_with(drilva::UsageLine("drilva") + "\n")) << run.out;
  // Walks the program's own option list, so an option added there is checked here without a change
  // to the test.
  for (const drilva::CommandLineOption& option : drilva::CommandLineOptions()) {
    SCOPED_TRACE(std::string(option.name));
    // The newline and two spaces tie the name to the start of a help line; a mention inside a
    // description does not count.
    EXPECT_NE(run.out.find("\n  " + std::string(option.name)), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string(option.description) + "\n"), std::string::npos);
    // Just the opening bracket is matched, which leaves room for an argument after the name.
    EXPECT_NE(drilva::UsageLine("drilva").find("[" + std::string(option.name)), std::string::npos);
  }
}

TEST(CommandLine, VersionIsTheProjectVersion) {
  Output run = RunWith({"--version"});
  EXPECT_EQ(run.status, 0);
  // The macro must expand to a string literal, since the compiler joins it to its neighbours.
  EXPECT_EQ(run.out, "drilva " DRILVA_TEST_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

TEST(CommandLine, UnknownOptionIsAUsageError) {
  Output run = RunWith({"--colour", "t.txt"});
  // Status 2 sets a usage error apart from the 0 of a command that ran.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "drilva: unknown option '--colour'\n" + drilva::UsageLine("drilva") + "\n");
  // The start and the end are fixed; options between them may change freely.
  EXPECT_TRUE(drilva::UsageLine("drilva").starts_with("usage: drilva [--help] [--version]"));
  EXPECT_TRUE(drilva::UsageLine("drilva").ends_with(" [TABLE]"));
}

}  // namespace
