// drilva --make-table LANG TENSE [VERB ...] [-n COUNT | --all] [-o FILE]
// drilva --make-table LANG --list
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ostream>
#include <string>

#include "conjugator/verb_tables.h"
#include "platform/file_io.h"

namespace drilva {
namespace {

// Where the command's lines go: the program's name before each message.
struct Streams {
  std::string_view programName;
  std::ostream& out;
  std::ostream& err;
};

void Say(const Streams& context, const std::string& line) {
  context.err << context.programName << ": " << line << "\n";
}

void Usage(const Streams& context) {
  const std::string_view name = context.programName;
  context.err << "usage: " << name << " --make-table LANG TENSE [VERB ...] [-n COUNT | --all] [-o FILE]\n"
              << "       " << name << " --make-table LANG --list\n";
}

// The folder of a path as a message names it: "." for none, else without its
// final '/' (but "/" itself).
std::string Folder(const std::string& path) {
  std::string folder(platform::FolderPart(path));
  if (folder.empty()) return ".";
  if (folder.size() > 1) folder.pop_back();
  return folder;
}

// The positional arguments are the language, then the tense, then the verbs. A count of 0 means no
// -n was given, since ParseOptions accepts only 1 and up.
struct Options {
  std::vector<std::string> positional;
  std::string output;
  bool list = false;
  bool all = false;
  int count = 0;
};

// False with a message for arguments that do not make a request.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--list") {
      o.list = true;
    } else if (a == "--all") {
      o.all = true;
    } else if (a == "-o" || a == "-n") {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      // The next argument is taken as the value whatever it looks like: "-o --all" names a file
      // called "--all".
      const std::string& value = args[++i];
      if (a == "-o") {
        o.output = value;
        continue;
      }
      // The whole value must be a number: "12x" stops at the x and fails the end check, "0" fails
      // the range check, and a number too large for int sets ec.
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), o.count);
      if (ec != std::errc() || end != value.data() + value.size() || o.count < 1) {
        error = "-n needs a number of verbs from 1 on, not \"" + value + "\"";
        return false;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      // A lone "-" does not get here; its length of 1 makes it a positional argument.
      error = "unknown option \"" + a + "\"";
      return false;
    } else {
      o.positional.push_back(a);
    }
  }
  if (o.positional.empty()) {
    error = "the language is missing (fr or it)";
    return false;
  }
  // --list needs only the language. Past this check, a request without --list has at least two
  // positional arguments, which RunMakeTable relies on when it reads the tense.
  if (!o.list && o.positional.size() < 2) {
    error = "the tense is missing (--make-table " + o.positional[0] + " --list names them)";
    return false;
  }
  if ((o.all || o.count > 0) && o.positional.size() > 2) {
    error = "verbs cannot be named together with --all or -n";
    return false;
  }
  if (o.all && o.count > 0) {
    error = "--all and -n cannot be used together";
    return false;
  }
  return true;
}

}  // namespace

// Writes the text to a temporary file beside the target and renames it over the target only once
// everything is written, so a failure leaves an existing table as it was. On false, reason holds a
// message for the user.
bool WriteTableFile(const std::string& path, std::string_view text, std::string& reason) {
  if (path.empty() || path.back() == '/') {
    reason = "\"" + path + "\" names no file";
    return false;
  }
  struct stat existing {};
  // lstat does not follow a symbolic link, so a link is seen as itself; the rename below then
  // replaces the link and leaves the file it points to alone.
  bool exists = ::lstat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    reason = "\"" + path + "\" is a folder";
    return false;
  }
  if (exists && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
    reason = "\"" + path + "\" is not a regular file";
    return false;
  }
  std::string folder = Folder(path);
  // The same folder keeps both names on one file system, which rename needs. For "lists/fr.txt"
  // the pattern is "lists/.fr.txt.XXXXXX", and mkstemp puts the name it chose into the string.
  std::string temporary = std::string(platform::FolderPart(path)) + "." +
                          std::string(platform::FileNamePart(path)) + ".XXXXXX";
  platform::UniqueFd fd(::mkstemp(temporary.data()));
  if (!fd.Valid()) {
    reason = "cannot write in the folder \"" + folder + "\": " + std::strerror(errno);
    return false;
  }
  // An existing table keeps its permissions; a new one gets the usual ones.
  mode_t mode = 0;
  if (exists && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 a new
    // table gets 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // mkstemp creates the file for its owner alone, hence fchmod. fsync comes before the rename so
  // that the final name does not come to stand for data not yet on disk.
  bool ok = platform::WriteFully(fd.Get(), text.data(), text.size()) && ::fchmod(fd.Get(), mode) == 0 &&
            ::fsync(fd.Get()) == 0;
  // Closing can change errno, so the value left by a failed step above is kept for the message.
  // When only the rename fails, ok is still true and errno is the rename's own.
  int saved = errno;
  ok = fd.Close() && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  if (!ok) errno = saved;
  reason = "cannot write \"" + path + "\": " + std::strerror(errno);
  ::unlink(temporary.c_str());
  return false;
}

// Returns the exit status: 0 for success, 2 for arguments or a request that make no sense, 1 when
// the work itself fails. Only tense names and the table go to out; messages go to err, so
// redirected output holds nothing else.
int RunMakeTable(std::string_view programName, std::ostream& out, std::ostream& err,
                 const std::vector<std::string>& args) {
  const Streams context{programName, out, err};
  if (!ConjugatorAvailable()) {
    Say(context, ConjugatorUnavailableReason());
    return 1;
  }
  Options options;
  std::string error;
  if (!ParseOptions(args, options, error)) {
    Say(context, error);
    Usage(context);
    return 2;
  }
  const std::string& language = options.positional[0];
  if (options.list) {
    std::vector<std::string> names = TenseNames(language);
    if (names.empty()) {
      Say(context, "unknown language \"" + language + "\" (fr or it)");
      return 2;
    }
    for (const auto& name : names) context.out << name << "\n";
    // Output may still be buffered; flushing first lets the stream's state show a failed write.
    context.out.flush();
    return context.out ? 0 : 1;
  }
  VerbTableRequest request;
  request.language = language;
  request.tense = options.positional[1];
  request.verbs.assign(options.positional.begin() + 2, options.positional.end());
  request.count = options.count;
  request.all = options.all;
  VerbTableResult result = MakeVerbTable(request);
  for (const auto& line : result.messages) Say(context, line);
  if (result.badRequest) return 2;
  if (!result.made) return 1;
  if (options.output.empty()) {
    context.out << result.text;
    context.out.flush();
    if (!context.out) {
      Say(context, "cannot write the table to standard output");
      return 1;
    }
    return 0;
  }
  if (!WriteTableFile(options.output, result.text, error)) {
    Say(context, error);
    return 1;
  }
  Say(context, std::to_string(result.verbRows) + (result.verbRows == 1 ? " verb" : " verbs") +
                   " written to " + options.output);
  return 0;
}

}  // namespace drilva
