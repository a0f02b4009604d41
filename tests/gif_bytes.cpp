/*
 * Supplies the tests with GIF data and with ways to run code on it. Small builders return byte
 * strings that are concatenated into whole files, or kept as block lists that preserve the
 * boundaries. run_pixlor writes input bytes to a temporary file, spawns the program and gathers
 * its output, exit status and, on request, peak memory; output captured in files is read back once
 * the child has ended. scan_bytes and the callback helpers stay inside the test process instead,
 * working on memory streams and strings.
 */
#include "gif_bytes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace gif {

// Puts the low byte first, as GIF stores its 16-bit fields: 300 (0x012C) becomes 2C 01.
std::string word(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string screen(std::uint16_t width, std::uint16_t height, std::uint8_t flags,
                   std::uint8_t background, std::uint8_t reserved) {
  std::string bytes = "GIF89a";
  bytes += word(width);
  bytes += word(height);
  bytes += {static_cast<char>(flags), static_cast<char>(background), static_cast<char>(reserved)};
  return bytes;
}

// Gives 3 * count bytes in a pattern that shows up swapped channels or shifted entries: entry 3 is
// 03 FC 01.
std::string color_table(int count) {
  std::string table;
  for (int i = 0; i < count; ++i) {
    table += static_cast<char>(i);
    table += static_cast<char>(255 - i);
    table += static_cast<char>(i / 2);
  }
  return table;
}

// Each length must be 1 to 255, since it goes into one count byte and a zero would end the chain
// early. {3, 2} gives 03 55 55 55 02 55 55 00.
std::string sub_blocks(std::initializer_list<int> lengths) {
  std::string blocks;
  for (const int length : lengths) {
    blocks += static_cast<char>(length);
    blocks.append(static_cast<std::size_t>(length), '\x55');
  }
  return blocks + '\0';
}

std::string extension(std::uint8_t label, std::initializer_list<int> lengths) {
  std::string bytes = {'!', static_cast<char>(label)};
  return bytes + sub_blocks(lengths);
}

std::string image(std::uint16_t width, std::uint16_t height, std::uint8_t flags,
                  std::uint8_t code_size, std::initializer_list<int> lengths, std::uint16_t left,
                  std::uint16_t top) {
  std::string bytes = ",";
  // The comma, these four fields and the flags fill ten bytes, so the code size sits at index 10;
  // animation_blocks relies on that offset.
  for (const std::uint16_t field : {left, top, width, height}) bytes += word(field);
  bytes += {static_cast<char>(flags), static_cast<char>(code_size)};
  return bytes + sub_blocks(lengths);
}

std::string joined(const block_list& blocks) {
  std::string bytes;
  for (const std::string& block : blocks) bytes += block;
  return bytes;
}

block_list small_example_blocks() {
  using namespace std::string_literals;
  // The s suffix keeps the embedded zero bytes, at which a plain C string would be cut. The blocks
  // are 13, 6, 8, 15 and 1 bytes long, 43 in all.
  return {screen(2, 2, 0xF0), "\0\0\0\xff\xff\xff"s, "!\xf9\x04\0\0\0\0\0"s,
          ",\0\0\0\0\x02\0\x02\0\0\x02\x02\x44\x01\0"s, ";"};
}

std::string small_example() { return joined(small_example_blocks()); }

block_list animation_blocks() {
  using namespace std::string_literals;
  block_list blocks = {screen(8, 8, 0x91), color_table(4),
                       "!\xff\x0bNETSCAPE2.0\x03\x01\0\0\0"s, "!\xfe\x07pixlore\0"s};
  // Local tables of 2, 4 and 8 entries; the third frame is interlaced.
  const std::uint8_t frame_flags[] = {0x80, 0x81, 0xC2};
  for (std::uint16_t frame = 0; frame < 3; ++frame) {
    blocks.push_back("!\xf9\x04\x04\x0a\0\0\0"s);
    const std::uint8_t flags = frame_flags[frame];
    // Inserting at 10 puts the local table between the flags and the code size. The low three flag
    // bits give its size: 0xC2 has 2 there, so 2 << 2 = 8 entries.
    blocks.push_back(image(4, 4, flags, 2, {3, 2}, frame, frame)
                         .insert(10, color_table(2 << (flags & 0x07))));
  }
  blocks.push_back(";");
  return blocks;
}

// None of the stray bytes between blocks is a comma, exclamation mark or semicolon, so they cannot
// pass for the start of a block. The last piece follows the terminator.
block_list stray_bytes_blocks() {
  return {screen(4, 4, 0x00), "xy",          image(4, 4, 0x00, 2, {4}), "\x01",
          extension(254, {2}), "abc",        image(2, 1, 0x00, 2, {1}), "z",
          ";",                 "tail bytes"};
}

// Positions count the bytes up to and including the one that identifies the block: the extension
// starts at index 19 and its label is byte 21, the image comma is byte 28 and the semicolon byte
// 43. A change to small_example_blocks must be matched here.
const char small_example_report_hex[] =
    "\n"
    "Version: GIF89a\n"
    "Screen Width:          2\tScreen Height:         2\n"
    "Global Color Map: Yes\n"
    "Color resolution:      8\tBackground index:      0\n"
    "Bits per pixel:        1\t# colors:              2\n"
    "\n"
    "Color definitions in hexidecimal    (index #, R, G, B)\n"
    "  0 -  0  0  0     1 - ff ff ff   \n"
    "\n"
    "GIF extension code 249 located at byte 21\n"
    "Total number of bytes in extension:  4\n"
    "\n"
    "Image #  1 separator located at byte 28.\n"
    "Image Left:         0\t\tImage Top:         0\n"
    "Image Width:        2\t\tImage Height:      2\n"
    "Interlaced: No\n"
    "Local Color Map: No\n"
    "LZW min code size (bits):    2\n"
    " Record size 2\n"
    "Total number of bytes in image:  2 out of possible  0\n"
    "\n"
    "GIF terminator located at byte 43.\n";

}  // namespace gif

