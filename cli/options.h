// The program's options, each declared once in one table: the parsing, the
// text of --help and the checks that an option fits the run's mode all
// read it.
#ifndef PIXLORE_OPTIONS_H
#define PIXLORE_OPTIONS_H

#include <cstdint>
#include <span>
#include <string_view>

#include "cli/check_report.h"
#include "cli/classic_report.h"
#include "frames/frames_report.h"
#include "lib/io/report_output.h"
#include "lib/json_report.h"

namespace pixlore {

// In order of precedence: of two modes asked for, the later wins.
enum class run_mode : std::uint8_t { classic, check, json, frames, fix };

// Modes as bits, one per run_mode.
using mode_set = std::uint8_t;
constexpr mode_set mode_bit(run_mode mode) {
  return static_cast<mode_set>(1U << static_cast<unsigned>(mode));
}
inline constexpr mode_set every_mode = 0x1f;

// --fix and --fix-suffix: where each file's mended copy goes.
struct fix_options {
  const char* output = nullptr;  // --fix=OUT, for one file
  const char* suffix = nullptr;  // --fix-suffix=SUF: FILE followed by SUF
  bool force = false;            // an existing copy is replaced
};

struct run_options {
  run_mode mode = run_mode::classic;
  classic_options classic;
  check_line_options check;
  json_options json;
  bool echo_filename = false;
  const char* files0_from = nullptr;  // the file that lists more names, or null
  bool files_with_errors = false;     // -l: the names of the files that fail, alone
  bool null_after_names = false;      // -Z: each name -l writes ended by a NUL
  bool recursive = false;             // -r: a directory operand is walked
  unsigned jobs = 0;                  // files checked at once; 0: one per online processor
  frames_options frames;
  fix_options fix;
  bool help = false;
  bool version = false;
  char* const* operands = nullptr;  // the arguments after the options
  int operand_count = 0;
};

enum class option_argument : std::uint8_t { none, required };

struct program_option {
  char letter;            // the short form, or '\0'
  std::string_view name;  // the long form without "--", or empty
  option_argument argument;
  std::string_view metavariable;  // what --help calls the value
  std::string_view help;          // its lines in --help, separated by '\n'
  mode_set modes;                 // the modes that take it; given in another, it is refused
  run_mode selects;               // the mode it asks for; classic: none
  // Records the option, with its value or null; false after telling on
  // standard error, under the name `program`, why the value is bad. Null
  // for an option that only asks for its mode.
  bool (*set)(run_options& options, const char* value, const char* program);
};

// The table, in the order --help lists it.
std::span<const program_option> program_options();

// Reads the options of `argv` up to its first operand, as GNU getopt_long
// reads long ones, and then whether each fits the mode they ask for; false
// after the first bad one, told on standard error.
bool parse_options(int argc, char* argv[], run_options& options);

// What a bare `pixlor` prints.
void print_usage(report_output& out);

// The text of --help.
void print_help(report_output& out);

// The text of --version.
void print_version(report_output& out);

}  // namespace pixlore

#endif  // PIXLORE_OPTIONS_H
