// Conjugation tables from the conjugator library (verbiste): its dictionary of
// templates and verbs, read where the system installs it, gives the forms; this
// unit chooses the verbs, lays out the rows so that start-up recognises the
// table, and keeps every cell inside what the reader and the drill accept.
#include "conjugator/verb_tables.h"

#include <verbiste/FrenchVerbDictionary.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "platform/encoding.h"
#include "table/conjugation_table.h"

namespace drilva {

using verbiste::FrenchVerbDictionary;

namespace {

// Counted in characters, not bytes. "passé-simple" has exactly 12 and stays whole, while
// "subjonctif-imparfait" becomes "subjonctif-i" and "congiuntivo-imperfetto" becomes
// "congiuntivo-", which still differs from plain "congiuntivo" by its hyphen.
constexpr int kHeadingLength = 12;  // the columns a heading is shown in, like a label

// One tense under two identities: the name that requests are compared with and the header line
// shows, and the mode and tense pair passed to the library.
struct TenseSpec {
  const char* name;
  Mode mode;
  Tense tense;
};

struct LanguageSpec {
  const char* code;
  FrenchVerbDictionary::Language library;
  const char* marker;          // the auxiliary that tells the table's language
  const char* modelWord;       // « comme aimer », « come amare »
  const char* modelHeading;    // header cell of the model column
  const char* variantsWord;    // the note's heading for variant forms
  const char* orWord;          // between two variants of one person
  // Each language has to fill all eight places. A place left out would hold a null name, which
  // FindTense would then try to read as text. TenseNames lists them in this order.
  std::array<TenseSpec, 8> tenses;
  std::array<const char*, 6> persons;
  std::array<const char*, 3> imperativePersons;
  // Runs parallel to imperativePersons: entry i says where in the library's result the form for
  // label i stands. For Italian, "noi" is label 1 but its form is taken from place 2.
  std::array<int, 3> imperativeSlots;  // which of the library's imperative persons they are
};

// FindLanguage and FindTense hand out pointers into this array and TableBuilder keeps references
// to its entries, so it must last as long as the program.
const std::array<LanguageSpec, 2> kLanguages = {{
    {"fr",
     FrenchVerbDictionary::FRENCH,
     "avoir",
     "comme",
     "modèle",
     "variantes :",
     "ou",
     {{{"présent", INDICATIVE_MODE, PRESENT_TENSE},
       {"imparfait", INDICATIVE_MODE, IMPERFECT_TENSE},
       {"futur", INDICATIVE_MODE, FUTURE_TENSE},
       {"passé-simple", INDICATIVE_MODE, PAST_TENSE},
       {"conditionnel", CONDITIONAL_MODE, PRESENT_TENSE},
       {"subjonctif", SUBJUNCTIVE_MODE, PRESENT_TENSE},
       {"subjonctif-imparfait", SUBJUNCTIVE_MODE, IMPERFECT_TENSE},
       {"impératif", IMPERATIVE_MODE, PRESENT_TENSE}}},
     {"je", "tu", "il/elle", "nous", "vous", "ils/elles"},
     {"tu", "nous", "vous"},
     {0, 1, 2}},
    {"it",
     FrenchVerbDictionary::ITALIAN,
     "avere",
     "come",
     "modello",
     "varianti:",
     "o",
     {{{"presente", INDICATIVE_MODE, PRESENT_TENSE},
       {"imperfetto", INDICATIVE_MODE, IMPERFECT_TENSE},
       {"futuro", INDICATIVE_MODE, FUTURE_TENSE},
       {"passato-remoto", INDICATIVE_MODE, PAST_TENSE},
       {"condizionale", CONDITIONAL_MODE, PRESENT_TENSE},
       {"congiuntivo", SUBJUNCTIVE_MODE, PRESENT_TENSE},
       {"congiuntivo-imperfetto", SUBJUNCTIVE_MODE, IMPERFECT_TENSE},
       {"imperativo", IMPERATIVE_MODE, PRESENT_TENSE}}},
     {"io", "tu", "lui/lei", "noi", "voi", "loro"},
     // The library also gives the courtesy forms (Lei, Loro), which are subjunctives.
     {"tu", "noi", "voi"},
     {0, 2, 3}},
}};

// Forms the installed Italian data gets wrong, put right where it still gives them.
struct Correction {
  // Written with the library's colon, as in ":essere", because Correct compares it before the
  // colon is taken out for display.
  const char* templateName;
  Mode mode;
  Tense tense;
  // Counted from 0 in the library's order of persons, not by the label's place in the table: 2 is
  // lui/lei and 5 is loro.
  int person;
  // The whole form must equal this text before it is replaced, so data that already gives the
  // right form passes through unchanged.
  const char* wrong;
  const char* right;
};
const Correction kCorrections[] = {
    {":essere", INDICATIVE_MODE, PAST_TENSE, 2, "fue", "fu"},
    {":essere", SUBJUNCTIVE_MODE, IMPERFECT_TENSE, 5, "foessero", "fossero"},
    {":avere", INDICATIVE_MODE, PAST_TENSE, 5, "eberro", "ebbero"},
};

// The comparison is exact, so "FR" finds nothing. Callers must test for null, which stands for a
// language that is not served.
const LanguageSpec* FindLanguage(std::string_view code) {
  for (const auto& language : kLanguages)
    if (code == language.code) return &language;
  return nullptr;
}

// Lower case without accents, for comparing tense names as people type them.
std::string Folded(std::string_view utf8) {
  // Built once, on the first call. A character that is neither here nor ASCII is copied unchanged,
  // so it still has to match exactly.
  static const std::map<char32_t, char> kPlain = {
      {U'à', 'a'}, {U'â', 'a'}, {U'ç', 'c'}, {U'é', 'e'}, {U'è', 'e'}, {U'ê', 'e'},
      {U'ë', 'e'}, {U'î', 'i'}, {U'ï', 'i'}, {U'ì', 'i'}, {U'ô', 'o'}, {U'ò', 'o'},
      {U'û', 'u'}, {U'ù', 'u'}, {U'É', 'e'}, {U'È', 'e'}};
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = platform::DecodeUtf8(utf8, pos);
    if (auto it = kPlain.find(cp); it != kPlain.end()) {
      out += it->second;
    } else if (cp < 0x80) {
      char c = static_cast<char>(cp);
      // Blanks and underscores become hyphens, so "Passé simple", "passe_simple" and
      // "passé-simple" all fold to "passe-simple".
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : (c == '_' || c == ' ') ? '-' : c;
    } else {
      platform::AppendUtf8(out, cp);
    }
  }
  return out;
}

bool BeginsWithALetter(std::string_view utf8) {
  std::size_t pos = 0;
  // An empty text gives 0, which lies in none of the ranges below, so it counts as not beginning
  // with a letter.
  char32_t first = utf8.empty() ? 0 : platform::DecodeUtf8(utf8, pos);
  // The last range takes in accented Latin letters, so "être" passes; 0xD7 and 0xF7 inside it are
  // the multiplication and division signs. "---scrivere" fails at its first hyphen.
  return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
         (first >= 0xC0 && first <= 0x24F && first != 0xD7 && first != 0xF7);
}

const TenseSpec* FindTense(const LanguageSpec& language, std::string_view name) {
  for (const auto& tense : language.tenses)
    if (Folded(name) == Folded(tense.name)) return &tense;
  return nullptr;
}

bool IsImperative(const TenseSpec& tense) { return tense.mode == IMPERATIVE_MODE; }

// The first n characters of a UTF-8 text.
std::string FirstCharacters(std::string_view utf8, int n) {
  // Stepping by decoded characters keeps the cut from falling inside a multi-byte letter such as
  // "é". A text shorter than n comes back whole.
  std::size_t pos = 0;
  for (int i = 0; i < n && pos < utf8.size(); ++i) platform::DecodeUtf8(utf8, pos);
  return std::string(utf8.substr(0, pos));
}

// True when the text can stand in a cell: every character has a Windows-1252
// byte, and nothing in it separates cells, is dropped or opens a comment.
bool FitsACell(std::string_view utf8) {
  // Checked first, so that the decoding loop below walks over well-formed text.
  if (!platform::IsValidUtf8(utf8)) return false;
  if (utf8.find("//") != std::string_view::npos || utf8.find("/*") != std::string_view::npos) return false;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = platform::DecodeUtf8(utf8, pos);
    if (cp < 0x20 || cp == ',' || cp == '"') return false;
    if (cp >= 0x80 && platform::TypedCharToBytes(cp).size() != 1) return false;
  }
  return true;
}

