// Tables made from the conjugator: the forms against the grammar, the layout of
// the header and the rows, where the auxiliary goes, the verbs left out, and the
// limits of the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conjugator/verb_tables.h"
#include "table/conjugation_table.h"

#if DRILVA_HAVE_CONJUGATOR

namespace {

using drilva::MakeVerbTable;
using drilva::VerbTableRequest;
using drilva::VerbTableResult;

// A cell counts only when a comma closes it, so text after the last comma is dropped: "a,b," gives
// two cells and "a,b" gives one. The number of cells is therefore the number of commas, and the
// checks on row sizes below also check that a line's last cell is closed.
std::vector<std::string> SplitCells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
    cells.push_back(line.substr(start, comma - start));
  return cells;
}

// The table's lines, each split into its cells.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
  // A line counts only when a line feed ends it: "a,b,\nc," gives one row. Empty text gives no
  // rows, so a test must know that a table was made before it indexes into the result.
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    rows.push_back(SplitCells(text.substr(start, end - start)));
  return rows;
}

// Sets three fields of the request and leaves the others at their defaults. An empty verb list is
// a valid request and still makes a table, which the heading cases below rely on.
VerbTableResult Make(const std::string& language, const std::string& tense,
                     std::vector<std::string> verbs) {
  VerbTableRequest request;
  request.language = language;
  request.tense = tense;
  request.verbs = std::move(verbs);
  return MakeVerbTable(request);
}

// The first cell of each row after the header, in table order, so a comparison with this list also
// checks the order of the verbs. Empty text has no row 1 and gives an empty list; at(0) throws on
// a line without a cell instead of reading outside the row.
std::vector<std::string> Verbs(const VerbTableResult& result) {
  std::vector<std::string> verbs;
  auto rows = Rows(result.text);
  for (std::size_t r = 1; r < rows.size(); ++r) verbs.push_back(rows[r].at(0));
  return verbs;
}

// The forms of one verb's row, columns 2 on.
std::vector<std::string> FormsOf(const VerbTableResult& result, const std::string& verb) {
  // The rows returned by value live until the loop ends, and the forms are copied out of them. The
  // first row with the verb wins. A matching row must have its verb and model cells, because the
  // copy starts two cells in.
  for (const auto& row : Rows(result.text))
    if (!row.empty() && row[0] == verb) return {row.begin() + 2, row.end()};
  // An absent verb gives an empty list, which equals no entry's forms in kForms, so a row missing
  // from the table fails the comparison there.
  return {};
}

// The part has to lie within a single message; text spread over two messages is not found. Passing
// the start of a message is enough, so a match does not prove how that message ends.
bool HasMessage(const VerbTableResult& result, const std::string& part) {
  for (const auto& m : result.messages)
    if (m.find(part) != std::string::npos) return true;
  return false;
}

// One verb in one tense. The forms stand in the order of the table's person columns: six for most
// tenses, three (tu, nous, vous or tu, noi, voi) for the imperatives.
struct FormsCase {
  const char* language;
  const char* tense;
  const char* verb;
  std::vector<std::string> forms;
};

