// The program's own command-line options, read before anything else starts.
//
// Every option is one row of the table in command_line.cpp. To add one:
//   - a command (does its work and ends the program, needs no display): a row
//     with kind Command, the text of its arguments for --help, a one-line
//     description and the function that runs it. It receives every argument
//     after its name and parses them itself; it returns the exit status (2 for
//     arguments it cannot use, after a line on the error stream).
//   - a flag (changes how the desktop program starts, takes no argument): a row
//     with kind Flag and no function; main asks ParsedCommandLine::HasFlag.
// The --help text and the usage line are built from the table, in its order.
//
// Anything else that begins with one dash (and Qt's own options, with one dash
// or two) is passed on unchanged: Qt takes its own, and what is left joins the
// table path, where a leading '-' makes the program use the default table.
// "--" ends the options: whatever follows is passed on as it stands.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drilva {

// What a command may use: the program's name and the two output streams.
struct CommandContext {
  std::string programName;
  std::ostream& out;
  std::ostream& err;
};

using CommandFunction = int (*)(const CommandContext& context,
                                const std::vector<std::string>& arguments);

enum class OptionKind {
  Command,  // runs at once, without a display, and ends the program
  Flag,     // recorded for main; the desktop program then starts as usual
};

struct CommandLineOption {
  std::string_view name;         // with its two dashes
  std::string_view arguments;    // as shown by --help and the usage line ("TABLE")
  std::string_view description;  // one line for --help
  OptionKind kind;
  CommandFunction run;           // commands only
};

// Every option of the program, in the order --help lists them.
std::span<const CommandLineOption> CommandLineOptions();

struct ParsedCommandLine {
  enum class Outcome {
    RunProgram,  // start the desktop program with the passed-on arguments
    RunCommand,  // run the command with its arguments and end
    UsageError,  // an unknown option: say so, print the usage line, end with 2
  };
  Outcome outcome = Outcome::RunProgram;
  const CommandLineOption* command = nullptr;  // RunCommand
  std::vector<std::string> commandArguments;   // RunCommand: the arguments after its name
  std::vector<std::string> flags;              // the flag options given, by name
  std::vector<std::string> passedOn;           // for Qt and the table path, in order
  std::string unknownOption;                   // UsageError

  bool HasFlag(std::string_view name) const;
};

// Reads the arguments after the program's name.
ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments);

// "usage: drilva [--help] [--version] [--check TABLE] [TABLE]"
std::string UsageLine(std::string_view programName);
// The text of --help: the usage line, then one line per option.
std::string HelpText(std::string_view programName);

// Does what the parsed command line asks when that is not the desktop program:
// runs the command, or reports the unknown option. Returns the exit status.
int RunCommandLine(const ParsedCommandLine& parsed, const CommandContext& context);

}  // namespace drilva
