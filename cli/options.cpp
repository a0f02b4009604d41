#include "cli/options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli/file_jobs.h"
#include "cli/getopt.h"

namespace pixlore {

namespace {

constexpr const char* usage_lines[] = {
    "\nUSAGE:    pixlore  color_opt  filename\n",
    "\ncolor_opt   specifies how color lookup table",
    "\n            definitions are displayed",
    "\n  -h  :     output as hexidecimal (0 - FF) (default)",
    "\n  -d  :     output as decimal (0 - 255)",
    "\n  -p  :     output as percentage (0 - 100)\n",
};

constexpr std::string_view help_heading =
    "Usage: pixlor [-d | -h | -p] [-q] [-D] FILE...\n"
    "       pixlor -c [-q] [-v] [-D] [--strict] [--ignore=IDS] [--error=IDS] [--all]\n"
    "                 [--max-pixels=N] [--max-frames=N] [--max-bytes=N] [-P N]\n"
    "                 [-l [-Z]] [-r] [--files0-from=F] FILE...\n"
    "       pixlor -j [-d | -h | -p] [-D] [--strict] [--ignore=IDS] [--error=IDS]\n"
    "                 [--brief] [--max-pixels=N] [--max-frames=N] [--max-bytes=N]\n"
    "                 [-P N] [-l [-Z]] [-r] [--files0-from=F] FILE...\n"
    "       pixlor --frames=DIR [--max-pixels=N] [--max-frames=N] [--max-bytes=N]\n"
    "                 [-D] FILE...\n"
    "       pixlor --fix=OUT [--force] [-D] FILE\n"
    "       pixlor --fix-suffix=SUF [--force] [-D] [-P N] [--files0-from=F] FILE...\n"
    "Reports the block structure of GIF files, checks them or writes mended\n"
    "copies. In check mode and JSON Lines, the FILE - is standard input.\n"
    "\n";

constexpr std::string_view help_statuses =
    "\n"
    "Exit status, the worst over all files (5, 1, 2, 3, 4, 0 from worst to best):\n"
    "  0  report: no \"? --\" line; check and JSON: no error (warnings may\n"
    "     have been told; with --strict, no finding at all)\n"
    "  1  bad option, no file name, a file cannot be opened or is not a GIF,\n"
    "     a canvas over --max-pixels; fix: a copy's name taken, without --force\n"
    "  2  a file ends inside a data sub-block\n"
    "  3  a file ends elsewhere before its trailer\n"
    "  4  report: a \"? --\" line; check and JSON: an error (with --strict,\n"
    "     any finding); fix: an error the copy keeps\n"
    "  5  a read or a write failed; frames: memory ran short\n";

// Where the help of an option starts in --help.
constexpr std::size_t help_column = 17;

// ---- what the options set ----

bool set_decimal(run_options& options, const char*, const char*) {
  options.classic.color_opt = COLOR_DECIMAL;
  return true;
}

bool set_hexadecimal(run_options& options, const char*, const char*) {
  options.classic.color_opt = COLOR_HEX;
  return true;
}

bool set_percentages(run_options& options, const char*, const char*) {
  options.classic.color_opt = COLOR_PERCENT;
  return true;
}

bool set_quiet(run_options& options, const char*, const char*) {
  options.classic.quiet = true;
  return true;
}

bool set_verbose(run_options& options, const char*, const char*) {
  options.check.verbose = true;
  return true;
}

bool set_echo(run_options& options, const char*, const char*) {
  options.echo_filename = true;
  return true;
}

bool set_strict(run_options& options, const char*, const char*) {
  options.check.rules.strict = true;
  return true;
}

// Adds the ids of the list to those left out; false after telling of an
// unknown one.
bool set_ignored(run_options& options, const char* value, const char* program) {
  std::string_view unknown;
  if (add_ignored_ids(value, options.check.rules.ignored, unknown)) return true;
  std::fprintf(stderr, "%s: --ignore: no finding has the id \"%.*s\"\n", program,
               static_cast<int>(unknown.size()), unknown.data());
  return false;
}

// Adds the ids of the list to those whose warnings are errors; false after
// telling of an unknown one.
bool set_raised(run_options& options, const char* value, const char* program) {
  std::string_view unknown;
  if (add_ignored_ids(value, options.check.rules.raised, unknown)) return true;
  std::fprintf(stderr, "%s: --error: no finding has the id \"%.*s\"\n", program,
               static_cast<int>(unknown.size()), unknown.data());
  return false;
}

bool set_all(run_options& options, const char*, const char*) {
  options.check.all = true;
  return true;
}

bool set_brief(run_options& options, const char*, const char*) {
  options.json.brief = true;
  return true;
}

// A number from 1 to max_jobs, or false, told.
bool set_jobs(run_options& options, const char* value, const char* program) {
  char* end = nullptr;
  errno = 0;
  const unsigned long jobs = std::strtoul(value, &end, 10);
  if (*value < '0' || *value > '9' || *end != '\0' || errno != 0 || jobs < 1 || jobs > max_jobs) {
    std::fprintf(stderr, "%s: the number of jobs must be from 1 to %u, not \"%s\"\n", program,
                 max_jobs, value);
    return false;
  }
  options.jobs = static_cast<unsigned>(jobs);
  return true;
}

bool set_files0_from(run_options& options, const char* value, const char*) {
  options.files0_from = value;
  return true;
}

bool set_files_with_errors(run_options& options, const char*, const char*) {
  options.files_with_errors = true;
  return true;
}

bool set_null(run_options& options, const char*, const char*) {
  options.null_after_names = true;
  return true;
}

bool set_recursive(run_options& options, const char*, const char*) {
  options.recursive = true;
  return true;
}

bool set_frames_directory(run_options& options, const char* value, const char* program) {
  if (*value == '\0') {
    std::fprintf(stderr, "%s: --frames needs a directory\n", program);
    return false;
  }
  options.frames.directory = value;
  return true;
}

// The number `value` spells in decimal digits, or false, told as what
// `option` takes: "pixels".
bool read_count(const char* value, const char* option, const char* unit, const char* program,
                std::uint64_t& count) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long read = std::strtoull(value, &end, 10);
  if (*value < '0' || *value > '9' || *end != '\0' || errno != 0) {
    std::fprintf(stderr, "%s: --%s must be a number of %s, not \"%s\"\n", program, option, unit,
                 value);
    return false;
  }
  count = read;
  return true;
}

// Frames mode keeps its own bound; check and JSON modes have none by default.
bool set_max_pixels(run_options& options, const char* value, const char* program) {
  if (!read_count(value, "max-pixels", "pixels", program, options.frames.max_pixels)) return false;
  options.check.rules.max_pixels = options.frames.max_pixels;
  return true;
}

// Frames mode keeps its own bounds of frames and bytes, with defaults.
bool set_max_frames(run_options& options, const char* value, const char* program) {
  if (!read_count(value, "max-frames", "images", program, options.check.rules.max_frames))
    return false;
  options.frames.max_frames = options.check.rules.max_frames;
  return true;
}

bool set_max_bytes(run_options& options, const char* value, const char* program) {
  if (!read_count(value, "max-bytes", "bytes", program, options.check.rules.max_bytes))
    return false;
  options.frames.max_bytes = options.check.rules.max_bytes;
  return true;
}

bool set_fix_output(run_options& options, const char* value, const char* program) {
  if (*value == '\0') {
    std::fprintf(stderr, "%s: --fix needs the name of the copy\n", program);
    return false;
  }
  options.fix.output = value;
  return true;
}

// An empty suffix would name each file itself.
bool set_fix_suffix(run_options& options, const char* value, const char* program) {
  if (*value == '\0') {
    std::fprintf(stderr, "%s: --fix-suffix needs a suffix\n", program);
    return false;
  }
  options.fix.suffix = value;
  return true;
}

bool set_force(run_options& options, const char*, const char*) {
  options.fix.force = true;
  return true;
}

bool set_help(run_options& options, const char*, const char*) {
  options.help = true;
  return true;
}

bool set_version(run_options& options, const char*, const char*) {
  options.version = true;
  return true;
}

// ---- the table ----

constexpr option_argument none = option_argument::none;
constexpr option_argument required = option_argument::required;
// What an option that is not a mode's asks for.
constexpr run_mode no_mode = run_mode::classic;

// The findings' options judge files in frames mode too; only the classic
// report, which has no findings, refuses them.
constexpr mode_set judging_modes =
    mode_bit(run_mode::check) | mode_bit(run_mode::json) | mode_bit(run_mode::frames);
// Frames mode writes one page, from its files one by one: no --jobs, no
// --files0-from.
constexpr mode_set checking_modes = mode_bit(run_mode::check) | mode_bit(run_mode::json);
// The modes whose files run on several threads.
constexpr mode_set parallel_modes = checking_modes | mode_bit(run_mode::fix);
// Fix mode writes copies and their lines alone: no colour tables, no
// report's options, no limits.
constexpr mode_set reporting_modes = every_mode & ~mode_bit(run_mode::fix);
constexpr mode_set fix_mode = mode_bit(run_mode::fix);

constexpr program_option options_table[] = {
    {'c', "check", none, "", "check mode: a line per finding and a summary line per file",
     every_mode, run_mode::check, nullptr},
    {'j', "json", none, "", "JSON Lines: one object per file (wins over -c)", every_mode,
     run_mode::json, nullptr},
    {'d', "", none, "", "colour tables in decimal (JSON: list the colours)", reporting_modes,
     no_mode, set_decimal},
    {'h', "", none, "", "colour tables in hexadecimal (JSON: list the colours)", reporting_modes,
     no_mode, set_hexadecimal},
    {'p', "", none, "", "colour tables as percentages (JSON: list the colours)", reporting_modes,
     no_mode, set_percentages},
    {'q', "", none, "",
     "report: no colour tables or sub-block sizes;\n"
     "check mode: only the files that are not ok",
     reporting_modes, no_mode, set_quiet},
    {'v', "verbose", none, "", "check mode: a line per image before the summary", reporting_modes,
     no_mode, set_verbose},
    {'D', "", none, "", "write each file name on standard error before opening it", every_mode,
     no_mode, set_echo},
    {'\0', "strict", none, "", "check and JSON: warnings fail a file as errors do", judging_modes,
     no_mode, set_strict},
    {'\0', "ignore", required, "ID[,ID...]", "check and JSON: leave out the findings of these ids",
     judging_modes, no_mode, set_ignored},
    {'\0', "error", required, "ID[,ID...]", "check and JSON: warnings of these ids count as errors",
     judging_modes, no_mode, set_raised},
    {'\0', "all", none, "", "check mode: every finding (else 20 of each id per file)",
     judging_modes, no_mode, set_all},
    {'\0', "brief", none, "", "JSON: no blocks", judging_modes, no_mode, set_brief},
    {'P', "jobs", required, "N",
     "check, JSON and fix: N files at once (default: as many as\n"
     "nproc says), with the same output as one at a time",
     parallel_modes, no_mode, set_jobs},
    {'\0', "files0-from", required, "F",
     "check, JSON and fix: after the FILEs, those named in F (-\n"
     "for standard input), each ended by a NUL byte (find -print0)",
     parallel_modes, no_mode, set_files0_from},
    {'l', "files-with-errors", none, "",
     "check and JSON: only the name of each file whose status is\n"
     "not 0, one per line, in place of the findings",
     checking_modes, no_mode, set_files_with_errors},
    {'Z', "null", none, "", "with -l: a NUL after each name in place of the newline",
     checking_modes, no_mode, set_null},
    {'r', "recursive", none, "",
     "check and JSON: walk a directory FILE, in name order, not\n"
     "following symbolic links in it, checking the files named\n"
     "*.gif (any case) or starting with GIF8",
     checking_modes, no_mode, set_recursive},
    {'\0', "frames", required, "DIR",
     "write each image as DIR/NAME-NNNN.png, the canvas a browser\n"
     "shows, NAME-NNNN-damage.png where its data stop early, and\n"
     "DIR/index.html showing them all (wins over -c and -j)",
     every_mode, run_mode::frames, set_frames_directory},
    {'\0', "max-pixels", required, "N",
     "check and JSON: over-limit past a canvas or an image of N\n"
     "pixels (default: none); frames: refuse a canvas of more\n"
     "than N pixels with the copy that disposal 3 keeps\n"
     "(default 64000000)",
     reporting_modes, no_mode, set_max_pixels},
    {'\0', "max-frames", required, "N",
     "check, JSON and frames: over-limit at image N + 1, and\n"
     "nothing after it read (frames: default 10000, 0 none)",
     judging_modes, no_mode, set_max_frames},
    {'\0', "max-bytes", required, "N",
     "check, JSON and frames: over-limit past N bytes, and\n"
     "nothing after them read; frames: also past N bytes of a\n"
     "file's pictures (default 1000000000, 0 none)",
     judging_modes, no_mode, set_max_bytes},
    {'\0', "fix", required, "OUT",
     "write a mended copy of the one FILE to OUT (FILE is never\n"
     "changed): a line per change, then the copy's summary line",
     every_mode, run_mode::fix, set_fix_output},
    {'\0', "fix-suffix", required, "SUF",
     "as --fix, each FILE's copy written to FILE followed by SUF", every_mode, run_mode::fix,
     set_fix_suffix},
    {'\0', "force", none, "", "fix: replace a copy that exists", fix_mode, no_mode, set_force},
    {'\0', "help", none, "", "show this text", every_mode, no_mode, set_help},
    {'\0', "version", none, "", "show the version", every_mode, no_mode, set_version},
};

// The letters for getopt, each that takes a value followed by ':'.
constexpr auto option_letters = [] {
  std::array<char, 2 * std::size(options_table) + 1> letters{};
  std::size_t at = 0;
  for (const program_option& option : options_table) {
    if (option.letter == '\0') continue;
    letters[at++] = option.letter;
    if (option.argument == required) letters[at++] = ':';
  }
  return letters;
}();

// ---- parsing ----

// An option as the command line gave it, for the check of its mode.
struct given_option {
  const program_option* option;
  bool as_letter;
};

// The options given, each once, in the order they first came.
struct given_options {
  std::array<given_option, std::size(options_table)> list{};
  std::size_t count = 0;

