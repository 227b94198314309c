// kalvoctl: sets properties of a running Vintaro Kalivox (or of another application of this
// user) through the scripting protocol, from a shell.
//
//   kalvoctl [--team PID] [--signature SIG] [--timeout SECONDS] [--verbose]
//            set [<specifier> [of <specifier>]...] [to <value>]
//
// One B_SET_PROPERTY goes to the application object; the reply's code is printed on one line.
// Exit status: 0 for B_REPLY, 1 for any other reply, 2 when nobody answered or the command
// line is wrong. kalvoctl.1 is the manual.
#include <AppSignature.h>

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Scripts can branch on these numbers. EXIT_NO_ANSWER is shared by wrong() and no_answer(), so
// status 2 alone does not tell a bad command line from a silent program; the text on stderr does.
constexpr int EXIT_REPLIED = 0;
constexpr int EXIT_OTHER_REPLY = 1;
constexpr int EXIT_NO_ANSWER = 2;
constexpr double DEFAULT_TIMEOUT_SECONDS = 10;

// Printed on stdout for --help alone. The default timeout, the default signature and the list of
// result names are written out again here, so a change to DEFAULT_TIMEOUT_SECONDS, gAppSignature
// or code_name() has to be repeated in this text.
constexpr const char* USAGE =
    "Usage: kalvoctl [options] set [<specifier> [of <specifier>]...] [to <value>]\n"
    "\n"
    "Sets a property of the first running Vintaro Kalivox and prints the result:\n"
    "RPLY, MNOT, B_BAD_INDEX, B_NAME_NOT_FOUND, B_ERROR, 0, or the code in hexadecimal.\n"
    "\n"
    "A specifier is a property name alone, a name and an integer (by index), or a name\n"
    "and any other word (by name; put it in double quotes if it looks like a number or is\n"
    "'of' or 'to'). The last specifier written is the outermost. A value is true, false,\n"
    "an integer, or else a string.\n"
    "\n"
    "  kalvoctl set Voice of Channel 3 to 25\n"
    "  kalvoctl set Hidden of Channel 5 to true\n"
    "  kalvoctl set ConnectedMidiIn \"seq:out\" to true\n"
    "  kalvoctl set ConnectedMidiOut \"fluidsynth:midi_00\" to false\n"
    "\n"
    "Options:\n"
    "  --team PID         the copy running as process PID\n"
    "  --signature SIG    another application (default application/x-vnd.KORVAL-VintaroKalivox)\n"
    "  --timeout SECONDS  how long to wait for the answer (default 10)\n"
    "  --verbose          also print the reply's fields, one a line\n"
    "  --help             this text\n"
    "\n"
    "Exit status: 0 for RPLY, 1 for any other reply, 2 when no program answers or the\n"
    "command line is wrong.\n";

struct Options {
  // Points at the constant or straight into argv, so nothing here owns or frees it.
  const char* signature = gAppSignature;
  // -1 means that no process was chosen. --team accepts positive numbers only, which lets main()
  // test for > 0 when it words the error.
  team_id team = -1;
  double timeoutSeconds = DEFAULT_TIMEOUT_SECONDS;
  bool verbose = false;
};

// Returns the exit status so that main() can report and leave in one statement. Unlike
// no_answer(), it points the user to --help, because here the command line is at fault.
int wrong(const std::string& why) {
  std::fprintf(stderr, "kalvoctl: %s\nTry 'kalvoctl --help'.\n", why.c_str());
  return EXIT_NO_ANSWER;
}

int no_answer(const std::string& why) {
  std::fprintf(stderr, "kalvoctl: %s\n", why.c_str());
  return EXIT_NO_ANSWER;
}

// A whole word as a decimal integer ("-" and digits), or nothing; *outOfRange when it is one
// but does not fit in 32 bits.
std::optional<int32> integer(std::string_view word, bool* outOfRange) {
  *outOfRange = false;
  const size_t sign = !word.empty() && word.front() == '-' ? 1 : 0;
  // An empty word and a lone "-" have no digits and are therefore plain text.
  if (word.size() == sign) return std::nullopt;
  // Checking the characters first means that from_chars below can fail for one reason only, a
  // number too large or too small. 2147483647 is returned, 2147483648 sets *outOfRange, and "12a"
  // or "+5" gives nothing with *outOfRange left false.
  for (size_t i = sign; i < word.size(); i++)
    if (word[i] < '0' || word[i] > '9') return std::nullopt;
  int32 value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) {
    *outOfRange = true;
    return std::nullopt;
  }
  return value;
}

