// Fuzz target: frames mode in-process on arbitrary bytes: the check walk,
// the LZW decoder, the canvas a browser composes and the pictures written
// with libspng (loaded as the program loads it), into a scratch folder of
// its own under $TMPDIR, emptied after each input. The input is the file, as
// the seeds are; its size picks the canvas limit (small, so that each input
// stays fast) and whether --strict judges. Beyond "no crash": the folder holds the
// page and pictures only, each picture a whole PNG (signature to IEND), the
// page ended; the file's line counts the pictures and damage maps written.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "frames/frames_report.h"
#include "lib/io/counted_input.h"
#include "lib/io/report_output.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz_frames: %s %s\n", what, detail.c_str());
  std::abort();
}

const fs::path& scratch() {
  static const fs::path made = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/pixlore-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch folder");
    // Gone with the process, however many the fuzzer forks.
    std::atexit([] { fs::remove_all(scratch()); });
    return fs::path(pattern);
  }();
  return made;
}

std::int64_t into_string(void* sink, const char* data, std::size_t size) {
  static_cast<std::string*>(sink)->append(data, size);
  return static_cast<std::int64_t>(size);
}

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The number just before `after` in `line`, or -1 when `after` is not in it.
long long number_before(const std::string& line, const std::string& after) {
  const std::size_t at = line.find(after);
  if (at == std::string::npos) return -1;
  const std::size_t start = line.rfind(' ', at - 1);
  return std::atoll(line.c_str() + (start == std::string::npos ? 0 : start + 1));
}

void check_folder(const std::string& line) {
  static const std::string signature = "\x89PNG\r\n\x1a\n";
  static const std::string iend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  long long pictures = 0;
  long long damage_maps = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch())) {
    const std::string name = entry.path().filename().string();
    const std::string bytes = contents(entry.path());
    if (name == "index.html") {
      if (!bytes.ends_with("</html>\n")) fail("the page is not ended");
      continue;
    }
    if (!name.ends_with(".png")) fail("a file that is neither page nor picture:", name);
    if (!bytes.starts_with(signature) || !bytes.ends_with(iend)) fail("a cut picture:", name);
    ++(name.ends_with("-damage.png") ? damage_maps : pictures);
  }
  // "N of M images written", or "N images written" when a limit cut the file.
  const bool of = line.find(" of ") != std::string::npos;
  const long long written = number_before(line, of ? " of " : " images written");
  if (line.find(" images written") != std::string::npos && written != pictures)
    fail("the line does not count the pictures:", line);
  const long long damaged = number_before(line, " with a damage map");
  if ((damaged < 0 ? 0 : damaged) != damage_maps)
    fail("the line does not count the damage maps:", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pixlore::frames_options options;
  options.directory = scratch().string();
  options.max_pixels = std::uint64_t{1} << (10 + size % 8);
  options.rules.strict = size % 16 >= 8;
  {
    pixlore::frames_session session;
    if (pixlore::start_frames(options, session) != pixlore::exit_status::ok)
      fail("frames mode does not start");
    std::string line;
    const auto out = std::make_unique<pixlore::report_output>();
    out->write_some = into_string;
    out->sink = &line;
    pixlore::input_stream in = pixlore::memory_input(data, size);
    pixlore::frames_file(session, "in.gif", in, *out);
    if (pixlore::finish_frames(session, *out) != pixlore::exit_status::ok)
      fail("the page is not ended");
    if (!pixlore::flush_report(*out)) fail("a string sink cannot fail");
    if (line.empty() || line.find('\n') != line.size() - 1) fail("not one line:", line);
    check_folder(line);
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch()))
    fs::remove(entry.path());
  return 0;
}