// The dictionary of one language, loaded once per run.
struct Dictionary {
  std::unique_ptr<FrenchVerbDictionary> library;
  // One plain spelling can lead to several verbs: "pecher" stands for both "pécher" and "pêcher".
  // NearSpellings fills this map when it first needs it.
  std::map<std::string, std::vector<std::string>> byPlainSpelling;  // verbs without accents
  std::string error;
};

// The returned reference stays good when the other language is loaded later, because adding to a
// std::map does not move its existing entries.
Dictionary& DictionaryFor(const LanguageSpec& language) {
  static std::map<std::string, Dictionary> dictionaries;
  Dictionary& d = dictionaries[language.code];
  // A failed load is remembered as well as a good one: the stored error is given again and the
  // files are not read a second time.
  if (d.library || !d.error.empty()) return d;
  std::string conjugations, verbs;
  FrenchVerbDictionary::getXMLFilenames(conjugations, verbs, language.library);
  try {
    d.library = std::make_unique<FrenchVerbDictionary>(conjugations, verbs, false, language.library);
  } catch (const std::exception& e) {
    d.error = std::string("the conjugator's data cannot be read (") + conjugations + ", " + verbs +
              "): " + e.what();
  }
  return d;
}

// Spellings the library knows near an unknown one: the infinitive of an
// inflected form, the same verb in lower case or with its accents.
std::vector<std::string> NearSpellings(Dictionary& d, const std::string& word) {
  std::vector<std::string> near;
  auto add = [&](const std::string& verb) {
    // Keeps the order of discovery while dropping repeats and the word itself, since the three
    // searches below can find the same verb.
    if (verb != word && std::find(near.begin(), near.end(), verb) == near.end()) near.push_back(verb);
  };
  FrenchVerbDictionary& library = *d.library;
  // Lower-casing is done on wide characters, because in UTF-8 an accented capital takes more than
  // one byte.
  std::wstring lower = library.tolowerWide(library.utf8ToWide(word));
  std::string lowered = library.wideToUTF8(lower);
  if (!library.getVerbTemplateSet(lowered).empty()) add(lowered);
  std::vector<InflectionDesc> found;
  // One form can belong to several verbs: "suis" comes from both "être" and "suivre".
  library.deconjugate(lowered, found);
  for (const auto& f : found) add(f.infinitive);
  // This walk over the whole dictionary is put off until a verb is unknown, and its result is kept
  // for the next one.
  if (d.byPlainSpelling.empty())
    for (auto it = library.beginKnownVerbs(); it != library.endKnownVerbs(); ++it)
      d.byPlainSpelling[library.removeUTF8Accents(it->first)].push_back(it->first);
  // Accents are removed from both sides of the comparison, so "Etre" is lowered to "etre" and
  // leads to "être".
  if (auto it = d.byPlainSpelling.find(library.removeUTF8Accents(lowered)); it != d.byPlainSpelling.end())
    for (const auto& verb : it->second) add(verb);
  return near;
}