// "…" around a word keeps it a name or a string whatever it holds.
bool unquote(std::string* word) {
  // The size test keeps a single quote character from counting as both the opening and the closing
  // one. A word that is not quoted is left untouched. The quotes must reach the program, so in a
  // shell the name 5 is written '"5"'.
  if (word->size() < 2 || word->front() != '"' || word->back() != '"') return false;
  *word = word->substr(1, word->size() - 2);
  return true;
}

// Adds the specifiers written in words (innermost first) to request; false with *why set
// when they are malformed.
bool add_specifiers(const std::vector<std::string>& words, BMessage* request, std::string* why) {
  // Without this early return the one empty group created below would be reported as a missing
  // specifier. A request with no specifiers is allowed.
  if (words.empty()) return true;
  // Starting with one open group makes a leading, doubled or trailing "of" leave an empty group
  // behind, which the loop below refuses. "Voice of Channel 3" becomes {Voice} and {Channel, 3}.
  std::vector<std::vector<std::string>> groups(1);
  for (const std::string& word : words) {
    if (word == "of")
      groups.emplace_back();
    else
      groups.back().push_back(word);
  }
  // Groups are added in the order written, so the innermost goes in first and the outermost last.
  // On failure the request may already hold some of them and must not be sent.
  for (const std::vector<std::string>& group : groups) {
    if (group.empty()) {
      *why = "a specifier is missing around 'of'";
      return false;
    }
    if (group.size() > 2) {
      *why = "a specifier is a property and at most one index or name: '" + group[0] + " " +
             group[1] + " " + group[2] + "'";
      return false;
    }
    const char* property = group[0].c_str();
    status_t status = B_OK;
    if (group.size() == 1) {
      status = request->AddSpecifier(property);
    } else {
      std::string argument = group[1];
      bool tooLarge = false;
      // unquote() has to run first: it strips the quotes from argument and, when it succeeds,
      // skips the number test, so "3" in quotes selects by name and a bare 3 by index.
      const std::optional<int32> index =
          unquote(&argument) ? std::nullopt : integer(argument, &tooLarge);
      // A number that does not fit is an error here instead of silently becoming a name.
      if (tooLarge) {
        *why = "index out of range: " + group[1];
        return false;
      }
      status = index ? request->AddSpecifier(property, *index)
                     : request->AddSpecifier(property, argument.c_str());
    }
    if (status != B_OK) {
      *why = "cannot make the specifier '" + group[0] + "'";
      return false;
    }
  }
  return true;
}

// Stores the value under "data", with its type chosen from its spelling: 25 becomes an int32, true
// a bool, and any other word a string. Quotes are tested first, so a quoted "true" or "25" stays a
// string.
bool add_value(std::string word, BMessage* request, std::string* why) {
  bool tooLarge = false;
  status_t status = B_OK;
  if (unquote(&word)) {
    status = request->AddString("data", word);
  } else if (word == "true" || word == "false") {
    status = request->AddBool("data", word == "true");
  } else if (std::optional<int32> value = integer(word, &tooLarge)) {
    status = request->AddInt32("data", *value);
  } else if (tooLarge) {
    *why = "integer out of range: " + word;
    return false;
  } else {
    status = request->AddString("data", word);
  }
  if (status != B_OK) *why = "cannot add the value";
  return status == B_OK;
}

std::string code_name(uint32 what) {
  switch (what) {
    case B_REPLY: return "RPLY";
    case B_MESSAGE_NOT_UNDERSTOOD: return "MNOT";
    // The error constants are signed while what is unsigned, so they are cast to serve as case
    // labels.
    case uint32(B_BAD_INDEX): return "B_BAD_INDEX";
    case uint32(B_NAME_NOT_FOUND): return "B_NAME_NOT_FOUND";
    case uint32(B_ERROR): return "B_ERROR";
    case 0: return "0";
    default: {
      // "0x", eight digits and the terminator take 11 bytes. A code of 42 comes out as 0x0000002a.
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08x", what);
      return hex;
    }
  }
}