  void add(const program_option& option, bool as_letter) {
    for (std::size_t i = 0; i < count; ++i) {
      if (list[i].option == &option) return;
    }
    list[count++] = {&option, as_letter};
  }
};

const program_option* with_letter(int letter) {
  for (const program_option& option : options_table) {
    if (option.letter != '\0' && option.letter == letter) return &option;
  }
  return nullptr;
}

bool record(const program_option& option, const char* value, const char* program,
            run_options& options) {
  return option.set == nullptr || option.set(options, value, program);
}

// Whether `argument` is a long option: "--" and more.
bool is_long_option(const char* argument) {
  return argument[0] == '-' && argument[1] == '-' && argument[2] != '\0';
}

// The edits that turn `a` into `b`: insertions, deletions, changes, and
// swaps of two neighbours, the commonest slip of the hand.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> before_last(b.size() + 1);
  std::vector<std::size_t> last(b.size() + 1);
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before_last[j - 2] + 1);
    }
    std::swap(before_last, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

// The long option nearest to the unknown `name`, if one is near enough to
// be what was meant: at most two edits, or a third of its name, and fewer
// edits than `name` has letters, lest a short slip match anything.
const program_option* nearest_option(std::string_view name) {
  const program_option* nearest = nullptr;
  std::size_t nearest_distance = 0;
  for (const program_option& option : options_table) {
    if (option.name.empty()) continue;
    const std::size_t distance = edit_distance(name, option.name);
    const bool near =
        distance <= std::max<std::size_t>(2, option.name.size() / 3) && distance < name.size();
    if (near && (nearest == nullptr || distance < nearest_distance)) {
      nearest = &option;
      nearest_distance = distance;
    }
  }
  return nearest;
}

// Tells of the argument `text` after "--", whose name (up to any '=')
// `name` is no option's.
void tell_unknown(const char* text, std::string_view name, const char* program) {
  const program_option* nearest = nearest_option(name);
  std::fprintf(stderr, "%s: unknown option '--%s'", program, text);
  if (nearest != nullptr) {
    std::fprintf(stderr, "; did you mean '--%.*s'?", static_cast<int>(nearest->name.size()),
                 nearest->name.data());
  }
  std::fputc('\n', stderr);
}

void tell_ambiguous(const char* text, std::vector<std::string_view> names, const char* program) {
  std::sort(names.begin(), names.end());
  std::string possibilities;
  for (const std::string_view candidate : names)
    possibilities += " '--" + std::string(candidate) + "'";
  std::fprintf(stderr, "%s: option '--%s' is ambiguous; possibilities:%s\n", program, text,
               possibilities.c_str());
}

// The option that `name`, the name in the argument `text` after "--",
// names in full or by a prefix of no other's name; null, told, for none or
// several.
const program_option* with_long_name(const char* text, std::string_view name, const char* program) {
  const program_option* found = nullptr;
  std::vector<std::string_view> names;
  for (const program_option& option : options_table) {
    if (option.name.empty() || name.empty() || !option.name.starts_with(name)) continue;
    if (option.name == name) return &option;
    found = &option;
    names.push_back(option.name);
  }
  if (names.size() == 1) return found;
  if (names.empty())
    tell_unknown(text, name, program);
  else
    tell_ambiguous(text, std::move(names), program);
  return nullptr;
}

// The long option at argv[optind] and its value: after '=', else the next
// argument whatever it holds, as getopt_long takes it. Null, told, for an
// unknown or ambiguous name or a value given to an option without one or
// missing.
const program_option* take_long_option(int argc, char* argv[], const char*& value) {
  const char* const program = argv[0];
  const char* const text = argv[optind++] + 2;
  const char* const equals = std::strchr(text, '=');
  const std::string_view name(
      text, equals != nullptr ? static_cast<std::size_t>(equals - text) : std::strlen(text));
  const program_option* option = with_long_name(text, name, program);
  if (option == nullptr) return nullptr;
  const char* wrong = nullptr;  // how the value is amiss
  if (option->argument == none && equals != nullptr) wrong = "doesn't allow";
  if (option->argument == required && equals == nullptr && optind == argc) wrong = "requires";
  if (wrong != nullptr) {
    std::fprintf(stderr, "%s: option '--%.*s' %s an argument\n", program,
                 static_cast<int>(option->name.size()), option->name.data(), wrong);
    return nullptr;
  }
  if (option->argument == required) value = equals != nullptr ? equals + 1 : argv[optind++];
  return option;
}

std::string spelled(const given_option& given) {
  if (given.as_letter) return {'-', given.option->letter};
  return "--" + std::string(given.option->name);
}

// The options that ask for the modes which take `option`: "-c, -j or
// --frames".
std::string modes_taking(const program_option& option) {
  std::vector<std::string> names;
  for (const program_option& mode : options_table) {
    if (mode.selects == run_mode::classic || (option.modes & mode_bit(mode.selects)) == 0) continue;
    names.push_back(spelled({&mode, mode.letter != '\0'}));
  }
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) list += i + 1 == names.size() ? " or " : ", ";
    list += names[i];
  }
  return list;
}

