/*
 * Sorts the arguments after the program's name into its own flags, at most one command with that
 * command's arguments, and words left for Qt and the table path. One constant table drives the
 * parsing, the usage line and the help text, so a new row shows up in all three. ParseCommandLine
 * only records what it found; RunCommandLine acts on the result later, through the function
 * pointer of the matched row. The parsed command points into that static table, so it stays valid
 * for the whole run.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>

#include "app/history_command.h"
#include "app/table_check.h"
#include "conjugator/verb_tables.h"

#ifndef DRILVA_VERSION
// Used when the build defines no version; --version then prints "unknown" after the program's
// name.
#define DRILVA_VERSION "unknown"
#endif

namespace drilva {

namespace {

// Declared ahead because the table stores their addresses, while RunHelp in turn reads the table
// through HelpText.
int RunHelp(const CommandContext& context, const std::vector<std::string>& arguments);
int RunVersion(const CommandContext& context, const std::vector<std::string>& arguments);
int RunMakeTableCommand(const CommandContext& context, const std::vector<std::string>& arguments);

// The program's options. A new one is a new row (see command_line.h).
constexpr std::array kOptions = {
    CommandLineOption{"--help", "", "show this help and exit", OptionKind::Command, RunHelp},
    CommandLineOption{"--version", "", "show the version and exit", OptionKind::Command, RunVersion},
    CommandLineOption{"--check", "TABLE", "show what the program reads from TABLE, and its problems",
                      OptionKind::Command, RunCheckCommand},
    CommandLineOption{"--make-table", "LANG TENSE [VERB ...] [-o FILE]",
                      "make a table with the conjugator (also -n COUNT, --all, LANG --list)",
                      OptionKind::Command, RunMakeTableCommand},
    CommandLineOption{"--history", "TABLE [--csv]",
                      "show the learning record of TABLE (--csv: its lessons as CSV)",
                      OptionKind::Command, RunHistoryCommand},
    CommandLineOption{"--tty", "", "run in this text terminal, even with a display",
                      OptionKind::Flag, nullptr},
};

// Qt's own options, which Qt also takes with two dashes. They and their values
// are passed on for QApplication to remove.
constexpr std::array<std::string_view, 25> kQtOptions = {
    "platform",  "platformpluginpath", "platformtheme", "plugin",    "qmljsdebugger",
    "qwindowgeometry", "qwindowicon", "qwindowtitle",  "reverse",   "session",
    "display",   "geometry",           "icon",          "title",     "name",
    "visual",    "ncols",              "cmap",          "nograb",    "dograb",
    "sync",      "style",              "stylesheet",    "widgetcount", "fontengine",
};

// The argument must not be empty, or substr(1) would throw; ParseCommandLine calls this only after
// it has seen two dashes. "--style=Fusion" loses the dashes and everything from '=' on, which
// leaves "style", a name in the list.
bool IsQtOption(std::string_view argument) {
  // "--style" and "-style" alike; "-style=Fusion" names its value after '='.
  std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
  // Without an '=' find returns npos, and substr then keeps the whole name.
  name = name.substr(0, name.find('='));
  return std::find(kQtOptions.begin(), kQtOptions.end(), name) != kQtOptions.end();
}

// Matches the whole name, dashes included: neither "--hel" nor "--help=x" finds a row.
const CommandLineOption* FindOption(std::string_view name) {
  for (const CommandLineOption& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

std::string OptionWithArguments(const CommandLineOption& option) {
  std::string text(option.name);
  if (!option.arguments.empty()) text += " " + std::string(option.arguments);
  return text;
}

int RunHelp(const CommandContext& context, const std::vector<std::string>&) {
  context.out << HelpText(context.programName);
  return 0;
}

int RunVersion(const CommandContext& context, const std::vector<std::string>&) {
  context.out << context.programName << " " << DRILVA_VERSION << "\n";
  return 0;
}

// Fits RunMakeTable, which takes the name and the two streams separately, to the CommandFunction
// signature the table needs.
int RunMakeTableCommand(const CommandContext& context, const std::vector<std::string>& arguments) {
  return RunMakeTable(context.programName, context.out, context.err, arguments);
}

}  // namespace

std::span<const CommandLineOption> CommandLineOptions() { return kOptions; }

// The name is compared with its dashes, as ParseCommandLine stored it: "--tty", not "tty".
bool ParsedCommandLine::HasFlag(std::string_view name) const {
  return std::find(flags.begin(), flags.end(), name) != flags.end();
}

// Walks the arguments once and stops at "--", at an unknown option or at the first command. For
// "--tty a.txt --check b.txt" the flags hold "--tty", passedOn holds "a.txt", and --check becomes
// the command with "b.txt" as its argument.
ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments) {
  ParsedCommandLine parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Tested before the options are looked up: "--" begins with two dashes itself and would end as
    // an unknown option.
    if (argument == "--") {
      parsed.passedOn.insert(parsed.passedOn.end(), arguments.begin() + i + 1, arguments.end());
      break;
    }
    // One dash, a lone "--x" of Qt's, or no dash at all: not ours.
    if (!argument.starts_with("--") || IsQtOption(argument)) {
      // A Qt value given as a word of its own, as in "-style Fusion", has no dash and lands here
      // right after its option, so the pair stays together.
      parsed.passedOn.push_back(argument);
      continue;
    }
    const CommandLineOption* option = FindOption(argument);
    if (!option) {
      parsed.outcome = ParsedCommandLine::Outcome::UsageError;
      parsed.unknownOption = argument;
      return parsed;
    }
    if (option->kind == OptionKind::Flag) {
      parsed.flags.push_back(argument);
      continue;
    }
    // A command takes the rest of the line, later options included: in "--help --tty" the second
    // word goes to RunHelp, which ignores it, and is not recorded as a flag.
    parsed.outcome = ParsedCommandLine::Outcome::RunCommand;
    parsed.command = option;
    parsed.commandArguments.assign(arguments.begin() + i + 1, arguments.end());
    return parsed;
  }
  return parsed;
}

std::string UsageLine(std::string_view programName) {
  std::string line = "usage: " + std::string(programName);
  for (const CommandLineOption& option : kOptions) line += " [" + OptionWithArguments(option) + "]";
  return line + " [TABLE]";
}

std::string HelpText(std::string_view programName) {
  std::string text = UsageLine(programName) + "\n\n";
  text += "Drills the conjugation of verbs from the conjugation table TABLE (by default\n"
          "the one named after the program).\n\n";
  // A first pass finds the widest left column, so that the descriptions line up in the second.
  std::size_t width = 0;
  for (const CommandLineOption& option : kOptions) {
    width = std::max(width, OptionWithArguments(option).size());
  }
  for (const CommandLineOption& option : kOptions) {
    std::string left = OptionWithArguments(option);
    // width is at least left.size(), so the unsigned subtraction cannot wrap. The longest row,
    // --make-table, has 44 characters and gets 2 blanks; "--tty" has 5 and gets 44 - 5 + 2 = 41.
    text += "  " + left + std::string(width - left.size() + 2, ' ') +
            std::string(option.description) + "\n";
  }
  return text;
}

int RunCommandLine(const ParsedCommandLine& parsed, const CommandContext& context) {
  if (parsed.outcome == ParsedCommandLine::Outcome::UsageError) {
    context.err << context.programName << ": unknown option '" << parsed.unknownOption << "'\n"
                << UsageLine(context.programName) << "\n";
    return 2;
  }
  // The outcome is tested first because command is null unless it is RunCommand. A row without a
  // function falls through to status 0.
  if (parsed.outcome == ParsedCommandLine::Outcome::RunCommand && parsed.command->run) {
    return parsed.command->run(context, parsed.commandArguments);
  }
  return 0;
}

}  // namespace drilva
