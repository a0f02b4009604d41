// The C API of pixlore.h: its JSON line and findings held to what the
// program prints for the same bytes, from a buffer and from a stream read in
// small pieces; its errors; and many calls at once on many threads.
#include <gtest/gtest.h>
#include <pixlore/pixlore.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "gif_bytes.h"
#include "program_runs.h"

namespace {

using nlohmann::json;

// ---- calling the API ----

int append_to(void* sink, const char* data, std::size_t size) {
  static_cast<std::string*>(sink)->append(data, size);
  return 0;
}

std::int64_t read_pieces(void* source, void* buffer, std::size_t capacity) {
  return read_piecemeal(source, static_cast<std::uint8_t*>(buffer), capacity);
}

struct told_finding {
  std::string id;
  int severity;
  std::int64_t offset;
  std::string message;
  bool operator==(const told_finding&) const = default;
};

int keep_finding(void* user, const pixlore_finding* f) {
  static_cast<std::vector<told_finding>*>(user)->push_back(
      {f->id, f->severity, f->offset, f->message});
  return 0;
}

struct api_json {
  int result;
  std::string line;
  pixlore_summary summary{};
};

api_json json_from_buffer(const std::string& bytes, const std::string& name,
                          const pixlore_options* options = nullptr) {
  api_json got;
  got.result = pixlore_json_buffer(bytes.data(), bytes.size(), name.c_str(), options, append_to,
                                   &got.line, &got.summary);
  return got;
}

// The stream handed out in reads of 1 to 7 bytes in turn, so that every
// field and sub-block crosses reads somewhere.
api_json json_from_stream(const std::string& bytes, const std::string& name,
                          const pixlore_options* options = nullptr) {
  piecemeal source(bytes, 7);
  source.varied = true;
  api_json got;
  got.result = pixlore_json_stream(read_pieces, &source, name.c_str(), options, append_to,
                                   &got.line, &got.summary);
  return got;
}

struct api_check {
  int result;
  std::vector<told_finding> findings;
  pixlore_summary summary{};
};

api_check check_buffer(const std::string& bytes) {
  api_check got;
  got.result = pixlore_check_buffer(bytes.data(), bytes.size(), nullptr, keep_finding,
                                    &got.findings, &got.summary);
  return got;
}

// What `pixlor -j` (plus `extra`) prints for `bytes` in a file, and the
// file's name in it.
struct program_json {
  run_result run;
  std::string name;
};

program_json program_line(const std::string& bytes, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"-j"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("{}");
  program_json got{run_pixlor(args, bytes), ""};
  got.name = json::parse(got.run.out).at("file").get<std::string>();
  return got;
}

// ---- inputs ----

struct named_input {
  const char* name;
  std::string bytes;
};

std::vector<named_input> inputs() {
  const std::string sample = gif::small_example();
  return {
      {"sample", sample},
      {"animation", gif::joined(gif::animation_blocks())},
      {"stray bytes", gif::joined(gif::stray_bytes_blocks())},
      {"cut inside the image data", sample.substr(0, 40)},
      {"cut inside the screen", sample.substr(0, 9)},
      {"not a GIF", "\x89PNG\r\n\x1a\n"},
      {"empty", ""},
  };
}

// ---- the JSON line and the findings: the program's ----

TEST(CApi, JsonLineFromBufferAndStreamIsThePrograms) {
  for (const named_input& input : inputs()) {
    SCOPED_TRACE(input.name);
    const program_json program = program_line(input.bytes);
    for (const api_json& got : {json_from_buffer(input.bytes, program.name),
                                json_from_stream(input.bytes, program.name)}) {
      EXPECT_EQ(got.line, program.run.out);
      EXPECT_EQ(got.result, program.run.status);
    }
  }
}

TEST(CApi, OptionsAreTheProgramsFlags) {
  struct option_case {
    const char* name;
    std::vector<std::string> flags;
    void (*set)(pixlore_options&);
  };
  const option_case cases[] = {
      {"colours", {"-h"}, [](pixlore_options& o) { o.colors = 1; }},
      {"strict", {"--strict"}, [](pixlore_options& o) { o.strict = 1; }},
      // The fixtures' data run out: with that ignored, a warning alone is
      // left for --strict to fail or not.
      {"strict, data running out ignored",
       {"--strict", "--ignore=lzw-short"},
       [](pixlore_options& o) {
         o.strict = 1;
         o.ignore = "lzw-short";
       }},
      {"ignored ids",
       {"--ignore=lzw-short,gce-unused"},
       [](pixlore_options& o) { o.ignore = "lzw-short,gce-unused"; }},
      {"brief", {"--brief"}, [](pixlore_options& o) { o.brief = 1; }},
  };
  const std::string animation = gif::joined(gif::animation_blocks());
  for (const std::string& bytes : {gif::small_example(), animation, animation + "xyz"}) {
    for (const option_case& c : cases) {
      SCOPED_TRACE(c.name);
      const program_json program = program_line(bytes, c.flags);
      pixlore_options options;
      pixlore_options_init(&options);
      c.set(options);
      const api_json got = json_from_buffer(bytes, program.name, &options);
      EXPECT_EQ(got.line, program.run.out);
      EXPECT_EQ(got.result, program.run.status);
    }
  }
}

TEST(CApi, FindingsAndSummaryAreTheJsonLines) {
  for (const named_input& input : inputs()) {
    SCOPED_TRACE(input.name);
    const program_json program = program_line(input.bytes);
    const json line = json::parse(program.run.out);
    const api_check got = check_buffer(input.bytes);
    EXPECT_EQ(got.result, program.run.status);

    ASSERT_EQ(got.findings.size(), line.at("findings").size());
    for (std::size_t i = 0; i < got.findings.size(); ++i) {
      const json& expected = line.at("findings")[i];
      EXPECT_EQ(got.findings[i].id, expected.at("id"));
      EXPECT_EQ(got.findings[i].severity, expected.at("severity") == "error"
                                              ? PIXLORE_SEVERITY_ERROR
                                              : PIXLORE_SEVERITY_WARNING);
      EXPECT_EQ(got.findings[i].offset, expected.at("offset"));
      EXPECT_EQ(got.findings[i].message, expected.at("message"));
    }

    const pixlore_summary& s = got.summary;
    const json& summary = line.at("summary");
    EXPECT_EQ(s.status, line.at("status"));
    EXPECT_EQ(s.verdict, line.at("verdict").get<std::string>());
    EXPECT_EQ(s.bytes, line.at("bytes"));
    EXPECT_EQ(s.images, summary.at("images"));
    EXPECT_EQ(s.loop_count,
              summary.at("loop_count").is_null() ? -1 : summary.at("loop_count").get<int>());
    EXPECT_EQ(s.duration_cs, summary.at("duration_cs"));
    EXPECT_EQ(s.played_ms, summary.at("played_ms"));
    EXPECT_EQ(s.comments, summary.at("comments"));
    EXPECT_EQ(s.errors, summary.at("errors"));
    EXPECT_EQ(s.warnings, summary.at("warnings"));
    EXPECT_EQ(s.version_read != 0, !line.at("version").is_null());
    if (s.version_read != 0) {
      EXPECT_EQ(s.version, line.at("version").get<std::string>());
    }
    EXPECT_EQ(s.screen_read != 0, !line.at("screen").is_null());
    if (s.screen_read != 0) {
      EXPECT_EQ(s.width, line.at("screen").at("width"));
      EXPECT_EQ(s.height, line.at("screen").at("height"));
    }
  }
}

// ---- reads that fail ----

TEST(CApi, FailedReadIsAnUnreadableFileWithItsReason) {
  struct failing_read {
    const char* name;
    std::int64_t result;  // of the read after the first 10 bytes
    int error;
    const char* message;
  };
  const failing_read cases[] = {
      {"errno given", -1, EACCES, "read failed: Permission denied"},
      {"errno left 0", -1, 0, "read failed: Input/output error"},
      {"more than asked for", 1 << 30, 0, "read failed: Numerical result out of range"},
  };
  for (const failing_read& c : cases) {
    SCOPED_TRACE(c.name);
    struct reader {
      std::string bytes;
      const failing_read* failure;
      bool first = true;
    } source{gif::small_example(), &c};
    const pixlore_read_fn read = [](void* from, void* buffer, std::size_t) -> std::int64_t {
      auto& r = *static_cast<reader*>(from);
      if (!r.first) {
        errno = r.failure->error;
        return r.failure->result;
      }
      r.first = false;
      std::memcpy(buffer, r.bytes.data(), 10);
      return 10;
    };
    std::vector<told_finding> findings;
    pixlore_summary summary;
    EXPECT_EQ(pixlore_check_stream(read, &source, nullptr, keep_finding, &findings, &summary),
              PIXLORE_UNREADABLE);
    EXPECT_STREQ(summary.verdict, "unreadable");
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.back().id, "read-error");
    EXPECT_EQ(findings.back().offset, 10);
    EXPECT_EQ(findings.back().message, c.message);
  }
}

