// Inputs that are not small regular files: pipes and FIFOs, which hand the
// program its bytes in pieces of their own size, and a file past 4 GiB,
// where positions no longer fit in 32 bits. Also the bulk pass over stray
// bytes that makes such a file cheap to scan.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/check_report.h"
#include "gif_bytes.h"
#include "lib/json_report.h"
#include "program_runs.h"

namespace {

// Hands `bytes` to `fd` in pieces of `piece` bytes, then closes it.
void write_in_pieces(int fd, const std::string& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t step = ::write(fd, bytes.data() + at, std::min(piece, bytes.size() - at));
    if (step <= 0) break;
    at += static_cast<std::size_t>(step);
  }
  ::close(fd);
}

// Several hundred kilobytes of images whose sub-blocks and fields straddle
// every piece boundary, with stray runs between them.
std::string long_animation() {
  std::string bytes = gif::screen(64, 64, 0xF1) + gif::color_table(4);
  for (int frame = 0; frame < 1500; ++frame) {
    bytes += gif::extension(0xF9, {4});
    bytes += gif::image(16, 16, 0x00, 2, {255, 255, 37});
    if (frame % 100 == 0) bytes += std::string(static_cast<std::size_t>(frame % 7 + 1), 'x');
  }
  return bytes + ";";
}

// Runs pixlor with `args` while its standard input is the read end of a
// pipe that a second thread fills with `input`. The program inherits the
// test's standard input, so that is pointed at the pipe for the run.
run_result run_on_stdin_pipe(const std::vector<std::string>& args, const std::string& input) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int saved_stdin = ::dup(0);
  ::dup2(ends[0], 0);  // the copy on descriptor 0 stays open in the program
  ::close(ends[0]);
  std::thread writer(write_in_pieces, ends[1], std::cref(input), std::size_t{4093});
  run_result got = run_pixlor(args);
  writer.join();
  ::dup2(saved_stdin, 0);
  ::close(saved_stdin);
  return got;
}

// A FIFO in a fresh directory, removed with it.
struct fifo_path {
  std::string directory;
  std::string path;

  fifo_path() {
    char name[] = "/tmp/pixlore-fifo-XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory = name;
    path = directory + "/input.gif";
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  }
  ~fifo_path() {
    ::unlink(path.c_str());
    ::rmdir(directory.c_str());
  }
};

run_result run_on_fifo(const std::vector<std::string>& options, const std::string& input) {
  const fifo_path fifo;
  // Opening the FIFO for writing waits for the program to open it for reading.
  std::thread writer([&] {
    const int fd = ::open(fifo.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) write_in_pieces(fd, input, 1021);
  });
  std::vector<std::string> args = options;
  args.push_back(fifo.path);
  run_result got = run_pixlor(args);
  writer.join();
  return got;
}

struct stream_case {
  const char* name;
  std::vector<std::string> options;
  std::string input;
};

void PrintTo(const stream_case& c, std::ostream* os) { *os << c.name; }

class NotARegularFile : public testing::TestWithParam<stream_case> {};

TEST_P(NotARegularFile, PipeAndFifoGiveTheReportOfTheFile) {
  const stream_case& c = GetParam();
  std::vector<std::string> with_file = c.options;
  with_file.push_back("{}");
  const run_result from_file = run_pixlor(with_file, c.input);
  ASSERT_EQ(from_file.err, "");

  std::vector<std::string> with_stdin = c.options;
  with_stdin.push_back("/dev/stdin");
  const run_result from_pipe = run_on_stdin_pipe(with_stdin, c.input);
  EXPECT_EQ(from_pipe.out, from_file.out);
  EXPECT_EQ(from_pipe.err, "");
  EXPECT_EQ(from_pipe.status, from_file.status);

  const run_result from_fifo = run_on_fifo(c.options, c.input);
  EXPECT_EQ(from_fifo.out, from_file.out);
  EXPECT_EQ(from_fifo.err, "");
  EXPECT_EQ(from_fifo.status, from_file.status);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, NotARegularFile,
    testing::Values(stream_case{"sample", {"-h"}, gif::small_example()},
                    stream_case{"long_animation", {}, long_animation()},
                    // Ends inside the data of a sub-block, in the middle of a piece.
                    stream_case{"cut_short", {"-d"}, long_animation().substr(0, 300007)}),
    [](const testing::TestParamInfo<stream_case>& case_info) { return case_info.param.name; });

