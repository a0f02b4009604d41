// Animations made by other programs (ImageMagick, gifsicle, Pillow), read by
// pixlor -j and by two peers (gifsicle --info, exiftool -j): the number of
// images, each delay, the loop count and the comments must agree. A maker or
// reader that is not installed skips its part, except under CI (CI=true),
// which installs them all: there a missing one fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gif_bytes.h"
#include "program_runs.h"

namespace {

using namespace std::string_literals;
using nlohmann::json;

struct command_result {
  std::string out;
  int status;
};

// Runs `command` through the shell; its standard output.
command_result run_command(const std::string& command) {
  command_result result{"", -1};
  std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) != 0;) {
    result.out.append(chunk, got);
  }
  result.status = ::pclose(pipe);
  return result;
}

bool installed(const std::string& program) {
  return run_command("command -v " + program).status == 0;
}

// Under CI (CI=true), which installs every peer, fails the test for each
// of `programs` that is missing; elsewhere a missing one skips its part.
void expect_installed_under_ci(std::initializer_list<const char*> programs) {
  const char* ci = std::getenv("CI");
  if (ci == nullptr || std::string(ci) != "true") return;
  for (const char* program : programs) {
    EXPECT_TRUE(installed(program)) << program << " is not installed: CI must run every peer";
  }
}

// A Python that has Pillow, if any: the one on the path, else the system's.
std::optional<std::string> python_with_pillow() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    if (run_command(std::string(python) + " -c 'import PIL'").status == 0) return python;
  }
  return std::nullopt;
}

// What a reader says about one file. Delays of images without a graphic
// control extension count as 0, as the peers show them.
struct animation_facts {
  std::int64_t images = 0;
  std::vector<std::int64_t> delays_cs;
  std::optional<std::int64_t> loop_count;  // 0 = forever
  std::vector<std::string> comments;
};

animation_facts pixlor_facts(const std::string& path) {
  animation_facts facts;
  const run_result got = run_pixlor({"-j", path});
  EXPECT_EQ(got.status, 0) << path << "\n" << got.out;
  const json line = json::parse(got.out);
  facts.images = line["summary"]["images"];
  if (!line["summary"]["loop_count"].is_null()) facts.loop_count = line["summary"]["loop_count"];
  for (const json& block : line["blocks"]) {
    if (block["type"] == "image") {
      facts.delays_cs.push_back(
          block["delay_cs"].is_null() ? 0 : block["delay_cs"].get<std::int64_t>());
    } else if (block.value("name", "") == "comment") {
      facts.comments.push_back(block["text"]);
    }
  }
  EXPECT_EQ(line["summary"]["comments"], facts.comments.size());
  return facts;
}

// gifsicle --info: "* NAME 3 images", "loop forever" or "loop count N",
// then per image "+ image #K ...", "comment TEXT" and "delay 0.10s".
animation_facts gifsicle_facts(const std::string& path) {
  animation_facts facts;
  const command_result got = run_command("gifsicle --info '" + path + "'");
  EXPECT_EQ(got.status, 0) << path;
  static const std::regex count(R"(^\* .* (\d+) images?$)");
  static const std::regex loop_count(R"(^  loop count (\d+)$)");
  static const std::regex image(R"(^  \+ image #\d+ .*$)");
  static const std::regex comment(R"(^    comment (.*)$)");
  static const std::regex delay(R"(^    delay (\d+\.\d+)s$)");
  std::istringstream lines(got.out);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, count)) {
      facts.images = std::stoll(match[1]);
    } else if (line == "  loop forever") {
      facts.loop_count = 0;
    } else if (std::regex_match(line, match, loop_count)) {
      facts.loop_count = std::stoll(match[1]);
    } else if (std::regex_match(line, image)) {
      facts.delays_cs.push_back(0);
    } else if (std::regex_match(line, match, comment)) {
      facts.comments.push_back(match[1]);
    } else if (std::regex_match(line, match, delay) && !facts.delays_cs.empty()) {
      facts.delays_cs.back() = std::llround(std::stod(match[1]) * 100);
    }
  }
  return facts;
}

// exiftool -j: FrameCount, AnimationIterations ("Infinite" for 0), Comment
// (the first one only) and Duration, the sum of the delays ("2.60 s").
struct exiftool_facts {
  std::int64_t images = 0;
  std::optional<std::int64_t> loop_count;
  std::optional<std::string> first_comment;
  std::int64_t duration_cs = 0;
};

exiftool_facts exiftool_facts_of(const std::string& path) {
  exiftool_facts facts;
  const command_result got =
      run_command("exiftool -j -FrameCount -AnimationIterations -Comment -Duration '" + path + "'");
  EXPECT_EQ(got.status, 0) << path;
  const json tags = json::parse(got.out).at(0);
  facts.images = tags.value("FrameCount", 1);
  if (tags.contains("AnimationIterations")) {
    const json& iterations = tags["AnimationIterations"];
    facts.loop_count = iterations == "Infinite" ? 0 : iterations.get<std::int64_t>();
  }
  if (tags.contains("Comment")) facts.first_comment = tags["Comment"].get<std::string>();
  if (tags.contains("Duration")) {
    facts.duration_cs = std::llround(std::stod(tags["Duration"].get<std::string>()) * 100);
  }
  return facts;
}