// Written out from the grammars of the two languages.
const FormsCase kForms[] = {
    {"fr", "présent", "parler", {"parle", "parles", "parle", "parlons", "parlez", "parlent"}},
    {"fr", "présent", "finir", {"finis", "finis", "finit", "finissons", "finissez", "finissent"}},
    {"fr", "présent", "vendre", {"vends", "vends", "vend", "vendons", "vendez", "vendent"}},
    {"fr", "présent", "être", {"suis", "es", "est", "sommes", "êtes", "sont"}},
    {"fr", "présent", "avoir", {"ai", "as", "a", "avons", "avez", "ont"}},
    {"fr", "présent", "aller", {"vais", "vas", "va", "allons", "allez", "vont"}},
    {"fr", "présent", "faire", {"fais", "fais", "fait", "faisons", "faites", "font"}},
    {"fr", "présent", "manger", {"mange", "manges", "mange", "mangeons", "mangez", "mangent"}},
    {"fr", "présent", "appeler", {"appelle", "appelles", "appelle", "appelons", "appelez", "appellent"}},
    {"fr", "imparfait", "être", {"étais", "étais", "était", "étions", "étiez", "étaient"}},
    {"fr", "imparfait", "manger", {"mangeais", "mangeais", "mangeait", "mangions", "mangiez", "mangeaient"}},
    {"fr", "futur", "avoir", {"aurai", "auras", "aura", "aurons", "aurez", "auront"}},
    {"fr", "futur", "aller", {"irai", "iras", "ira", "irons", "irez", "iront"}},
    {"fr", "futur", "appeler", {"appellerai", "appelleras", "appellera", "appellerons", "appellerez", "appelleront"}},
    {"fr", "passé-simple", "être", {"fus", "fus", "fut", "fûmes", "fûtes", "furent"}},
    {"fr", "passé-simple", "manger", {"mangeai", "mangeas", "mangea", "mangeâmes", "mangeâtes", "mangèrent"}},
    {"fr", "passé-simple", "finir", {"finis", "finis", "finit", "finîmes", "finîtes", "finirent"}},
    {"fr", "conditionnel", "faire", {"ferais", "ferais", "ferait", "ferions", "feriez", "feraient"}},
    {"fr", "subjonctif", "être", {"sois", "sois", "soit", "soyons", "soyez", "soient"}},
    {"fr", "subjonctif", "faire", {"fasse", "fasses", "fasse", "fassions", "fassiez", "fassent"}},
    {"fr", "subjonctif", "aller", {"aille", "ailles", "aille", "allions", "alliez", "aillent"}},
    {"fr", "subjonctif-imparfait", "avoir", {"eusse", "eusses", "eût", "eussions", "eussiez", "eussent"}},
    {"fr", "impératif", "parler", {"parle", "parlons", "parlez"}},
    {"fr", "impératif", "finir", {"finis", "finissons", "finissez"}},
    {"fr", "impératif", "être", {"sois", "soyons", "soyez"}},
    {"fr", "impératif", "avoir", {"aie", "ayons", "ayez"}},
    {"fr", "impératif", "aller", {"va", "allons", "allez"}},
    {"fr", "impératif", "faire", {"fais", "faisons", "faites"}},
    {"it", "presente", "parlare", {"parlo", "parli", "parla", "parliamo", "parlate", "parlano"}},
    {"it", "presente", "vendere", {"vendo", "vendi", "vende", "vendiamo", "vendete", "vendono"}},
    {"it", "presente", "dormire", {"dormo", "dormi", "dorme", "dormiamo", "dormite", "dormono"}},
    {"it", "presente", "finire", {"finisco", "finisci", "finisce", "finiamo", "finite", "finiscono"}},
    {"it", "presente", "essere", {"sono", "sei", "è", "siamo", "siete", "sono"}},
    {"it", "presente", "avere", {"ho", "hai", "ha", "abbiamo", "avete", "hanno"}},
    {"it", "presente", "andare", {"vado", "vai", "va", "andiamo", "andate", "vanno"}},
    {"it", "presente", "mangiare", {"mangio", "mangi", "mangia", "mangiamo", "mangiate", "mangiano"}},
    {"it", "imperfetto", "parlare", {"parlavo", "parlavi", "parlava", "parlavamo", "parlavate", "parlavano"}},
    {"it", "futuro", "avere", {"avrò", "avrai", "avrà", "avremo", "avrete", "avranno"}},
    {"it", "futuro", "andare", {"andrò", "andrai", "andrà", "andremo", "andrete", "andranno"}},
    {"it", "passato-remoto", "essere", {"fui", "fosti", "fu", "fummo", "foste", "furono"}},
    {"it", "passato-remoto", "avere", {"ebbi", "avesti", "ebbe", "avemmo", "aveste", "ebbero"}},
    {"it", "passato-remoto", "parlare", {"parlai", "parlasti", "parlò", "parlammo", "parlaste", "parlarono"}},
    {"it", "condizionale", "essere", {"sarei", "saresti", "sarebbe", "saremmo", "sareste", "sarebbero"}},
    {"it", "congiuntivo", "parlare", {"parli", "parli", "parli", "parliamo", "parliate", "parlino"}},
    {"it", "congiuntivo-imperfetto", "essere", {"fossi", "fossi", "fosse", "fossimo", "foste", "fossero"}},
    {"it", "imperativo", "parlare", {"parla", "parliamo", "parlate"}},
    {"it", "imperativo", "finire", {"finisci", "finiamo", "finite"}},
    {"it", "imperativo", "essere", {"sii", "siamo", "siate"}},
    {"it", "imperativo", "avere", {"abbi", "abbiamo", "abbiate"}},
    {"it", "imperativo", "andare", {"va", "andiamo", "andate"}},
};

