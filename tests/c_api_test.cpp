// The C API of pixlore.h: its JSON line and findings held to what the
// program prints for the same bytes, from a buffer and from a stream read in
// small pieces; its errors; and many calls at once on many threads.
#include <gtest/gtest.h>
#include <pixlore/pixlore.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gif_bytes.h"
#include "program_runs.h"

namespace {

using nlohmann::json;

// ---- calling the API ----

int append_to(void* sink, const char* data, std::size_t size) {
  // The text is appended, so the result does not depend on how many pieces the API writes it in.
  // Returning 0 tells the API to go on; failing_write returns 1 for the opposite case.
  static_cast<std::string*>(sink)->append(data, size);
  return 0;
}

// Fits read_piecemeal, which fills a std::uint8_t buffer, to the void pointers of the API's read
// callback. The source must be a piecemeal object, which json_from_stream keeps alive for the
// whole call.
std::int64_t read_pieces(void* source, void* buffer, std::size_t capacity) {
  return read_piecemeal(source, static_cast<std::uint8_t*>(buffer), capacity);
}

// A finding with its own copies of the strings, so that the tests can compare it after the call
// without relying on how long the callback's pointers stay valid.
struct told_finding {
  std::string id;
  int severity;
  std::int64_t offset;
  std::string message;
  // Compares all four fields. The thread test uses it to compare whole vectors of findings at
  // once.
  bool operator==(const told_finding&) const = default;
};

// Gathers the findings in the order they are told, which the tests compare index by index with the
// JSON's array. Returning 0 asks for the next one, where stop_at_first returns 1 to end the check.
int keep_finding(void* user, const pixlore_finding* f) {
  static_cast<std::vector<told_finding>*>(user)->push_back(
      {f->id, f->severity, f->offset, f->message});
  return 0;
}

struct api_json {
  int result;
  std::string line;
  // Zeroed beforehand, so that a call which fails without filling the summary leaves known values
  // here instead of indeterminate ones.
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
  // With varied set, the size of the reads changes from one to the next, up to the 7 given above,
  // so the boundaries do not keep falling at the same distance.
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

// Passes null options, so the findings are those of the default settings, the same as `pixlor -j`
// without further flags.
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

// Runs the program once and keeps both its output and the file name printed in it. Tests pass that
// name back to the API, so that the two lines can be compared byte for byte even though the file's
// path differs from run to run.
program_json program_line(const std::string& bytes, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"-j"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("{}");
  program_json got{run_pixlor(args, bytes), ""};
  // parse and at both throw when the output is no JSON object with a "file" member, which fails
  // the test at this point instead of comparing against an empty name.
  got.name = json::parse(got.run.out).at("file").get<std::string>();
  return got;
}

// ---- inputs ----

struct named_input {
  const char* name;
  std::string bytes;
};

// Whole, damaged and foreign files shared by several tests. The cut at 9 bytes keeps the 6 of the
// signature, the 2 of the screen width and 1 of the 2 height bytes, so it ends in the middle of a
// field. An empty string stands for a file of no bytes. The thread test works with the same list,
// so a new entry is tested there too.
std::vector<named_input> inputs() {
  const std::string sample = gif::small_example();
  return {
      {"sample", sample},
      {"animation", gif::joined(gif::animation_blocks())},
      {"stray bytes", gif::joined(gif::stray_bytes_blocks())},
      {"cut inside the image data", sample.substr(0, 40)},
      {"cut inside the screen", sample.substr(0, 9)},
      {"not a GIF", "\x89PNG\r\n\x1a\n"},
      {"a wide screen", gif::screen(16, 8, 0x00) + ";"},
      {"empty", ""},
  };
}

// ---- the JSON line and the findings: the program's ----

TEST(CApi, JsonLineFromBufferAndStreamIsThePrograms) {
  // Gives each input to the API in both forms under the name the program printed. The lines are
  // compared as text, so key order, escapes and the final newline must match as well as the
  // values.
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
  // One setting written twice: as flags for the program and as a function that sets the matching
  // fields of the options. The lambdas capture nothing, which is what lets them convert to plain
  // function pointers.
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
  // The third file is the animation with three more bytes after it, so the flags are also tried
  // where there is something to say about trailing data.
  for (const std::string& bytes : {gif::small_example(), animation, animation + "xyz"}) {
    for (const option_case& c : cases) {
      SCOPED_TRACE(c.name);
      const program_json program = program_line(bytes, c.flags);
      pixlore_options options;
      // The struct holds indeterminate values until this call fills it, so it must come before
      // c.set; the other way round it would overwrite the setting under test.
      pixlore_options_init(&options);
      c.set(options);
      const api_json got = json_from_buffer(bytes, program.name, &options);
      EXPECT_EQ(got.line, program.run.out);
      EXPECT_EQ(got.result, program.run.status);
    }
  }
}

// Holds the findings and the summary struct to the program's JSON, field by field. Where the JSON
// has null, the struct has a flag or -1 instead, and the comparisons below translate between the
// two.
TEST(CApi, FindingsAndSummaryAreTheJsonLines) {
  for (const named_input& input : inputs()) {
    SCOPED_TRACE(input.name);
    const program_json program = program_line(input.bytes);
    const json line = json::parse(program.run.out);
    const api_check got = check_buffer(input.bytes);
    EXPECT_EQ(got.result, program.run.status);

    // Asserted rather than expected, because the loop below indexes the JSON array with positions
    // from got.findings. Going past the end of a const nlohmann array is undefined behaviour.
    ASSERT_EQ(got.findings.size(), line.at("findings").size());
    for (std::size_t i = 0; i < got.findings.size(); ++i) {
      const json& expected = line.at("findings")[i];
      EXPECT_EQ(got.findings[i].id, expected.at("id"));
      // The JSON spells the severity as a word and the API gives a constant, so the word is turned
      // into the constant before the two are compared.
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
    // A missing loop count is null in the JSON and -1 in the struct, which keeps it apart from a
    // count of 0.
    EXPECT_EQ(s.loop_count,
              summary.at("loop_count").is_null() ? -1 : summary.at("loop_count").get<int>());
    EXPECT_EQ(s.duration_cs, summary.at("duration_cs"));
    EXPECT_EQ(s.played_ms, summary.at("played_ms"));
    EXPECT_EQ(s.comments, summary.at("comments"));
    EXPECT_EQ(s.errors, summary.at("errors"));
    EXPECT_EQ(s.warnings, summary.at("warnings"));
    // version_read plays the part of the JSON's null. The text is compared only when the flag is
    // set, so the test expects nothing of the version field for a file cut before it, such as the
    // empty one.
    EXPECT_EQ(s.version_read != 0, !line.at("version").is_null());
    if (s.version_read != 0) {
      EXPECT_EQ(s.version, line.at("version").get<std::string>());
    }
    // Width and height share one flag, as they share one "screen" object in the JSON. In the
    // 9-byte input the height is incomplete, and both sides must agree on whether the screen
    // counts as read.
    EXPECT_EQ(s.screen_read != 0, !line.at("screen").is_null());
    if (s.screen_read != 0) {
      EXPECT_EQ(s.width, line.at("screen").at("width"));
      EXPECT_EQ(s.height, line.at("screen").at("height"));
    }
  }
}

// ---- files that cannot be opened ----

api_json unopenable_line(const char* name, const char* reason,
                         const pixlore_options* options = nullptr) {
  api_json got;
  got.result = pixlore_json_unopenable(name, reason, options, append_to, &got.line, &got.summary);
  return got;
}

// Compares the API with real runs of the program on a missing file and on a directory. The missing
// name holds quotes, which JSON has to escape, and the byte 0xff, which is not valid in UTF-8, so
// both sides must write such a name the same way.
TEST(CApi, UnopenableLineIsTheProgramsForAMissingFileAndADirectory) {
  const scratch_dir dir;
  // A name the JSON must escape.
  const std::string missing = dir.path + "/gone \"quoted\" \xff.gif";
  struct unopenable_case {
    const char* name;
    std::string path;
    int error;  // why pixlor cannot open it
    std::vector<std::string> flags;
    void (*set)(pixlore_options&);
  };
  const unopenable_case cases[] = {
      {"missing", missing, ENOENT, {}, [](pixlore_options&) {}},
      {"directory, brief", dir.path, EISDIR, {"--brief"}, [](pixlore_options& o) { o.brief = 1; }},
      {"cannot-open ignored",
       missing,
       ENOENT,
       {"--ignore=cannot-open"},
       [](pixlore_options& o) { o.ignore = "cannot-open"; }},
  };
  // run_pixlor gets the path itself here instead of "{}" with bytes, since the point is that no
  // readable file stands behind it.
  for (const unopenable_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-j"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back(c.path);
    const run_result program = run_pixlor(args);
    pixlore_options options;
    pixlore_options_init(&options);
    c.set(options);
    // The reason is strerror's text for the error the program is expected to meet. A program that
    // failed with another errno would print another reason, and the lines would differ.
    const api_json got = unopenable_line(c.path.c_str(), std::strerror(c.error), &options);
    EXPECT_EQ(got.line, program.out);
    EXPECT_EQ(got.result, program.status);
  }
}

// Checks the line against a literal, without running the program. The null name has to come out as
// "-", and the text comparison fixes the order of the keys too.
TEST(CApi, UnopenableLineAndSummary) {
  const api_json got = unopenable_line(nullptr, "Permission denied");
  EXPECT_EQ(
      got.line,
      "{\"file\":\"-\",\"version\":null,\"screen\":null,\"blocks\":[],\"summary\":{\"images\":0,"
      "\"loop_count\":null,\"duration_cs\":0,\"played_ms\":0,\"comments\":0,\"errors\":1,"
      "\"warnings\":0},\"findings\":[{\"id\":\"cannot-open\",\"severity\":\"error\",\"offset\":0,"
      "\"message\":\"cannot be opened: Permission denied\"}],\"status\":1,\"verdict\":"
      "\"rejected\",\"bytes\":null,\"pixlor\":\"" PIXLORE_VERSION_STRING "\"}\n");
  EXPECT_EQ(got.result, PIXLORE_REJECTED);
  const pixlore_summary& s = got.summary;
  EXPECT_EQ(s.status, PIXLORE_REJECTED);
  EXPECT_STREQ(s.verdict, "rejected");
  // -1 stands for the null after "bytes" in the line: the size of a file that was not opened is
  // unknown, which is not the same as 0.
  EXPECT_EQ(s.bytes, -1);
  EXPECT_EQ(s.version_read, 0);
  EXPECT_EQ(s.screen_read, 0);
  EXPECT_EQ(s.images, 0);
  EXPECT_EQ(s.loop_count, -1);
  EXPECT_EQ(s.errors, 1);
  EXPECT_EQ(s.warnings, 0);
}

// ---- the record: the JSON line's values as tokens ----

// The value at `at` of a record, read as pixlore.h lays it out; `at` moves
// past it. Throws on bytes that are no record.
json record_value(const std::string& record, std::size_t& at);

// Reads `size` bytes, lowest first, and moves `at` past them: the bytes 1, 2 with size 2 give 1 +
// 2 * 256 = 513. `at` is never beyond the record's end when this is called, so the subtraction
// cannot wrap, and a number that is cut short throws before any byte is touched.
std::uint64_t record_number(const std::string& record, std::size_t& at, int size) {
  if (record.size() - at < static_cast<std::size_t>(size)) throw std::runtime_error("cut short");
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(size); ++i)
    value |= std::uint64_t{static_cast<unsigned char>(record[at + i])} << (8 * i);
  at += static_cast<std::size_t>(size);
  return value;
}

// The API's lookups return null for an index outside their tables. Building a std::string from
// null is undefined, so a bad index is turned into an exception here.
std::string record_word(const char* text) {
  if (text == nullptr) throw std::runtime_error("no such word");
  return text;
}

// Reads one token byte and then what belongs to it, calling itself for the members of objects and
// arrays. For example, OBJECT, KEY, the index of "file", STRING, the length 1 in four bytes, '-'
// and END are 10 bytes, and they give {"file":"-"} with `at` moved on by 10. The position is
// shared by reference through all levels.
json record_value(const std::string& record, std::size_t& at) {
  if (at == record.size()) throw std::runtime_error("cut short");
  // Where char is signed, a byte from 0x80 up would become a negative number, so it goes through
  // unsigned char first.
  const int token = static_cast<unsigned char>(record[at++]);
  switch (token) {
    case PIXLORE_TOKEN_NULL: return nullptr;
    case PIXLORE_TOKEN_FALSE: return false;
    case PIXLORE_TOKEN_TRUE: return true;
    // The eight bytes are a two's complement number. The cast brings the sign back: eight bytes of
    // 0xff become -1.
    case PIXLORE_TOKEN_INTEGER: return static_cast<std::int64_t>(record_number(record, at, 8));
    case PIXLORE_TOKEN_STRING: {
      const auto size = static_cast<std::size_t>(record_number(record, at, 4));
      // The length comes from the record, so it is held against the bytes left before it is used.
      // substr alone would quietly return a shorter string.
      if (record.size() - at < size) throw std::runtime_error("cut short");
      at += size;
      return record.substr(at - size, size);
    }
    // A word is stored as a one-byte index into the same table that the keys of objects use.
    case PIXLORE_TOKEN_WORD: return record_word(pixlore_word(record_number(record, at, 1)));
    // Ids have a table of their own, so the same index byte means something else here than after
    // PIXLORE_TOKEN_WORD.
    case PIXLORE_TOKEN_FINDING_ID:
      return record_word(pixlore_finding_id(record_number(record, at, 1)));
    case PIXLORE_TOKEN_OBJECT:
    case PIXLORE_TOKEN_ARRAY: {
      const bool object = token == PIXLORE_TOKEN_OBJECT;
      json made = object ? json::object() : json::array();
      // Stops at the END token or when the bytes run out. The check after the loop tells these two
      // apart.
      while (at < record.size() && record[at] != PIXLORE_TOKEN_END) {
        if (!object) {
          made.push_back(record_value(record, at));
          continue;
        }
        if (record[at++] != PIXLORE_TOKEN_KEY) throw std::runtime_error("a member without a key");
        // The key is read in a statement of its own because key and value both move `at`. In a
        // single assignment C++ evaluates the right side first, so the value would be read from
        // where the key stands.
        const std::string key = record_word(pixlore_word(record_number(record, at, 1)));
        made[key] = record_value(record, at);
      }
      // Steps over the END token, or throws when the loop stopped because the record was used up.
      if (at++ == record.size()) throw std::runtime_error("cut short");
      return made;
    }
    default: throw std::runtime_error("no such token");
  }
}

// Reads a record that must be exactly one value. Bytes left over throw, so a record with anything
// written after its outermost object does not pass as equal.
json record_values(const std::string& record) {
  std::size_t at = 0;
  json value = record_value(record, at);
  if (at != record.size()) throw std::runtime_error("bytes past the value");
  return value;
}

// Turns each record back into JSON and compares it with the parsed line for the same bytes and
// options. Both sides are json values, so the order of keys does not matter here. The name has 2
// letters in 3 bytes of UTF-8, which shows that a string's length counts bytes: with 2 the reader
// would stop inside the second letter.
TEST(CApi, RecordsHoldTheJsonLinesValues) {
  struct option_case {
    const char* name;
    void (*set)(pixlore_options&);
  };
  const option_case cases[] = {
      {"defaults", [](pixlore_options&) {}},
      {"colours", [](pixlore_options& o) { o.colors = 1; }},
      {"brief", [](pixlore_options& o) { o.brief = 1; }},
      {"strict, ids ignored and raised",
       [](pixlore_options& o) {
         o.strict = 1;
         o.ignore = "lzw-short";
         o.error = "trailing-data";
       }},
      {"limits", [](pixlore_options& o) { o.max_frames = 1; }},
  };
  std::vector<named_input> files = inputs();
  // The first of the two added bytes, 0xe9, is not valid UTF-8 when a 'z' follows, so this input
  // also tries bytes that are not text.
  files.push_back({"comment and trailing bytes", gif::joined(gif::animation_blocks()) + "\xe9z"});
  for (const named_input& input : files) {
    for (const option_case& c : cases) {
      SCOPED_TRACE(std::string(input.name) + ", " + c.name);
      pixlore_options options;
      pixlore_options_init(&options);
      c.set(options);
      const api_json line = json_from_buffer(input.bytes, "n\xc3\xa9", &options);
      std::string record;
      pixlore_summary summary{};
      const int result = pixlore_record_buffer(input.bytes.data(), input.bytes.size(), "n\xc3\xa9",
                                               &options, append_to, &record, &summary);
      EXPECT_EQ(result, line.result);
      EXPECT_EQ(summary.errors, line.summary.errors);
      EXPECT_EQ(record_values(record), json::parse(line.line));
      // From a stream read piece by piece, the same record.
      piecemeal source(input.bytes, 7);
      source.varied = true;
      std::string streamed;
      EXPECT_EQ(pixlore_record_stream(read_pieces, &source, "n\xc3\xa9", &options, append_to,
                                      &streamed, nullptr),
                line.result);
      EXPECT_EQ(streamed, record);
    }
  }
  std::string record;
  EXPECT_EQ(
      pixlore_record_unopenable(nullptr, "Permission denied", nullptr, append_to, &record, nullptr),
      PIXLORE_REJECTED);
  EXPECT_EQ(record_values(record), json::parse(unopenable_line(nullptr, "Permission denied").line));
}

// Null bytes with size 0 count as an empty file, which is rejected but still gets a full record.
// The null name becomes "-".
TEST(CApi, RecordsBeginWithTheFilesName) {
  // The layout itself, byte for byte, where a reader starts: an object,
  // the key "file", the string "-".
  std::string record;
  ASSERT_EQ(pixlore_record_buffer(nullptr, 0, nullptr, nullptr, append_to, &record, nullptr),
            PIXLORE_REJECTED);
  // Looks the index of "file" up in the word table, so the test does not depend on where the word
  // stands. A null ends the search, and the assertion below then fails because the index has
  // reached the count.
  std::size_t file = 0;
  while (pixlore_word(file) != nullptr && std::strcmp(pixlore_word(file), "file") != 0) ++file;
  ASSERT_LT(file, pixlore_word_count());
  // Built from a list of characters because the length 1, written in four bytes with the lowest
  // first, contains zeros. A string literal would end at the first of them.
  const std::string start = {PIXLORE_TOKEN_OBJECT,
                             PIXLORE_TOKEN_KEY,
                             static_cast<char>(file),
                             PIXLORE_TOKEN_STRING,
                             1,
                             0,
                             0,
                             0,
                             '-'};
  EXPECT_EQ(record.substr(0, start.size()), start);
  // The record ends with the token that closes its outermost object, so nothing follows the value.
  EXPECT_EQ(record.back(), PIXLORE_TOKEN_END);
  // The first index past the table gives null, which the search above relies on to stop.
  EXPECT_EQ(pixlore_word(pixlore_word_count()), nullptr);
}

// ---- finding ids ----

TEST(CApi, FindingIdsAndTheirSeverities) {
  struct id_case {
    const char* id;
    int severity;
  };
  constexpr int error = PIXLORE_SEVERITY_ERROR;
  constexpr int warning = PIXLORE_SEVERITY_WARNING;
  // The order matters as much as the names: the index in this table is what pixlore_finding_id
  // takes and what a record stores, so "not-gif" is 2. An id put in the middle would shift the
  // indexes of those after it.
  const id_case ids[] = {
      {"cannot-open", error},
      {"read-error", error},
      {"not-gif", error},
      {"unknown-version", error},
      {"truncated", error},
      {"no-trailer", warning},
      {"trailing-data", warning},
      {"stray-data", warning},
      {"reserved-bits", warning},
      {"code-size", error},
      {"no-color-table", error},
      {"background-index", warning},
      {"empty-frame", warning},
      {"frame-outside-screen", warning},
      {"unknown-extension", warning},
      {"extension-in-87a", warning},
      {"gce-size", error},
      {"gce-duplicate", warning},
      {"gce-unused", warning},
      {"disposal-reserved", warning},
      {"transparent-index", warning},
      {"app-size", warning},
      {"loop-extension", warning},
      {"plain-text-size", warning},
      {"lzw-short", error},
      {"lzw-bad-code", error},
      {"lzw-no-end", warning},
      {"lzw-extra", warning},
      {"lzw-index", warning},
      {"empty-screen", error},
      {"screen-too-large", error},
      {"no-image", error},
      {"over-limit", error},
      {"hidden-content", warning},
  };
  // Asserted so that the loop does not compare entries that one of the two tables lacks.
  ASSERT_EQ(pixlore_finding_count(), std::size(ids));
  for (std::size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_STREQ(pixlore_finding_id(i), ids[i].id) << i;
    EXPECT_EQ(pixlore_finding_severity(i), ids[i].severity) << ids[i].id;
  }
  EXPECT_EQ(pixlore_finding_id(std::size(ids)), nullptr);
  EXPECT_EQ(pixlore_finding_severity(std::size(ids)), PIXLORE_ERROR_INVALID);
}

// A wrong list is answered with the place of its first bad id. In "lzw-short,nope,no-trailer" the
// first id has 9 characters and the comma is at 9, so "nope" starts at 10 and has length 4.
TEST(CApi, ValidatingIdsNamesTheFirstUnknownOne) {
  struct ids_case {
    const char* ids;
    int result;
    std::size_t offset;  // of the unknown id, when there is one
    std::size_t length;
  };
  // Null means no list and is valid, while "" is a list of one empty id and is refused. An empty
  // id between two commas or after the last one is reported with length 0. Capitals and spaces are
  // not forgiven.
  const ids_case cases[] = {
      {nullptr, 0, 0, 0},
      {"lzw-short", 0, 0, 0},
      {"lzw-short,gce-unused,cannot-open", 0, 0, 0},
      {"no-such-id", PIXLORE_ERROR_INVALID, 0, 10},
      {"lzw-short,nope,no-trailer", PIXLORE_ERROR_INVALID, 10, 4},
      {"lzw-short,,no-trailer", PIXLORE_ERROR_INVALID, 10, 0},
      {"lzw-short,", PIXLORE_ERROR_INVALID, 10, 0},
      {"", PIXLORE_ERROR_INVALID, 0, 0},
      {"LZW-SHORT", PIXLORE_ERROR_INVALID, 0, 9},
      {"lzw-short ", PIXLORE_ERROR_INVALID, 0, 10},
  };
  for (const ids_case& c : cases) {
    SCOPED_TRACE(c.ids != nullptr ? c.ids : "(null)");
    // No case expects 99, so an offset or length that the call failed to write shows up.
    std::size_t offset = 99;
    std::size_t length = 99;
    EXPECT_EQ(pixlore_validate_ids(c.ids, &offset, &length), c.result);
    if (c.result != 0) {
      EXPECT_EQ(offset, c.offset);
      EXPECT_EQ(length, c.length);
    }
    // Both places may be null when the caller only wants to know whether the list is valid.
    EXPECT_EQ(pixlore_validate_ids(c.ids, nullptr, nullptr), c.result);
  }
}

// ---- the ranking of statuses ----

TEST(CApi, WorseStatusRanksAsTheProgram) {
  struct pair_case {
    int a;
    int b;
    int worse;
  };
  // The first rows give the ranking step by step: 0, 4, 3, 2, 1, 5 from best to worst. The larger
  // number is therefore not always the worse status: of 1 and 4 the answer is 1. Numbers outside 0
  // to 5, the API's own error codes among them, are refused.
  const pair_case cases[] = {
      {0, 0, 0},
      {0, 4, 4},
      {4, 3, 3},
      {3, 2, 2},
      {2, 1, 1},
      {1, 5, 5},
      {5, 0, 5},
      {1, 4, 1},
      {2, 4, 2},
      {3, 1, 1},
      {4, 0, 4},
      {5, 5, 5},
      {-1, 0, PIXLORE_ERROR_INVALID},
      {0, 6, PIXLORE_ERROR_INVALID},
      {PIXLORE_ERROR_WRITE, 1, PIXLORE_ERROR_INVALID},
  };
  for (const pair_case& c : cases) {
    EXPECT_EQ(pixlore_worse_status(c.a, c.b), c.worse) << c.a << ", " << c.b;
    // The pair is tried the other way round too, since the result must not depend on the order of
    // the arguments.
    EXPECT_EQ(pixlore_worse_status(c.b, c.a), c.worse) << c.b << ", " << c.a;
  }
}

// ---- reads that fail ----

TEST(CApi, FailedReadIsAnUnreadableFileWithItsReason) {
  // A stream that gives 10 bytes and then fails in a chosen way, with the message the finding must
  // carry. The messages contain the texts of strerror as glibc words them.
  struct failing_read {
    const char* name;
    std::string bytes;    // the file; the read after its first 10 bytes fails
    std::int64_t result;  // of that read
    int error;            // -1: errno left as the caller had it (ENOENT)
    const char* message;
  };
  const std::string sample = gif::small_example();
  // No GIF: read on to its end for its size all the same.
  const std::string text = "this is a text file, not a picture at all";
  // The third case leaves errno at the ENOENT that the caller had before the call. The message
  // must still be the general input/output error, so an old errno may not be taken for the read's
  // own. In the fourth case the callback claims 1 << 30 bytes, more than it was asked for, which
  // must count as a failure and not as data.
  const failing_read cases[] = {
      {"errno given", sample, -1, EACCES, "read failed: Permission denied"},
      {"errno left 0", sample, -1, 0, "read failed: Input/output error"},
      {"errno untouched", sample, -1, -1, "read failed: Input/output error"},
      {"more than asked for", sample, 1 << 30, 0, "read failed: Numerical result out of range"},
      {"no GIF", text, -1, EACCES, "read failed: Permission denied"},
  };
  for (const failing_read& c : cases) {
    SCOPED_TRACE(c.name);
    struct reader {
      const failing_read* failure;
      bool first = true;
    } source{&c};
    // Captures nothing, so it converts to the C function pointer. What it has to remember between
    // calls, the case and whether this is the first read, travels through the source pointer.
    const pixlore_read_fn read = [](void* from, void* buffer, std::size_t) -> std::int64_t {
      auto& r = *static_cast<reader*>(from);
      if (!r.first) {
        if (r.failure->error >= 0) errno = r.failure->error;
        return r.failure->result;
      }
      r.first = false;
      // Relies on each case having at least 10 bytes, which both the sample and the text do.
      std::memcpy(buffer, r.failure->bytes.data(), 10);
      return 10;
    };
    std::vector<told_finding> findings;
    pixlore_summary summary;
    // Plants a known stale value, which only the "errno untouched" case leaves in place when its
    // read fails.
    errno = ENOENT;
    EXPECT_EQ(pixlore_check_stream(read, &source, nullptr, keep_finding, &findings, &summary),
              PIXLORE_UNREADABLE);
    EXPECT_STREQ(summary.verdict, "unreadable");
    EXPECT_EQ(summary.bytes, 10);
    // Holds for both kinds of input because the findings told here are all errors, with no warning
    // among them.
    EXPECT_EQ(summary.errors, static_cast<std::int64_t>(findings.size()));
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.back().id, "read-error");
    // The offset is where the next byte would have been: 10 bytes arrived, at offsets 0 to 9.
    EXPECT_EQ(findings.back().offset, 10);
    EXPECT_EQ(findings.back().message, c.message);

    // The JSON line of the same stream says as much.
    source.first = true;
    std::string line;
    EXPECT_EQ(pixlore_json_stream(read, &source, "f", nullptr, append_to, &line, nullptr),
              PIXLORE_UNREADABLE);
    EXPECT_NE(line.find("\"status\":5,\"verdict\":\"unreadable\",\"bytes\":10,"), std::string::npos)
        << line;

    // Ignoring the id hides the finding, not the failure.
    pixlore_options ignoring;
    pixlore_options_init(&ignoring);
    ignoring.ignore = "read-error";
    source.first = true;
    // The vector still holds the findings of the first check, and keep_finding only appends.
    findings.clear();
    EXPECT_EQ(pixlore_check_stream(read, &source, &ignoring, keep_finding, &findings, &summary),
              PIXLORE_UNREADABLE);
    EXPECT_STREQ(summary.verdict, "unreadable");
    // With read-error ignored the sample has nothing left to tell, while the text is still
    // reported as no GIF. The status stays unreadable in both cases.
    EXPECT_EQ(findings.size(), c.bytes == sample ? 0u : 1u) << "only the not-gif finding";
  }
}

// ---- errors of a call ----

int failing_write(void*, const char*, std::size_t) { return 1; }

// Counts its calls before asking to stop. A count above 1 afterwards means that the API went on
// telling findings.
int stop_at_first(void* user, const pixlore_finding*) {
  ++*static_cast<int*>(user);
  return 1;
}

int collect_ids(void* user, const pixlore_finding* f) {
  static_cast<std::vector<std::string>*>(user)->push_back(f->id);
  return 0;
}

// A GIF header (or `head`), then bytes that never end, counted as they are given.
struct endless_upload {
  // The head ends with an extension introducer and the comment label. The 0x7f bytes that follow
  // form sub-blocks of length 127 whose data are 0x7f as well, so the next length is 127 again and
  // the terminating 0 never comes.
  std::string head = gif::screen(1, 1, 0x80) + gif::color_table(2) + "!\xfe";
  std::uint64_t given = 0;