void print_fields(const BMessage& reply) {
  const char* name = nullptr;
  type_code type = 0;
  int32 count = 0;
  // GetInfo() is asked for field after field until the index runs past the last one. A field
  // holding several items gives one line for each, all with the same name.
  for (int32 i = 0; reply.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
    for (int32 j = 0; j < count; j++) {
      int32 number = 0;
      bool flag = false;
      std::string text;
      // A type without a branch of its own, or an item that cannot be read, falls through to the
      // last line, which shows just the type code.
      if (type == B_INT32_TYPE && reply.FindInt32(name, j, &number) == B_OK)
        std::printf("%s: int32 %d (0x%08x)\n", name, number, uint32(number));
      else if (type == B_BOOL_TYPE && reply.FindBool(name, j, &flag) == B_OK)
        std::printf("%s: bool %s\n", name, flag ? "true" : "false");
      else if (type == B_STRING_TYPE && reply.FindString(name, j, &text) == B_OK)
        std::printf("%s: string %s\n", name, text.c_str());
      else
        std::printf("%s: type 0x%08x\n", name, type);
    }
  }
}

}  // namespace

// Reads the options, then "set", the specifiers and the optional value. The whole command line is
// checked before the messenger is made, so a wrong one sends nothing.
int main(int argc, char** argv) {
  Options options;
  int i = 1;
  // Options end at the first word that does not begin with "--"; i then stands on the command.
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i++) {
    const std::string_view option = argv[i];
    // An option that needs a value but is the last word fails its own test and ends in the final
    // else, which is why that message names both causes.
    const bool hasValue = i + 1 < argc;
    if (option == "--help") {
      std::fputs(USAGE, stdout);
      return EXIT_REPLIED;
    }
    if (option == "--verbose") {
      options.verbose = true;
    } else if (option == "--team" && hasValue) {
      bool tooLarge = false;
      std::optional<int32> team = integer(argv[++i], &tooLarge);
      if (!team || *team <= 0) return wrong(std::string("not a process id: ") + argv[i]);
      options.team = team_id(*team);
    } else if (option == "--signature" && hasValue) {
      options.signature = argv[++i];
    } else if (option == "--timeout" && hasValue) {
      char* end = nullptr;
      // strtod() sets errno on a range error but does not clear it on success, so an old value
      // would look like a failure.
      errno = 0;
      options.timeoutSeconds = std::strtod(argv[++i], &end);
      // Writing the test as !(x > 0) also turns away NaN, for which every comparison is false. The
      // upper limit is one day.
      if (errno != 0 || end == argv[i] || *end != '\0' || !(options.timeoutSeconds > 0) ||
          options.timeoutSeconds > 86400)
        return wrong(std::string("not a time limit in seconds: ") + argv[i]);
    } else {
      return wrong("unknown option or missing value: " + std::string(option));
    }
  }
  if (i == argc) return wrong("nothing to do");
  if (std::strcmp(argv[i], "set") != 0)
    return wrong(std::string("only 'set' is understood, not '") + argv[i] + "'");

  std::vector<std::string> specifiers;
  // Stops at the first "to", so a property or name spelled that way must arrive in quotes.
  // Afterwards i is the index of "to", or argc when no value was given.
  for (i++; i < argc && std::strcmp(argv[i], "to") != 0; i++) specifiers.emplace_back(argv[i]);
  BMessage request(B_SET_PROPERTY);
  std::string why;
  if (!add_specifiers(specifiers, &request, &why)) return wrong(why);
  if (i < argc) {
    // The value must be the last word. In "kalvoctl set Hidden of Channel 5 to true", "to" is word
    // 6 and argc is 8, so 6 + 2 matches.
    if (i + 2 != argc) return wrong("'to' takes exactly one value");
    if (!add_value(argv[i + 1], &request, &why)) return wrong(why);
  }

  status_t status = B_OK;
  BMessenger target(options.signature, options.team, &status);
  if (status != B_OK) {
    std::string which = options.team > 0 ? "process " + std::to_string(options.team) + " is not "
                                         : "there is no running ";
    return no_answer(which + options.signature);
  }
  // Seconds become microseconds: 2.5 gives 2500000. The same limit is passed separately for
  // delivering the request and for waiting for the reply.
  const auto timeout = bigtime_t(options.timeoutSeconds * 1e6);
  BMessage reply;
  status = target.SendMessage(&request, &reply, timeout, timeout);
  if (status == B_TIMED_OUT) return no_answer("no answer in time");
  // Sending can succeed and still bring back B_NO_REPLY, when the receiver drops the request
  // without answering, so both have to be tested.
  if (status != B_OK || reply.what == B_NO_REPLY)
    return no_answer("the program ended or went away before it answered");
  std::printf("%s\n", code_name(reply.what).c_str());
  if (options.verbose) print_fields(reply);
  // Only B_REPLY counts as success; a reply whose code is 0 is printed as "0" and still exits with
  // 1.
  return reply.what == B_REPLY ? EXIT_REPLIED : EXIT_OTHER_REPLY;
}