TEST(VerbTables, FormsFollowTheGrammar) {
  for (const auto& c : kForms) {
    SCOPED_TRACE(std::string(c.language) + " " + c.tense + " " + c.verb);
    // Each verb is asked for alone, so for a verb other than avoir or avere the table has the
    // auxiliary's row above it. The forms are therefore looked up by the verb's name and not by
    // row number.
    VerbTableResult result = Make(c.language, c.tense, {c.verb});
    // A case that makes no table ends the whole test here, while wrong forms below are reported
    // and the next case still runs.
    ASSERT_TRUE(result.made);
    // The whole list is compared, so a column too many or too few fails as well: parler in the
    // impératif must give exactly parle, parlons, parlez.
    EXPECT_EQ(FormsOf(result, c.verb), c.forms);
  }
}

TEST(VerbTables, HeaderModelAndVariantNote) {
  // With avoir already in front nothing is added, so the three verbs give four rows with the
  // header, and no message is expected.
  VerbTableResult fr = Make("fr", "présent", {"avoir", "parler", "asseoir"});
  auto rows = Rows(fr.text);
  // Stops the test before the rows are indexed if one is missing.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"présent", "modèle", "je", "tu", "il/elle", "nous",
                                               "vous", "ils/elles"}));
  EXPECT_EQ(rows[1][1], "« comme avoir »");
  // The model cell names the verb whose pattern is followed, which need not be the verb itself:
  // parler follows aimer, while avoir is its own model.
  EXPECT_EQ(rows[2][1], "« comme aimer »");
  // asseoir has two conjugations: the first gives the forms, the other the note.
  EXPECT_EQ(rows[3], (std::vector<std::string>{
                         "asseoir",
                         "« comme asseoir » variantes : je assois ; tu assois ; il/elle assoit ; "
                         "nous assoyons ; vous assoyez ; ils/elles assoient",
                         "assieds", "assieds", "assied", "asseyons", "asseyez", "asseyent"}));
  EXPECT_TRUE(fr.messages.empty());
  // Every line ends with the separator, as the reader expects of a table.
  EXPECT_EQ(fr.text.substr(fr.text.size() - 2), ",\n");

  // An imperative has three persons, so its header has five cells: the tense, the model and tu,
  // noi, voi.
  VerbTableResult it = Make("it", "imperativo", {"avere", "andare", "parlare"});
  rows = Rows(it.text);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"imperativo", "modello", "tu", "noi", "voi"}));
  // The note names only the person that has other forms, and joins two of them with "o". The cell
  // itself holds the first form, "va", as kForms expects for andare.
  EXPECT_EQ(rows[2][1], "« come andare » varianti: tu vai o và");
  EXPECT_EQ(rows[3][1], "« come amare »");

  // A heading longer than a label is cut to its 12 columns; tense names match
  // without accents and in any case.
  struct {
    const char* language;
    const char* tense;
    // What the first header cell must hold. The cut counts characters and not bytes:
    // "passé-simple" has 12 characters but 13 bytes in UTF-8 and stays whole, while
    // "subjonctif-imparfait" ends after the "i" that follows the hyphen.
    const char* heading;
  } headings[] = {{"fr", "subjonctif-imparfait", "subjonctif-i"},
                  {"fr", "Passe-Simple", "passé-simple"},
                  {"fr", "present", "présent"},
                  {"it", "congiuntivo-imperfetto", "congiuntivo-"}};
  for (const auto& h : headings) {
    SCOPED_TRACE(h.tense);
    // No verbs are named, so the table is filled without them; only its heading matters here.
    VerbTableResult r = Make(h.language, h.tense, {});
    ASSERT_TRUE(r.made);
    EXPECT_EQ(Rows(r.text)[0][0], h.heading);
  }
}