// Filled by Conjugate and usable only when that returned true; forms then holds one entry for each
// of Labels(), in the same order.
struct VerbRow {
  std::string verb;
  std::string model;             // column 1: the template and any variants
  std::vector<std::string> forms;
};

std::string JoinVerbs(const std::vector<std::string>& verbs) {
  std::string out;
  for (const auto& v : verbs) out += (out.empty() ? "" : ", ") + v;
  return out;
}

// Call Collect, PlaceMarker and Finish once each, in that order: the marker is placed among
// collected rows, and Finish writes the rows as they then stand. The constructor's arguments are
// held by reference and must outlive the builder, and the dictionary's library must already be
// loaded, since Conjugate uses it without a test.
class TableBuilder {
 public:
  TableBuilder(const LanguageSpec& language, const TenseSpec& tense, Dictionary& dictionary,
               VerbTableResult& result)
      : language_(language), tense_(tense), d_(dictionary), result_(result) {
    // The verb and the model take two columns, so a tense with six persons needs 8 and the
    // imperative 5.
    columns_ = 2 + static_cast<int>(Labels().size());
    // The division counts whole lines that fit in the cell limit, and the 1 taken off is the
    // header line. More columns therefore mean fewer verbs, until kMaxTableVerbs is the tighter
    // limit.
    maxRows_ = std::min(kMaxCells / columns_ - 1, kMaxTableVerbs);
  }