// False, told, for the first option given that the run's mode refuses.
bool fit_mode(const given_options& given, const run_options& options, const char* program) {
  // --help and --version alone run no mode, and refuse nothing.
  if (options.mode == run_mode::classic && (options.help || options.version)) return true;
  for (std::size_t i = 0; i < given.count; ++i) {
    const given_option& g = given.list[i];
    if ((g.option->modes & mode_bit(options.mode)) != 0) continue;
    std::fprintf(stderr, "%s: %s needs %s\n", program, spelled(g).c_str(),
                 modes_taking(*g.option).c_str());
    return false;
  }
  return true;
}

// False, told, when the copies of fix mode have no name of their own:
// --fix names the copy of one file, --fix-suffix those of several.
bool fit_copies(const run_options& options, const char* program) {
  const fix_options& fix = options.fix;
  if (fix.output != nullptr && fix.suffix != nullptr) {
    std::fprintf(stderr, "%s: --fix and --fix-suffix cannot be given together\n", program);
    return false;
  }
  if (fix.output != nullptr && (options.operand_count > 1 || options.files0_from != nullptr)) {
    std::fprintf(stderr, "%s: --fix=OUT mends one FILE; --fix-suffix=SUF mends several\n", program);
    return false;
  }
  return true;
}

// The help of one option: its forms, then its text from help_column on.
std::string help_entry(const program_option& option) {
  std::string entry = "  ";
  const bool takes_value = option.argument == required;
  if (option.letter != '\0') {
    entry += {'-', option.letter};
    if (takes_value) entry += " " + std::string(option.metavariable);
    if (!option.name.empty()) entry += ", ";
  } else {
    entry += "    ";
  }
  if (!option.name.empty()) {
    entry += "--" + std::string(option.name);
    if (takes_value) entry += "=" + std::string(option.metavariable);
  }
  if (entry.size() < help_column) {
    entry.append(help_column - entry.size(), ' ');
  } else {
    entry += '\n';
    entry.append(help_column, ' ');
  }
  for (const char c : option.help) {
    entry += c;
    if (c == '\n') entry.append(help_column, ' ');
  }
  return entry + '\n';
}

}  // namespace