TEST(NotARegularFile, SampleThroughStdinIsTheSampleReport) {
  const run_result got = run_on_stdin_pipe({"-h", "/dev/stdin"}, gif::small_example());
  EXPECT_EQ(got.out, golden("sample-h.txt"));
  EXPECT_EQ(got.status, 0);
}

// ---- past 4 GiB ----------------------------------------------------------

// A sparse file, removed at the end of the test.
struct sparse_file {
  std::string path;

  sparse_file() {
    char name[] = "/tmp/pixlore-sparse-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    path = name;
  }
  ~sparse_file() { ::unlink(path.c_str()); }

  // Writes `bytes` at `offset`; what lies before and was never written reads as zeros.
  void write_at(std::uint64_t offset, const std::string& bytes) const {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written =
        fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                       static_cast<ssize_t>(bytes.size());
    if (fd >= 0) ::close(fd);
    if (!written) throw std::runtime_error("cannot write sparse file");
  }
};

TEST(PastFourGiB, PositionsAndStrayCountStayExact) {
  // The sample up to its trailer, a hole of 2^32 + 7 zero bytes (all stray:
  // zero introduces no block), then a second image and the trailer.
  const std::string head = gif::small_example().substr(0, 42);
  const std::uint64_t hole = (std::uint64_t{1} << 32) + 7;
  const std::string tail = gif::image(2, 2, 0x00, 2, {2}) + ";";
  const sparse_file file;
  file.write_at(0, head);
  file.write_at(head.size() + hole, tail);

  const run_result got = run_pixlor({"-q", file.path});

  const std::uint64_t second_image = head.size() + hole + 1;
  const std::uint64_t trailer = second_image + tail.size() - 1;
  const std::string expected_tail =
      "\n? -- 4294967303 bytes of unexpected data found before"
      "\n     image 2.\n"
      "\nImage #  2 separator located at byte " +
      std::to_string(second_image) + "." +
      "\nImage Left:         0\t\tImage Top:         0"
      "\nImage Width:        2\t\tImage Height:      2"
      "\nInterlaced: No"
      "\nLocal Color Map: No"
      "\nLZW min code size (bits):    2"
      "\nTotal number of bytes in image:  2 out of possible  0\n"
      "\nGIF terminator located at byte " +
      std::to_string(trailer) + ".\n";
  ASSERT_EQ(second_image, 4294967346U);
  ASSERT_EQ(trailer, 4294967361U);
  const std::string head_report = scan_bytes(head + ";", pixlore::COLOR_NONE, true).report;
  const std::string before_trailer = head_report.substr(0, head_report.rfind("\nGIF terminator"));
  EXPECT_EQ(got.out, before_trailer + expected_tail);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 4);
}

// ---- stray runs ------------------------------------------------------------

TEST(SkipToAnyOf, StopsBeforeTheFirstStopByte) {
  struct skip_case {
    std::string bytes;
    std::uint64_t skipped;  // the bytes before the first of ",!;", or all of them
  };
  const skip_case cases[] = {
      {"", 0},
      {",", 0},
      {"ab;c,d", 2},
      {"ab!c;d", 2},
      {std::string(5000, '\0') + "!", 5000},  // past one search window
      {std::string(9000, 'x'), 9000},         // no stop at all: the end of the input
      {std::string(4096, 'y') + ",", 4096},   // a stop just past a window
  };
  for (const skip_case& c : cases) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    pixlore::input_stream in = pixlore::memory_input(data, c.bytes.size());
    EXPECT_EQ(pixlore::skip_to_any_of(in, ",!;"), c.skipped) << c.bytes.size();
    const std::int16_t next = pixlore::read_byte(in);
    if (c.skipped == c.bytes.size())
      EXPECT_EQ(next, pixlore::end_of_input);
    else
      EXPECT_EQ(next, static_cast<std::uint8_t>(c.bytes[c.skipped]));
  }
}

TEST(SkipToAnyOf, CrossesRefillsAndStopsAtAFailedRead) {
  std::uint8_t buffer[64];
  piecemeal crossing{std::string(1000, 'z') + ";tail", 13};
  pixlore::input_stream in = piecemeal_input(crossing, buffer);
  EXPECT_EQ(pixlore::skip_to_any_of(in, ",!;"), 1000U);
  EXPECT_EQ(pixlore::read_byte(in), ';');
  EXPECT_FALSE(pixlore::input_failed(in));

  piecemeal failing{std::string(100, 'z'), 9, 100};
  in = piecemeal_input(failing, buffer);
  EXPECT_EQ(pixlore::skip_to_any_of(in, ",!;"), 100U);
  EXPECT_TRUE(pixlore::input_failed(in));
}

