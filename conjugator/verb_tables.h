// Conjugation tables made from the conjugator library on the learner's machine:
// a language, a simple tense and a choice of verbs give a table in UTF-8 that
// the reader accepts. Nothing here includes Qt or the library's headers.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace drilva {

constexpr int kMaxTableVerbs = 256;  // verb rows start-up accepts (257 rows with the header)

struct VerbTableRequest {
  std::string language;             // "fr" or "it"
  std::string tense;                // as learners name it: "présent", "passato-remoto", ...
  std::vector<std::string> verbs;   // the chosen verbs; empty for the common verbs
  int count = 0;                    // with no verbs chosen: that many common verbs, 0 for all
  bool all = false;                 // every verb the conjugator knows, in its order
};

struct VerbTableResult {
  bool made = false;                  // text holds a table with at least one verb
  bool badRequest = false;            // the language or the tense is not one there is
  std::string text;                   // the table, UTF-8, every line ended by ",\n"
  int verbRows = 0;                   // verb rows in text
  std::vector<std::string> messages;  // for the learner, one line each (standard error)
};

// False in a build without the conjugator library, or when the program's
// conjugator module cannot be opened.
bool ConjugatorAvailable();
// Why ConjugatorAvailable() is false, in one line ("" when it is true).
std::string ConjugatorUnavailableReason();
// The line a build without the library gives for any request.
extern const char kNoConjugatorMessage[];

// The tenses of a language as learners name them, in the usual order; empty for
// a language the conjugator does not serve.
std::vector<std::string> TenseNames(std::string_view language);
// The persons a tense asks, as the header line labels them.
std::vector<std::string> PersonLabels(std::string_view language, std::string_view tense);

// The most common verbs of a language, most frequent first (our own list).
std::vector<std::string> CommonVerbs(std::string_view language);

VerbTableResult MakeVerbTable(const VerbTableRequest& request);

// Writes text to path through a temporary file in the same folder and a rename,
// so that a reader never sees half a table and a link at path is replaced, not
// followed. False with a one-line reason when it cannot.
bool WriteTableFile(const std::string& path, std::string_view text, std::string& reason);

// The command: the arguments after --make-table. Writes the table to out or to
// the file of -o, messages to err, each after the program's name; returns the
// exit status: 0 when the table is written, 2 for arguments it cannot use, else 1.
int RunMakeTable(std::string_view programName, std::ostream& out, std::ostream& err,
                 const std::vector<std::string>& args);

}  // namespace drilva