std::span<const program_option> program_options() { return options_table; }

bool parse_options(int argc, char* argv[], run_options& options) {
  given_options given;
  for (;;) {
    const char* value = nullptr;
    const program_option* option = nullptr;
    bool as_letter = false;
    // A long option stands alone, where an option may stand.
    if (optpos == 1 && optind < argc && is_long_option(argv[optind])) {
      option = take_long_option(argc, argv, value);
      if (option == nullptr) return false;
    } else {
      const int letter = getopt(argc, argv, option_letters.data());
      if (letter == -1) break;
      option = with_letter(letter);
      // getopt has told of a letter that is no option's.
      if (option == nullptr) return false;
      value = optarg;
      as_letter = true;
    }
    given.add(*option, as_letter);
    if (!record(*option, value, argv[0], options)) return false;
    if (option->selects > options.mode) options.mode = option->selects;
  }
  options.operands = argv + optind;
  options.operand_count = argc - optind;
  if (!fit_mode(given, options, argv[0]) || !fit_copies(options, argv[0])) return false;
  options.frames.rules = options.check.rules;
  // Frames mode judges the canvas by its own bound (frames.max_pixels).
  options.frames.rules.max_pixels = 0;
  options.frames.rules.max_frames = options.frames.max_frames;
  options.frames.rules.max_bytes = options.frames.max_bytes;
  options.check.quiet = options.classic.quiet;
  options.json.with_colors = options.classic.color_opt != COLOR_NONE;
  return true;
}

void print_usage(report_output& out) {
  for (const char* line : usage_lines) print(out, "%s", line);
}

void print_help(report_output& out) {
  std::string text(help_heading);
  for (const program_option& option : options_table) text += help_entry(option);
  text += help_statuses;
  append_text(out, text.data(), text.size());
}

void print_version(report_output& out) { print(out, "pixlor %s\n", PIXLORE_VERSION); }

}  // namespace pixlore