namespace {

// Reads from the current offset, so callers rewind first, and closes fd when done. A read error
// ends the loop just as end of file does.
std::string drain(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// Output goes to files rather than pipes, so that a large report cannot
// block the child while the parent waits.
int scratch_file() {
  // mkstemp leaves close-on-exec unset, so a child inherits the descriptor under the same number;
  // run_pixlor depends on this when it passes memory_fd as an argument.
  char path[] = "/tmp/pixlore-test-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::unlink(path);
  return fd;
}

}  // namespace

run_result run_pixlor(const std::vector<std::string>& args, const std::string& input) {
  return run_pixlor(args, input, run_options{});
}

namespace {

// Reads `limit` bytes of the program's output from `fd`, or what there is,
// then closes it: the reader of `pixlor file | head -c limit`.
std::string read_head(int fd, std::size_t limit) {
  std::string text(limit, '\0');
  std::size_t got = 0;
  // A pipe may hand over fewer bytes than asked for, hence the loop. Closing the read end
  // afterwards makes later writes by the program fail with a broken pipe.
  for (ssize_t step; got < limit && (step = ::read(fd, text.data() + got, limit - got)) > 0;) {
    got += static_cast<std::size_t>(step);
  }
  ::close(fd);
  text.resize(got);
  return text;
}

}  // namespace

run_result run_pixlor(const std::vector<std::string>& args, const std::string& input,
                      const run_options& options) {
  char input_path[] = "/tmp/pixlore-input-XXXXXX";
  const int input_fd = ::mkstemp(input_path);
  if (input_fd < 0) throw std::runtime_error("mkstemp failed");
  if (::write(input_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("cannot write test input");
  }
  ::close(input_fd);

  std::vector<std::string> words{PIXLOR_PATH};
  // Only an argument that is exactly {} becomes the input path; one that merely contains {} passes
  // unchanged.
  for (const std::string& arg : args) words.push_back(arg == "{}" ? input_path : arg);
  const int memory_fd = options.measure_memory ? scratch_file() : -1;
  if (options.measure_memory) {
    words.insert(words.begin(), {PIXLORE_PEAK_MEMORY, std::to_string(memory_fd)});
  }
  // Pointers are taken once words has its final size, since a later insertion could move the
  // strings. With empty_argv only the null remains, and the program can still be started because
  // posix_spawn gets its path separately.
  std::vector<char*> argv;
  if (!options.empty_argv) {
    for (std::string& w : words) argv.push_back(w.data());
  }
  argv.push_back(nullptr);

  // The added entries come first, so that they win over the test's own.
  std::vector<std::string> variables = options.environment;
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  for (char** variable = environ; *variable != nullptr; ++variable) envp.push_back(*variable);
  envp.push_back(nullptr);

  const int out_fd = scratch_file();
  const int err_fd = scratch_file();
  int head_pipe[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (options.target) {
    case stdout_target::captured:
      posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
      break;
    case stdout_target::path:
      // There is no O_CREAT, so the path must already exist.
      posix_spawn_file_actions_addopen(&actions, 1, options.stdout_path.c_str(), O_WRONLY, 0);
      break;
    case stdout_target::closed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
    case stdout_target::head_pipe:
      // O_CLOEXEC drops both original ends in the child, while the copy made on descriptor 1 stays
      // open. Otherwise the program would hold a read end itself and never meet a broken pipe.
      if (::pipe2(head_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
      posix_spawn_file_actions_adddup2(&actions, head_pipe[1], 1);
      break;
  }
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  pid_t pid = 0;
  const char* const program = options.measure_memory ? PIXLORE_PEAK_MEMORY : PIXLOR_PATH;
  if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data()) != 0) {
    throw std::runtime_error("cannot start pixlor");
  }
  posix_spawn_file_actions_destroy(&actions);
  std::string head;
  // The parent's write end has to close first, or the read could wait forever for end of file. The
  // read has to come before waitpid, as a child blocked on a full pipe would not exit.
  if (options.target == stdout_target::head_pipe) {
    ::close(head_pipe[1]);
    head = read_head(head_pipe[0], options.head_bytes);
  }
  // The input file keeps its name until the child has ended, because the program was given that
  // name.
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  ::unlink(input_path);
  long max_rss_kb = 0;
  // The child's descriptors share their offsets with the parent's, so each file must be rewound
  // before draining. An empty memory file counts as 0.
  if (options.measure_memory) {
    ::lseek(memory_fd, 0, SEEK_SET);
    const std::string peak = drain(memory_fd);
    max_rss_kb = peak.empty() ? 0 : std::stol(peak);
  }

  ::lseek(out_fd, 0, SEEK_SET);
  ::lseek(err_fd, 0, SEEK_SET);
  // Death by a signal is reported as a shell does it: SIGPIPE, 13, gives 141.
  const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                            : 128 + WTERMSIG(wait_status);
  std::string out = drain(out_fd);  // empty unless captured
  if (options.target == stdout_target::head_pipe) out = std::move(head);
  return {std::move(out), drain(err_fd), status, max_rss_kb};
}

// Meant as the options of run_pixlor, whose ordering lets this LD_PRELOAD win over an inherited
// one. The count crosses to the child as text: 100 adds PIXLORE_FAIL_READ_AFTER=100.
run_options failing_reads(long after) {
  run_options options;
  // The sanitizer runtime would insist on being loaded before the shim.
  options.environment = {std::string("LD_PRELOAD=") + PIXLORE_READ_SHIM,
                         "PIXLORE_FAIL_READ_AFTER=" + std::to_string(after),
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  return options;
}

scratch_dir::scratch_dir() {
  // mkdtemp replaces the X characters in place, so name holds the real path afterwards.
  char name[] = "/tmp/pixlore-files-XXXXXX";
  if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = name;
}

scratch_dir::~scratch_dir() {
  // Given an error_code, remove_all stores a file system failure there instead of throwing from
  // the destructor; the directory may then stay behind.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string scratch_dir::file(const std::string& name, const std::string& bytes) const {
  const std::string file_path = path + "/" + name;
  std::ofstream stream(file_path, std::ios::binary | std::ios::trunc);
  stream << bytes;
  // Flushing here brings out write errors while they can still be thrown, and puts the bytes in
  // the file before its path is handed out.
  if (!stream.flush()) throw std::runtime_error("cannot write " + file_path);
  return file_path;
}

namespace {

// Returns the full size, so the report output sees every write as complete.
std::int64_t append_to_string(void* sink, const char* data, std::size_t size) {
  static_cast<std::string*>(sink)->append(data, size);
  return static_cast<std::int64_t>(size);
}

std::int64_t read_piecemeal(void* source, std::uint8_t* buffer, std::size_t capacity) {
  auto& p = *static_cast<piecemeal*>(source);
  if (p.at == p.bytes.size()) {
    if (!p.fail_at_end) return 0;
    errno = EIO;
    return -1;
  }
  // Takes the smallest of room, piece and remainder: 10 bytes with a piece of 4 arrive as 4, 4 and
  // 2, then the branch above answers 0, or -1 with EIO. A piece of 0 would look like end of input.
  const std::size_t n = std::min({capacity, p.piece, p.bytes.size() - p.at});
  std::copy_n(p.bytes.data() + p.at, n, buffer);
  p.at += n;
  return static_cast<std::int64_t>(n);
}

}  // namespace

// Replaces each {} in expected with the input path found in the output, or in the error text if
// the output has none. When neither holds a path, expected comes back unchanged.
std::string with_input_path(std::string expected, const run_result& got) {
  const std::string prefix = "/tmp/pixlore-input-";
  const std::string& text = got.out.find(prefix) != std::string::npos ? got.out : got.err;
  const std::size_t at = text.find(prefix);
  if (at == std::string::npos) return expected;
  // The six characters are those mkstemp put in place of XXXXXX; prefix must stay equal to the
  // template in run_pixlor.
  const std::string path = text.substr(at, prefix.size() + 6);
  for (std::size_t mark; (mark = expected.find("{}")) != std::string::npos;) expected.replace(mark, 2, path);
  return expected;
}

// The result keeps a pointer to text, so text must outlive it.
std::unique_ptr<pixlore::report_output> report_into(std::string& text) {
  auto out = std::make_unique<pixlore::report_output>();
  out->write_some = append_to_string;
  out->sink = &text;
  return out;
}

// Both source and buffer are borrowed and must outlive the stream. Reading advances source.at, so
// a second stream over the same source continues where the first stopped.
pixlore::input_stream piecemeal_input(piecemeal& source, std::span<std::uint8_t> buffer) {
  pixlore::input_stream in;
  in.read_some = read_piecemeal;
  in.source = &source;
  in.buffer = buffer.data();
  in.capacity = buffer.size();
  return in;
}

scan_result scan_bytes(const std::string& input, std::int16_t color_opt, bool quiet) {
  std::string report;
  const auto out = report_into(report);
  pixlore::input_stream in =
      pixlore::memory_input(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  const pixlore::exit_status status = pixlore::classic_report(in, *out, {color_opt, quiet});
  // Text still held in the output must reach report before report is copied into the result.
  pixlore::flush_report(*out);
  return {report, status};
}