std::string quiet_report(pixlore::input_stream& in) {
  std::string report;
  const auto out = report_into(report);
  pixlore::classic_report(in, *out, {pixlore::COLOR_NONE, true});
  pixlore::flush_report(*out);
  return report;
}

TEST(StrayRuns, CountedWholeAcrossPiecesOfTheInput) {
  // Stray runs of lengths around the reader's pieces and its search window,
  // each ended by an image, then runs before and after the trailer.
  const std::string image = gif::image(1, 1, 0x00, 2, {1});
  const std::size_t runs[] = {1, 12, 13, 14, 63, 64, 65, 4097};
  std::string input = gif::screen(1, 1, 0x00);
  for (const std::size_t run : runs) {
    input += std::string(run, static_cast<char>(run));  // never ',', '!' or ';'
    input += image;
  }
  input += std::string(30, '\x7f') + ";" + std::string(70, '\x01');

  std::uint8_t buffer[64];
  piecemeal source{input, 13};
  pixlore::input_stream in = piecemeal_input(source, buffer);
  const std::string report = quiet_report(in);

  for (std::size_t i = 0; i < std::size(runs); ++i) {
    EXPECT_NE(report.find("\n? -- " + std::to_string(runs[i]) +
                          " bytes of unexpected data found before\n     image " +
                          std::to_string(i + 1) + ".\n"),
              std::string::npos)
        << runs[i];
  }
  EXPECT_TRUE(
      report.ends_with("\n? -- 30 bytes of unexpected data found before"
                       "\n     GIF file terminator.\n"
                       "\nGIF terminator located at byte " +
                       std::to_string(input.size() - 70) + ".\n" +
                       "\n? -- 70 bytes of unexpected data found after"
                       "\n     GIF file terminator.\n"));
  // Read whole, the same input gives the same report.
  pixlore::input_stream whole =
      pixlore::memory_input(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  EXPECT_EQ(quiet_report(whole), report);
}

// Every way of reporting a file, one after the other, from inputs that
// `make_input` builds afresh for each.
std::string every_report(const std::function<pixlore::input_stream()>& make_input) {
  std::string text;
  const auto out = report_into(text);
  for (const pixlore::classic_options classic :
       {pixlore::classic_options{pixlore::COLOR_HEX, false},
        pixlore::classic_options{pixlore::COLOR_NONE, false},
        pixlore::classic_options{pixlore::COLOR_NONE, true}}) {
    pixlore::input_stream in = make_input();
    pixlore::print(*out, "[status %d]",
                   static_cast<int>(pixlore::classic_report(in, *out, classic)));
  }
  pixlore::input_stream check_in = make_input();
  pixlore::check_gif(check_in, *pixlore::make_check_lines("f.gif", *out, {}));
  pixlore::input_stream json_in = make_input();
  pixlore::json_options json_options;
  json_options.with_colors = true;
  pixlore::check_gif(json_in, *pixlore::make_json_line("f.gif", *out, json_options));
  pixlore::flush_report(*out);
  return text;
}

// Blocks whose fields and sub-blocks lie whole in the buffer are read with
// plain loads, the rest byte by byte. Reads of `piece` bytes put a read
// boundary at every offset of the first `piece` bytes and beyond, so that
// every extension label, image descriptor, local table and sub-block length
// is cut somewhere; each report must be the one made from memory. The same
// for the file cut short, where the per-byte path meets the end of the
// input.
TEST(ReadBoundaries, EveryBlockCutAtEveryOffsetReadsAsFromMemory) {
  const std::string whole =
      gif::joined(gif::animation_blocks()) + gif::joined(gif::stray_bytes_blocks()).substr(13);
  for (const std::size_t length : {whole.size(), whole.size() / 2, whole.size() - 3}) {
    const std::string bytes = whole.substr(0, length);
    const std::string from_memory = every_report([&] {
      return pixlore::memory_input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
    });
    for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
      std::vector<piecemeal> sources;
      sources.reserve(8);
      std::uint8_t buffer[1024];
      const std::string in_pieces = every_report([&] {
        sources.emplace_back(bytes, piece);
        return piecemeal_input(sources.back(), buffer);
      });
      ASSERT_EQ(in_pieces, from_memory) << "length " << length << ", reads of " << piece;
    }
  }
}

}  // namespace
