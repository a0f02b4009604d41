// Builders for GIF byte strings and runners for the program, shared by the tests.
#ifndef PIXLORE_TESTS_GIF_BYTES_H
#define PIXLORE_TESTS_GIF_BYTES_H

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "classic_report.h"
#include "counted_input.h"
#include "report_output.h"

namespace gif {

// The signature "GIF89a" and a logical screen descriptor.
std::string screen(std::uint16_t width, std::uint16_t height, std::uint8_t flags,
                   std::uint8_t background = 0, std::uint8_t reserved = 0);

// A colour table of `count` entries; entry i is (i, 255 - i, i / 2) unless given.
std::string color_table(int count);

// Data sub-blocks of the given lengths (filled with 0x55) and the terminator.
std::string sub_blocks(std::initializer_list<int> lengths);

// "!", a label and sub-blocks.
std::string extension(std::uint8_t label, std::initializer_list<int> lengths);

// ",", an image descriptor, the code size and sub-blocks.
std::string image(std::uint16_t width, std::uint16_t height, std::uint8_t flags,
                  std::uint8_t code_size, std::initializer_list<int> lengths,
                  std::uint16_t left = 0, std::uint16_t top = 0);

std::string word(std::uint16_t value);

// The 43-byte GIF89a file of the README: a 2-colour table, a graphic control
// extension, one 2 x 2 image and a trailer.
std::string small_example();

// Its report with -h, byte for byte.
extern const char small_example_report_hex[];

// A file as its blocks in order (screen descriptor, colour table, each
// extension, image, run of stray bytes and the trailer), so that a test
// knows where every block ends.
using block_list = std::vector<std::string>;
std::string joined(const block_list& blocks);

// small_example(), block by block.
block_list small_example_blocks();

// Three frames, each with a graphic control extension and a local colour
// table (the last one interlaced), after a global table, a looping
// application extension and a comment.
block_list animation_blocks();

// Images, an extension and a trailer with runs of stray bytes before an
// image, before the trailer and after it.
block_list stray_bytes_blocks();

}  // namespace gif

// What a run of the built program gave.
struct run_result {
  std::string out;
  std::string err;
  int status;  // exit status, or 128 + signal number
  long max_rss_kb = 0;  // the program's peak resident memory, with measure_memory
};

// Runs pixlor with `args`; each argument "{}" is replaced by the path of a
// temporary file holding `input`.
run_result run_pixlor(const std::vector<std::string>& args, const std::string& input = "");

// Where run_pixlor sends the program's standard output.
enum class stdout_target {
  captured,   // a scratch file, returned in run_result::out
  path,       // the file run_options::stdout_path, opened for writing
  closed,     // no descriptor 1 at all
  head_pipe,  // a pipe whose reader takes run_options::head_bytes and goes away
};

struct run_options {
  stdout_target target = stdout_target::captured;
  std::string stdout_path;
  std::size_t head_bytes = 0;
  std::vector<std::string> environment;  // NAME=value entries added to the test's own
  bool empty_argv = false;  // argc 0: not even the program's name (`args` must be empty)
  bool measure_memory = false;  // run through the peak_memory launcher
};

run_result run_pixlor(const std::vector<std::string>& args, const std::string& input,
                      const run_options& options);

// `expected` with each "{}" replaced by the temporary input's path, which
// only the run knows: it is taken from where the run printed it.
std::string with_input_path(std::string expected, const run_result& got);

// Options under which every read of the input fails with EIO once `after`
// bytes were read in all, over every file of the run (a preloaded shim).
run_options failing_reads(long after);

// A directory for the files of one test, removed with them.
struct scratch_dir {
  std::string path;
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  // Writes `bytes` to the file `name` in it and returns the file's path.
  std::string file(const std::string& name, const std::string& bytes) const;
};

// A report whose text is collected in `text`.
std::unique_ptr<pixlore::report_output> report_into(std::string& text);

// An input source that hands out `bytes` at most `piece` at a time, then
// ends, or fails with EIO when `fail_at_end` is set.
struct piecemeal {
  std::string bytes;
  std::size_t piece;
  bool fail_at_end;
  std::size_t at = 0;
};
pixlore::input_stream piecemeal_input(piecemeal& source, std::span<std::uint8_t> buffer);

// Runs the scan in-process on `input`.
struct scan_result {
  std::string report;
  pixlore::exit_status status;
};
scan_result scan_bytes(const std::string& input, std::int16_t color_opt = pixlore::COLOR_HEX,
                       bool quiet = false);

#endif  // PIXLORE_TESTS_GIF_BYTES_H
