// Builders for GIF byte strings, and in-process scans with a report kept in
// a string and an input handed out piecemeal: the support shared by the
// tests, the fuzz target and its seed generator. Runs of the built program
// are in tests/program_runs.h.
#ifndef PIXLORE_TESTS_SUPPORT_GIF_BYTES_H
#define PIXLORE_TESTS_SUPPORT_GIF_BYTES_H

#include <cerrno>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cli/classic_report.h"
#include "lib/io/counted_input.h"
#include "lib/io/report_output.h"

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

// A report whose text is collected in `text`.
std::unique_ptr<pixlore::report_output> report_into(std::string& text);

// An input source that hands out `bytes` in reads of at most `piece` bytes
// (of 1 to `piece` bytes in turn when `varied`), then ends. The read that
// would hand out byte `fail_at` fails instead, with errno `error`: fail_at
// bytes.size() fails the read that would find the end.
struct piecemeal {
  static constexpr std::size_t never = std::numeric_limits<std::size_t>::max();
  piecemeal(std::string input, std::size_t most, std::size_t failing_at = never)
      : bytes(std::move(input)), piece(most), fail_at(failing_at) {}
  std::string bytes;
  std::size_t piece;
  std::size_t fail_at;
  int error = EIO;
  bool varied = false;
  // Called before every read with the offset it reads from.
  std::function<void(std::size_t)> before_read;
  std::size_t at = 0;  // the bytes handed out so far
};
pixlore::input_stream piecemeal_input(piecemeal& source, std::span<std::uint8_t> buffer);

// The read function of piecemeal_input, for `source` a piecemeal.
std::int64_t read_piecemeal(void* source, std::uint8_t* buffer, std::size_t capacity);

// Runs the scan in-process on `input`.
struct scan_result {
  std::string report;
  pixlore::exit_status status;
};
scan_result scan_bytes(const std::string& input, std::int16_t color_opt = pixlore::COLOR_HEX,
                       bool quiet = false);

#endif  // PIXLORE_TESTS_SUPPORT_GIF_BYTES_H