  std::vector<std::string> Labels() const {
    if (IsImperative(tense_))
      return {language_.imperativePersons.begin(), language_.imperativePersons.end()};
    return {language_.persons.begin(), language_.persons.end()};
  }

  // Conjugates one verb; false (with a message when report is set) when it cannot be a row.
  bool Conjugate(const std::string& verb, VerbRow& row, bool report) {
    FrenchVerbDictionary& library = *d_.library;
    if (!platform::IsValidUtf8(verb)) {
      if (report) result_.messages.push_back("a verb that is not UTF-8 text is left out");
      return false;
    }
    const std::set<std::string>& templates = library.getVerbTemplateSet(verb);
    if (templates.empty()) {
      // Leaves before the search for near spellings, which would be wasted when no message is
      // wanted.
      if (!report) return false;
      std::string line = "\"" + verb + "\" is not a verb the conjugator knows; left out";
      std::vector<std::string> near = NearSpellings(d_, verb);
      if (!near.empty()) line += " (near: " + JoinVerbs(near) + ")";
      result_.messages.push_back(line);
      return false;
    }
    // A verb can belong to several templates. The first in string order is used and the others are
    // not tried, so the same data gives the same row each time.
    const std::string& templateName = *templates.begin();
    const TemplateSpec* spec = library.getTemplate(templateName);
    std::vector<std::vector<std::string>> persons;
    bool generated = false;
    if (spec) {
      try {
        // The radical is the verb without the ending that follows the template's colon: "parler"
        // under "aim:er" gives "parl".
        std::string radical = FrenchVerbDictionary::getRadical(verb, templateName);
        generated = library.generateTense(radical, *spec, tense_.mode, tense_.tense, persons, false,
                                          library.isVerbStartingWithAspirateH(verb),
                                          language_.library == FrenchVerbDictionary::ITALIAN);
      } catch (const std::exception&) {
        // A verb the library fails on is treated like one with missing forms, so it costs one row
        // and not the whole table.
        generated = false;
      }
    }
    std::vector<int> slots;
    if (IsImperative(tense_)) {
      slots.assign(language_.imperativeSlots.begin(), language_.imperativeSlots.end());
    } else {
      for (int p = 0; p < 6; ++p) slots.push_back(p);
    }
    row = VerbRow{verb, {}, {}};
    std::string model = templateName;
    // "aim:er" becomes "aimer", which makes the cell read « comme aimer ».
    model.erase(std::remove(model.begin(), model.end(), ':'), model.end());
    row.model = std::string("« ") + language_.modelWord + " " + model + " »";
    std::string variants;
    std::vector<std::string> labels = Labels();
    for (std::size_t i = 0; generated && i < slots.size(); ++i) {
      std::size_t slot = static_cast<std::size_t>(slots[i]);
      // One missing person rejects the whole verb, because a shorter row would put later forms
      // under the wrong labels.
      if (slot >= persons.size() || persons[slot].empty() || persons[slot][0].empty()) {
        generated = false;
        break;
      }
      std::vector<std::string> forms = persons[slot];
      // Takes the library's slot, not i: the two differ in the Italian imperative.
      Correct(templateName, static_cast<int>(slot), forms[0]);
      row.forms.push_back(forms[0]);
      std::string others;
      // The first form fills the person's own cell and the rest go to the note. With "paie" and
      // "paye" for "je", and "paies" and "payes" for "tu", the note reads "je paye ; tu payes".
      // The semicolon is needed because a comma would start a new cell.
      for (std::size_t f = 1; f < forms.size(); ++f) others += (others.empty() ? "" : std::string(" ") + language_.orWord + " ") + forms[f];
      if (!others.empty()) variants += (variants.empty() ? "" : " ; ") + labels[i] + " " + others;
    }
    if (!generated) {
      if (report) {
        result_.messages.push_back("\"" + verb + "\" has no form for every person of the " +
                                   tense_.name + "; left out");
      }
      return false;
    }
    if (!variants.empty()) row.model += std::string(" ") + language_.variantsWord + " " + variants;
    // Tested after the variants are appended, so they are checked too as part of the model cell.
    bool fits = FitsACell(row.verb) && FitsACell(row.model);
    for (const auto& form : row.forms) fits = fits && FitsACell(form);
    if (!fits) {
      if (report)
        result_.messages.push_back("\"" + verb + "\" has a form that a table cannot hold; left out");
      return false;
    }
    return true;
  }