struct made_file {
  std::string maker;
  std::string path;
};

class Peers : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new scratch_dir;
    files = new std::vector<made_file>;
    make_files();
  }
  static void TearDownTestSuite() {
    delete files;
    delete dir;
  }

  static void make(const std::string& maker, const std::string& name, const std::string& command) {
    const std::string path = dir->path + "/" + name;
    if (run_command(command + " '" + path + "'").status == 0)
      files->push_back({maker, path});
    else
      ADD_FAILURE() << maker << " failed: " << command;
  }

  static void make_files() {
    if (installed("convert")) {
      // Delays of 10, 0 and 250 hundredths; "-loop 3" means three plays.
      make("ImageMagick", "convert.gif",
           "convert -comment 'made by convert' -delay 10 -size 4x4 xc:red -delay 0 xc:blue "
           "-delay 250 xc:green -loop 3");
      make("ImageMagick", "convert_forever.gif",
           "convert -delay 5 -size 3x2 xc:red xc:white -loop 0");
    }
    if (installed("gifsicle")) {
      const std::string frame =
          dir->file("frame.gif", gif::screen(1, 1, 0x80) + gif::color_table(2) +
                                     ",\0\0\0\0\1\0\1\0\0\x02\x02\x44\x01\0;"s);
      make("gifsicle", "gifsicle.gif",
           "gifsicle --loopcount=forever --comment 'gifsicle comment' --delay=7 " + frame +
               " --delay=0 " + frame + " --comment second --delay=300 " + frame + " -o");
      make("gifsicle", "gifsicle_count.gif",
           "gifsicle --loopcount=5 --delay=65535 " + frame + " --delay=1 " + frame + " -o");
    }
    if (const std::optional<std::string> python = python_with_pillow()) {
      const std::string frames =
          "from PIL import Image; import sys; "
          "f = [Image.new('RGB', (4, 4), c) for c in [(255, 0, 0), (0, 255, 0), (0, 0, 255)]]; ";
      // Pillow takes delays in milliseconds and writes hundredths.
      make("Pillow", "pillow.gif",
           *python + " -c \"" + frames +
               "f[0].save(sys.argv[1], save_all=True, append_images=f[1:], "
               "duration=[30, 0, 2000], loop=2, comment=b'made by pillow')\"");
      make("Pillow", "pillow_no_loop.gif",
           *python + " -c \"" + frames +
               "f[0].save(sys.argv[1], save_all=True, append_images=f[1:], duration=120)\"");
    }
  }

  static scratch_dir* dir;
  static std::vector<made_file>* files;
};

scratch_dir* Peers::dir = nullptr;
std::vector<made_file>* Peers::files = nullptr;

TEST_F(Peers, GifsicleInfoAgrees) {
  expect_installed_under_ci({"convert", "gifsicle"});
  if (!installed("gifsicle")) GTEST_SKIP() << "gifsicle is not installed";
  if (files->empty()) GTEST_SKIP() << "no maker is installed";
  for (const made_file& file : *files) {
    const animation_facts ours = pixlor_facts(file.path);
    const animation_facts theirs = gifsicle_facts(file.path);
    EXPECT_EQ(ours.images, theirs.images) << file.path;
    EXPECT_EQ(ours.delays_cs, theirs.delays_cs) << file.path;
    EXPECT_EQ(ours.loop_count, theirs.loop_count) << file.path;
    EXPECT_EQ(ours.comments, theirs.comments) << file.path;
    EXPECT_GT(ours.images, 1) << file.maker << " made no animation: " << file.path;
  }
}

TEST_F(Peers, ExiftoolAgrees) {
  expect_installed_under_ci({"convert", "gifsicle", "exiftool"});
  if (!installed("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  if (files->empty()) GTEST_SKIP() << "no maker is installed";
  for (const made_file& file : *files) {
    const animation_facts ours = pixlor_facts(file.path);
    const exiftool_facts theirs = exiftool_facts_of(file.path);
    EXPECT_EQ(ours.images, theirs.images) << file.path;
    EXPECT_EQ(ours.loop_count, theirs.loop_count) << file.path;
    std::int64_t duration_cs = 0;
    for (const std::int64_t delay : ours.delays_cs) duration_cs += delay;
    EXPECT_EQ(duration_cs, theirs.duration_cs) << file.path;
    const std::optional<std::string> first =
        ours.comments.empty() ? std::nullopt : std::optional(ours.comments.front());
    EXPECT_EQ(first, theirs.first_comment) << file.path;
  }
}

}  // namespace