  static std::int64_t read(void* source, void* buffer, std::size_t capacity) {
    auto& upload = *static_cast<endless_upload*>(source);
    auto* bytes = static_cast<char*>(buffer);
    // Fills whatever capacity is asked for, and `given` runs on across calls. It therefore shows
    // exactly how much the API requested, not just how much it used.
    for (std::size_t i = 0; i < capacity; ++i, ++upload.given)
      bytes[i] = upload.given < upload.head.size() ? upload.head[upload.given] : '\x7f';
    return static_cast<std::int64_t>(capacity);
  }
};

TEST(CApi, StreamStopsAtMaxBytes) {
  // The limits fall inside the signature, right at the end of the head and far into the comment.
  // The head is 13 bytes of signature and screen descriptor, 6 of colour table and 2 of extension
  // start, which makes 21.
  for (const std::uint64_t limit : {std::uint64_t{1}, std::uint64_t{21}, std::uint64_t{100000}}) {
    endless_upload upload;
    pixlore_options options;
    pixlore_options_init(&options);
    options.max_bytes = limit;
    std::vector<std::string> ids;
    pixlore_summary summary;
    EXPECT_EQ(
        pixlore_check_stream(endless_upload::read, &upload, &options, collect_ids, &ids, &summary),
        PIXLORE_FLAGGED)
        << limit;
    // Only the limit is reported. Stopping early must not also be told as a truncated file, since
    // the upload itself goes on.
    EXPECT_EQ(ids, std::vector<std::string>{"over-limit"}) << limit;
    EXPECT_EQ(summary.bytes, static_cast<std::int64_t>(limit));
    // One byte past the limit tells that the upload passes it.
    EXPECT_EQ(upload.given, limit + 1);
  }
}

// A stream that is no GIF is told so by its first bytes, and read to learn
// its size no further than the limit, which it passes.
TEST(CApi, StreamThatIsNoGifStopsAtMaxBytes) {
  for (const std::uint64_t limit : {std::uint64_t{21}, std::uint64_t{100000}}) {
    endless_upload upload;
    upload.head = "\x89PNG\r\n\x1a\n";
    pixlore_options options;
    pixlore_options_init(&options);
    options.max_bytes = limit;
    std::vector<std::string> ids;
    pixlore_summary summary;
    EXPECT_EQ(
        pixlore_check_stream(endless_upload::read, &upload, &options, collect_ids, &ids, &summary),
        PIXLORE_REJECTED)
        << limit;
    // Both findings are told, in this order, and the status is that of the worse one: rejected
    // ranks above flagged.
    EXPECT_EQ(ids, (std::vector<std::string>{"not-gif", "over-limit"})) << limit;
    EXPECT_EQ(summary.bytes, static_cast<std::int64_t>(limit));
    EXPECT_EQ(upload.given, limit + 1);
  }
}

// A caller built against the first pixlore.h passes its smaller struct:
// what lies after it is never read.
TEST(CApi, OptionsOfTheFirstSizeHaveNoLimits) {
  const std::string big = gif::screen(20000, 20000, 0x80) + gif::color_table(2) + ";";
  pixlore_options options;
  pixlore_options_init(&options);
  options.max_pixels = 1;
  options.max_bytes = 1;
  // An invalid id makes it visible whether the field is read: at full size the call is refused,
  // and with the smaller size set below the same value does no harm.
  options.error = "not an id";
  EXPECT_EQ(pixlore_check_buffer(big.data(), big.size(), &options, nullptr, nullptr, nullptr),
            PIXLORE_ERROR_INVALID);
  options.size = offsetof(pixlore_options, error);
  EXPECT_EQ(pixlore_check_buffer(big.data(), big.size(), &options, nullptr, nullptr, nullptr),
            PIXLORE_FLAGGED);  // no-image alone
  // Back at full size the limits count again. The bad id has to go first, as it alone would have
  // the call refused. The picture of 20000 by 20000 is 400 million pixels against a limit of 1.
  options.size = sizeof options;
  options.error = nullptr;
  std::vector<std::string> ids;
  EXPECT_EQ(pixlore_check_buffer(big.data(), big.size(), &options, collect_ids, &ids, nullptr),
            PIXLORE_FLAGGED);
  EXPECT_EQ(ids, std::vector<std::string>{"over-limit"});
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
  // The size ends before `brief`, a field that even the smallest accepted struct has, so the call
  // is refused instead of reading a struct it cannot place.
  too_small.size = offsetof(pixlore_options, brief);  // smaller than the first release's
  pixlore_options unknown_id;
  pixlore_options_init(&unknown_id);
  unknown_id.ignore = "no-such-id";
  // The case that stops at the first frame uses the animation, because a picture with a single
  // frame could not show whether more frames are told afterwards.
  const std::string animation = gif::joined(gif::animation_blocks());
  int calls = 0;
  int frame_calls = 0;
  struct call {
    const char* name;
    int result;
    int expected;
  };
  // The calls run while this array is being filled, so `calls` and `frame_calls` have their final
  // values before the checks below. Null bytes are refused with size 1 but accepted with size 0,
  // where they are an empty file and give the status rejected, not an error.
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
      {"no write function for a record",
       pixlore_record_buffer(sample.data(), sample.size(), "f", nullptr, nullptr, nullptr, nullptr),
       PIXLORE_ERROR_INVALID},
      {"no read function for a record",
       pixlore_record_stream(nullptr, nullptr, "f", nullptr, append_to, &line, nullptr),
       PIXLORE_ERROR_INVALID},
      {"the write of a record fails",
       pixlore_record_buffer(sample.data(), sample.size(), "f", nullptr, failing_write, nullptr,
                             nullptr),
       PIXLORE_ERROR_WRITE},
      {"no reason for an unopenable file's record",
       pixlore_record_unopenable("f", nullptr, nullptr, append_to, &line, nullptr),
       PIXLORE_ERROR_INVALID},
      {"no reason an unopenable file",
       pixlore_json_unopenable("f", nullptr, nullptr, append_to, &line, nullptr),
       PIXLORE_ERROR_INVALID},
      {"no write function for an unopenable file",
       pixlore_json_unopenable("f", "Is a directory", nullptr, nullptr, nullptr, nullptr),
       PIXLORE_ERROR_INVALID},
      {"an unknown id ignored for an unopenable file",
       pixlore_json_unopenable("f", "Is a directory", &unknown_id, append_to, &line, nullptr),
       PIXLORE_ERROR_INVALID},
      {"the write of an unopenable file's line fails",
       pixlore_json_unopenable("f", "Is a directory", nullptr, failing_write, nullptr, nullptr),
       PIXLORE_ERROR_WRITE},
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
  // Results are gathered first and compared here, so one wrong result does not keep the others
  // from being checked.
  for (const call& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
  EXPECT_EQ(calls, 1) << "findings told after the callback asked to stop";
  EXPECT_EQ(frame_calls, 1) << "frames told after the callback asked to stop";
}

// A callback that asks to stop is told nothing more, and the summary of a
// check cut short is left as the caller had it.
TEST(CApi, StoppedCheckTellsNoMoreAndLeavesTheSummary) {
  const std::string cut = gif::small_example().substr(0, 40);
  // Makes sure that the file has a second finding to hold back. With only one, a count of 1 would
  // prove nothing about stopping.
  ASSERT_GE(check_buffer(cut).findings.size(), 2u);
  int calls = 0;
  pixlore_summary summary{};
  // A value that no check returns, so any write to the summary would be noticed.
  summary.status = -99;
  EXPECT_EQ(pixlore_check_buffer(cut.data(), cut.size(), nullptr, stop_at_first, &calls, &summary),
            PIXLORE_ERROR_STOPPED);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(summary.status, -99);
}

// A line with no name is the line of "-", as of standard input.
TEST(CApi, NullNameIsWrittenAsStandardInput) {
  const std::string sample = gif::small_example();
  std::string unnamed;
  EXPECT_EQ(pixlore_json_buffer(sample.data(), sample.size(), nullptr, nullptr, append_to, &unnamed,
                                nullptr),
            PIXLORE_FLAGGED);
  EXPECT_EQ(unnamed, json_from_buffer(sample, "-").line);
  // Being equal to the line for "-" would also hold if both were written wrongly in the same way,
  // so the start is checked against a literal too.
  EXPECT_TRUE(unnamed.starts_with("{\"file\":\"-\",")) << unnamed;
}

TEST(CApi, VerdictsResultTextsAndVersion) {
  // Indexed by status. 2 and 3 are different statuses that share the word "truncated", so the word
  // alone does not give the status back.
  const char* const verdicts[] = {"ok",        "rejected", "truncated",
                                  "truncated", "flagged",  "unreadable"};
  for (int status = 0; status <= 5; ++status) {
    EXPECT_STREQ(pixlore_verdict(status), verdicts[status]);
    EXPECT_STREQ(pixlore_result_text(status), verdicts[status]);
  }
  // Outside 0 to 5 there is no verdict and the answer is null. pixlore_result_text differs: it
  // also has words for the negative error codes, and "unknown result" for a number it does not
  // know.
  EXPECT_EQ(pixlore_verdict(-1), nullptr);
  EXPECT_EQ(pixlore_verdict(6), nullptr);
  EXPECT_STREQ(pixlore_result_text(PIXLORE_ERROR_WRITE), "the write callback failed");
  EXPECT_STREQ(pixlore_result_text(PIXLORE_ERROR_STOPPED), "stopped by the finding callback");
  EXPECT_STREQ(pixlore_result_text(-99), "unknown result");
  // The program and the library must name the same version, since the program prints its own and
  // pixlore_version gives the library's.
  EXPECT_EQ(run_pixlor({"--version"}).out, std::string("pixlor ") + pixlore_version() + "\n");
}

// ---- many threads at once ----

TEST(CApi, ManyChecksOnManyThreadsGiveTheResultsOfOne) {
  // What a single thread gets for each input, worked out before any other thread starts. The
  // threads only read it, so it needs no lock.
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
  // One counter for each thread, all made in advance. No two threads write the same element and
  // the vector does not grow, so no lock is needed here either.
  std::vector<int> mismatches(thread_count, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    // The locals are captured by reference, which is valid because the threads are joined before
    // the function ends. `t` is copied, since the loop changes it while the thread runs.
    threads.emplace_back([&, t] {
      const std::vector<named_input> mine = inputs();
      for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < mine.size(); ++i) {
          // Each thread starts at another input, so that different files
          // are checked at the same moment.
          const std::size_t k = (i + static_cast<std::size_t>(t)) % mine.size();
          // Even rounds read a stream and odd rounds a buffer, while the expected line came from a
          // stream. Each odd round therefore also checks that the two forms agree. With the 8
          // inputs, thread 3 starts at input 3 and reaches input 1 when i is 6.
          const api_json line = round % 2 == 0 ? json_from_stream(mine[k].bytes, mine[k].name)
                                               : json_from_buffer(mine[k].bytes, mine[k].name);
          const api_check check = check_buffer(mine[k].bytes);
          if (line.line != expected[k].line.line || line.result != expected[k].line.result ||
              check.findings != expected[k].check.findings ||
              check.summary.warnings != expected[k].check.summary.warnings) {
            // Mismatches are counted here and judged after the join, so a failure is reported once
            // for each thread and not once for each round.
            ++mismatches[static_cast<std::size_t>(t)];
          }
        }
      }
    });
  }
  // Joining comes before the counters are read: it makes each thread's writes visible here, and a
  // std::thread destroyed while still joinable would end the program.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < thread_count; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0);
}

}  // namespace