  void Correct(const std::string& templateName, int person, std::string& form) const {
    for (const auto& c : kCorrections)
      if (templateName == c.templateName && tense_.mode == c.mode && tense_.tense == c.tense &&
          person == c.person && form == c.wrong)
        form = c.right;
  }

  // Fills the rows from the candidates, stopping at the limit.
  void Collect(const std::vector<std::string>& candidates) {
    std::set<std::string> seen;
    std::size_t i = 0;
    for (; i < candidates.size(); ++i) {
      const std::string& verb = candidates[i];
      // Repeats are skipped before the limit is tested, so a full table followed only by repeated
      // verbs is not reported as cut.
      if (!seen.insert(verb).second) continue;
      // Counts rows made, not candidates tried, so a rejected verb uses up no room.
      if (static_cast<int>(rows_.size()) >= maxRows_) break;
      VerbRow row;
      if (Conjugate(verb, row, true)) rows_.push_back(std::move(row));
    }
    // True only after the break above. With room for 256 rows and 300 distinct verbs that all
    // conjugate, the loop stops at i = 256 and 44 are left out.
    if (i < candidates.size()) {
      leftOut_ = static_cast<int>(candidates.size() - i);
    }
  }

  // Makes the language's marker verb the first verb, where language detection
  // finds it whatever the number of columns.
  void PlaceMarker() {
    // Without this test a request in which every verb failed would yield a table of the marker
    // alone, and not the message that no verb is left.
    if (rows_.empty()) return;
    auto isMarker = [&](const VerbRow& r) { return r.verb == language_.marker; };
    auto it = std::find_if(rows_.begin(), rows_.end(), isMarker);
    if (it == rows_.begin()) return;
    VerbRow marker;
    // Must be settled before the erase below, which makes the iterator invalid.
    bool added = it == rows_.end();
    if (added) {
      // If the marker cannot be conjugated, the collected rows stay as they are and the message
      // tells why.
      if (!Conjugate(language_.marker, marker, true)) return;
    } else {
      marker = std::move(*it);
      rows_.erase(it);
    }
    rows_.insert(rows_.begin(), std::move(marker));
    result_.messages.push_back(std::string(language_.marker) + (added ? " is added as" : " becomes") +
                               " the first verb, so that the table's language is found");
    // Can happen only when the marker was added to a full table, as moving it keeps the count. The
    // last verb gives way and is counted as left out.
    if (static_cast<int>(rows_.size()) > maxRows_) {
      rows_.pop_back();
      ++leftOut_;
    }
  }