// The auxiliary must be the first verb row whatever the request says: it is added when absent,
// moved up when it stands later, and left alone when already first. The other verbs keep their
// order, so parlare, finire, dormire, avere becomes avere, parlare, finire, dormire.
TEST(VerbTables, TheAuxiliaryStandsWhereTheLanguageIsLookedFor) {
  struct Case {
    const char* name;
    const char* language;
    const char* tense;
    std::vector<std::string> verbs;
    std::vector<std::string> rows;
    const char* message;  // nullptr for none
  } cases[] = {
      {"added first", "fr", "futur", {"parler", "finir"}, {"avoir", "parler", "finir"}, "avoir is added as the first verb"},
      {"moved first", "it", "presente", {"parlare", "avere"}, {"avere", "parlare"}, "avere becomes the first verb"},
      {"already first", "fr", "présent", {"avoir", "être"}, {"avoir", "être"}, nullptr},
      // An imperative table has five columns: the auxiliary is its first verb too.
      {"imperative", "fr", "impératif", {"parler", "finir"}, {"avoir", "parler", "finir"},
       "avoir is added as the first verb"},
      {"imperative, moved", "it", "imperativo", {"parlare", "finire", "dormire", "avere"},
       {"avere", "parlare", "finire", "dormire"}, "avere becomes the first verb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VerbTableResult result = Make(c.language, c.tense, c.verbs);
    ASSERT_TRUE(result.made);
    EXPECT_EQ(Verbs(result), c.rows);
    // Where a message is expected, further messages would not fail the case. A null pointer is
    // stricter: it asks for no message of any kind.
    if (c.message) {
      EXPECT_TRUE(HasMessage(result, c.message));
    } else {
      EXPECT_TRUE(result.messages.empty());
    }
  }
}

TEST(VerbTables, UnknownVerbsAreReportedWithNearSpellingsAndLeftOut) {
  // Verbs are matched exactly, unlike tense names: a missing accent (etre) or a capital (Parler)
  // makes a verb unknown. The near spelling is only suggested in the message and gets no row. The
  // second avoir is a duplicate and gives no second row.
  VerbTableResult result = Make("fr", "présent", {"etre", "mangé", "Parler", "xqzw", "avoir", "avoir"});
  ASSERT_TRUE(result.made);
  EXPECT_EQ(Verbs(result), (std::vector<std::string>{"avoir"}));
  EXPECT_TRUE(HasMessage(result, "\"etre\" is not a verb the conjugator knows; left out (near: être)"));
  EXPECT_TRUE(HasMessage(result, "\"mangé\" is not a verb the conjugator knows; left out (near: manger)"));
  EXPECT_TRUE(HasMessage(result, "\"Parler\" is not a verb the conjugator knows; left out (near: parler)"));
  EXPECT_TRUE(HasMessage(result, "\"xqzw\" is not a verb the conjugator knows; left out"));
  // The check before it would also pass if suggestions followed, because it matches only the start
  // of the message. This one makes sure that none are given when no spelling is near.
  EXPECT_FALSE(HasMessage(result, "xqzw\" is not a verb the conjugator knows; left out (near"));

  // When each named verb is unknown, nothing is made: the table is neither filled with common
  // verbs, as for an empty list, nor made from the auxiliary alone.
  VerbTableResult none = Make("it", "presente", {"xqzw"});
  EXPECT_FALSE(none.made);
  EXPECT_TRUE(none.text.empty());
  EXPECT_TRUE(HasMessage(none, "no verb is left"));
}

TEST(VerbTables, UnknownLanguageOrTenseMakesNothing) {
  // The verb list is empty, so the language is the only thing that can be refused; the tense below
  // is tested the same way.
  VerbTableResult language = Make("es", "presente", {});
  EXPECT_FALSE(language.made);
  EXPECT_TRUE(HasMessage(language, "unknown language \"es\""));
  // A tense is looked up among those of the requested language. Ignoring accents does not help
  // here, since "present" still lacks the final e of "presente".
  VerbTableResult tense = Make("it", "présent", {});
  EXPECT_FALSE(tense.made);
  EXPECT_TRUE(HasMessage(tense, "unknown tense \"présent\" for it; the tenses are: presente, imperfetto,"));
}

TEST(VerbTables, CommonVerbsAndEveryVerbStopAtTheReadersLimits) {
  // The values are set by position, so the order of the fields in VerbTableRequest matters. With
  // no verbs named and the last value false, the 12 asks for that many of the common verbs.
  VerbTableRequest request{"fr", "présent", {}, 12, false};
  VerbTableResult common = MakeVerbTable(request);
  ASSERT_TRUE(common.made);
  std::vector<std::string> expected = drilva::CommonVerbs("fr");
  // The limit applies before verbs are left out: falloir is not replaced by the thirteenth common
  // verb, and 11 verb rows remain.
  expected.resize(12);
  // falloir has no form for the persons but the third singular.
  expected.erase(std::find(expected.begin(), expected.end(), "falloir"));
  // A swap equals moving avoir to the front only because it stands second in the common list.
  // Further down, the verbs before it would have to shift by one instead.
  std::swap(expected[0], expected[1]);  // avoir first
  EXPECT_EQ(Verbs(common), expected);
  EXPECT_TRUE(HasMessage(common, "\"falloir\" has no form for every person of the présent; left out"));

  struct Case {
    const char* language;
    const char* tense;
    int rows;      // verb rows
    // Tense, model and one column for each person: 8 for six persons, 5 for three.
    int columns;
  } cases[] = {
      {"fr", "présent", 254, 8},   // 2040 cells
      {"fr", "impératif", 256, 5},  // the rows start-up accepts come first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tense);
    // The last value asks for every verb the conjugator has; no verb is named and the number is 0.
    VerbTableResult all = MakeVerbTable({c.language, c.tense, {}, 0, true});
    ASSERT_TRUE(all.made);
    auto rows = Rows(all.text);
    ASSERT_EQ(static_cast<int>(rows.size()), c.rows + 1);
    EXPECT_EQ(all.verbRows, c.rows);
    for (const auto& row : rows) ASSERT_EQ(static_cast<int>(row.size()), c.columns);
    // The header's cells count too: 255 rows of 8 are 2040 cells, and one more verb would make
    // 2048. The imperative has only 257 rows of 5, 1285 cells, so there it is not the cells that
    // stop the table.
    EXPECT_LE(static_cast<int>(rows.size()) * c.columns, drilva::kMaxCells);
    // The number in the message counts verbs without the header row.
    EXPECT_TRUE(HasMessage(all, "the table is cut at " + std::to_string(c.rows) + " verbs"));
  }
  // Every Italian verb fits in one table; entries of the library that are no words are not verbs.
  VerbTableResult italian = MakeVerbTable({"it", "presente", {}, 0, true});
  ASSERT_TRUE(italian.made);
  // A lower bound and not an exact count, so the check does not depend on the exact number of
  // verbs in the library.
  EXPECT_GT(italian.verbRows, 240);
  EXPECT_FALSE(HasMessage(italian, "cut"));
  for (const std::string& verb : Verbs(italian)) EXPECT_NE(verb[0], '-') << verb;
}

}  // namespace

#else

// Built when the conjugator is absent. The request itself is a valid one, so the missing library
// is the only reason for making nothing. Names are written with drilva:: because the using
// declarations belong to the other branch.
TEST(VerbTables, WithoutTheLibraryNothingIsMade) {
  drilva::VerbTableResult result = drilva::MakeVerbTable({"fr", "présent", {}, 0, false});
  EXPECT_FALSE(result.made);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0], drilva::kNoConjugatorMessage);
}

#endif