// ---- errors of a call ----

int failing_write(void*, const char*, std::size_t) { return 1; }

int stop_at_first(void* user, const pixlore_finding*) {
  ++*static_cast<int*>(user);
  return 1;
}

int stop_at_first_frame(void* user, const pixlore_frame*) {
  ++*static_cast<int*>(user);
  return 1;
}

TEST(CApi, CallErrorsComeBackAsValues) {
  const std::string sample = gif::small_example();
  std::string line;
  pixlore_options too_small;
  pixlore_options_init(&too_small);
  too_small.size = sizeof too_small - 1;
  pixlore_options unknown_id;
  pixlore_options_init(&unknown_id);
  unknown_id.ignore = "no-such-id";
  const std::string animation = gif::joined(gif::animation_blocks());
  int calls = 0;
  int frame_calls = 0;
  struct call {
    const char* name;
    int result;
    int expected;
  };
  const call cases[] = {
      {"no bytes", pixlore_check_buffer(nullptr, 1, nullptr, nullptr, nullptr, nullptr),
       PIXLORE_ERROR_INVALID},
      {"no read function",
       pixlore_check_stream(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
       PIXLORE_ERROR_INVALID},
      {"no write function",
       pixlore_json_buffer(sample.data(), sample.size(), "f", nullptr, nullptr, nullptr, nullptr),
       PIXLORE_ERROR_INVALID},
      {"options of an older size",
       pixlore_check_buffer(sample.data(), sample.size(), &too_small, nullptr, nullptr, nullptr),
       PIXLORE_ERROR_INVALID},
      {"an unknown id ignored",
       pixlore_check_buffer(sample.data(), sample.size(), &unknown_id, nullptr, nullptr, nullptr),
       PIXLORE_ERROR_INVALID},
      {"the write fails",
       pixlore_json_buffer(sample.data(), sample.size(), "f", nullptr, failing_write, nullptr,
                           nullptr),
       PIXLORE_ERROR_WRITE},
      {"the finding callback stops",
       pixlore_check_buffer(sample.data(), sample.size(), nullptr, stop_at_first, &calls, nullptr),
       PIXLORE_ERROR_STOPPED},
      {"no bytes, none asked for",
       pixlore_check_buffer(nullptr, 0, nullptr, nullptr, nullptr, nullptr), PIXLORE_REJECTED},
      {"frames of no bytes",
       pixlore_frames_buffer(nullptr, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
       PIXLORE_ERROR_INVALID},
      {"frames with no read function",
       pixlore_frames_stream(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
       PIXLORE_ERROR_INVALID},
      {"frames with an unknown id ignored",
       pixlore_frames_buffer(sample.data(), sample.size(), &unknown_id, 0, nullptr, nullptr,
                             nullptr, nullptr),
       PIXLORE_ERROR_INVALID},
      {"the frame callback stops",
       pixlore_frames_buffer(animation.data(), animation.size(), nullptr, 0, stop_at_first_frame,
                             &frame_calls, nullptr, nullptr),
       PIXLORE_ERROR_STOPPED},
  };
  for (const call& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  EXPECT_EQ(calls, 1) << "findings told after the callback asked to stop";
  EXPECT_EQ(frame_calls, 1) << "frames told after the callback asked to stop";
}

TEST(CApi, VerdictsResultTextsAndVersion) {
  const char* const verdicts[] = {"ok",        "rejected", "truncated",
                                  "truncated", "flagged",  "unreadable"};
  for (int status = 0; status <= 5; ++status) {
    EXPECT_STREQ(pixlore_verdict(status), verdicts[status]);
    EXPECT_STREQ(pixlore_result_text(status), verdicts[status]);
  }
  EXPECT_EQ(pixlore_verdict(-1), nullptr);
  EXPECT_EQ(pixlore_verdict(6), nullptr);
  EXPECT_STREQ(pixlore_result_text(PIXLORE_ERROR_WRITE), "the write callback failed");
  EXPECT_STREQ(pixlore_result_text(PIXLORE_ERROR_STOPPED), "stopped by the finding callback");
  EXPECT_STREQ(pixlore_result_text(-99), "unknown result");
  EXPECT_EQ(run_pixlor({"--version"}).out, std::string("pixlor ") + pixlore_version() + "\n");
}

// ---- many threads at once ----

TEST(CApi, ManyChecksOnManyThreadsGiveTheResultsOfOne) {
  struct expected_results {
    std::string bytes;
    api_json line;
    api_check check;
  };
  std::vector<expected_results> expected;
  for (const named_input& input : inputs()) {
    expected.push_back(
        {input.bytes, json_from_stream(input.bytes, input.name), check_buffer(input.bytes)});
  }
  constexpr int thread_count = 8;
  constexpr int rounds = 40;
  std::vector<int> mismatches(thread_count, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      const std::vector<named_input> mine = inputs();
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < mine.size(); ++i) {
          // Each thread starts at another input, so that different files
          // are checked at the same moment.
          const std::size_t k = (i + static_cast<std::size_t>(t)) % mine.size();
          const api_json line = round % 2 == 0 ? json_from_stream(mine[k].bytes, mine[k].name)
                                               : json_from_buffer(mine[k].bytes, mine[k].name);
          const api_check check = check_buffer(mine[k].bytes);
          if (line.line != expected[k].line.line || line.result != expected[k].line.result ||
              check.findings != expected[k].check.findings ||
              check.summary.warnings != expected[k].check.summary.warnings) {
            ++mismatches[static_cast<std::size_t>(t)];
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < thread_count; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0);
}

}  // namespace