  void Finish() {
    if (leftOut_ > 0) {
      result_.messages.push_back("the table is cut at " + std::to_string(rows_.size()) + " verbs (at most " +
                                 std::to_string(kMaxCells) + " cells of " + std::to_string(columns_) +
                                 " columns, " + std::to_string(kMaxTableVerbs) + " verbs); " +
                                 std::to_string(leftOut_) + " more left out");
    }
    if (rows_.empty()) {
      result_.messages.push_back("no verb is left to make a table of");
      return;
    }
    std::string& text = result_.text;
    // Each cell, the last included, is followed by a comma:
    // "présent,modèle,je,tu,il/elle,nous,vous,ils/elles,". Nothing is quoted, since FitsACell has
    // turned away verb rows with commas or quotation marks.
    text = FirstCharacters(tense_.name, kHeadingLength) + "," + language_.modelHeading + ",";
    for (const auto& label : Labels()) text += label + ",";
    text += "\n";
    for (const auto& row : rows_) {
      text += row.verb + "," + row.model + ",";
      for (const auto& form : row.forms) text += form + ",";
      text += "\n";
    }
    result_.verbRows = static_cast<int>(rows_.size());
    result_.made = true;
  }

 private:
  const LanguageSpec& language_;
  const TenseSpec& tense_;
  Dictionary& d_;
  VerbTableResult& result_;
  int columns_ = 0;
  int maxRows_ = 0;
  // Candidates not reached when the table was full, plus a row that gave way to the marker.
  int leftOut_ = 0;
  std::vector<VerbRow> rows_;
};

}  // namespace

// Says only that the library is built in. Data files that cannot be read show up later, as a
// message from MakeVerbTable.
bool ConjugatorAvailable() { return true; }

std::string ConjugatorUnavailableReason() { return {}; }

std::vector<std::string> TenseNames(std::string_view language) {
  std::vector<std::string> names;
  if (const LanguageSpec* spec = FindLanguage(language))
    for (const auto& tense : spec->tenses) names.emplace_back(tense.name);
  return names;
}

std::vector<std::string> PersonLabels(std::string_view language, std::string_view tense) {
  const LanguageSpec* spec = FindLanguage(language);
  const TenseSpec* t = spec ? FindTense(*spec, tense) : nullptr;
  if (!t) return {};
  // Must make the same choice as TableBuilder::Labels, or the persons told to callers would differ
  // from the table's header. The dictionary is not needed here.
  if (IsImperative(*t)) return {spec->imperativePersons.begin(), spec->imperativePersons.end()};
  return {spec->persons.begin(), spec->persons.end()};
}

VerbTableResult MakeVerbTable(const VerbTableRequest& request) {
  VerbTableResult result;
  const LanguageSpec* language = FindLanguage(request.language);
  if (!language) {
    result.messages.push_back("unknown language \"" + request.language + "\" (fr or it)");
    result.badRequest = true;
    return result;
  }
  const TenseSpec* tense = FindTense(*language, request.tense);
  if (!tense) {
    std::string names;
    for (const auto& n : TenseNames(language->code)) names += (names.empty() ? "" : ", ") + n;
    result.messages.push_back("unknown tense \"" + request.tense + "\" for " + language->code +
                              "; the tenses are: " + names);
    result.badRequest = true;
    return result;
  }
  Dictionary& dictionary = DictionaryFor(*language);
  // Neither made nor badRequest is set here: the request was good, but the data could not be
  // loaded.
  if (!dictionary.library) {
    result.messages.push_back(dictionary.error);
    return result;
  }
  std::vector<std::string> candidates;
  // The first choice that applies wins: all outranks a list of verbs, and a list outranks count.
  if (request.all) {
    // The library's list holds a few entries that are no words ("---scrivere").
    for (auto it = dictionary.library->beginKnownVerbs(); it != dictionary.library->endKnownVerbs(); ++it)
      if (BeginsWithALetter(it->first)) candidates.push_back(it->first);
  } else if (!request.verbs.empty()) {
    candidates = request.verbs;
  } else {
    candidates = CommonVerbs(language->code);
    // A count of 0, a negative one, or one as large as the list leaves the list whole.
    if (request.count > 0 && static_cast<std::size_t>(request.count) < candidates.size())
      candidates.resize(static_cast<std::size_t>(request.count));
  }
  TableBuilder builder(*language, *tense, dictionary, result);
  builder.Collect(candidates);
  builder.PlaceMarker();
  builder.Finish();
  return result;
}

}  // namespace drilva
