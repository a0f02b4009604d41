// Fuzz target: the C API's stream calls under a read callback that hands the
// file out in reads of odd sizes, comes back short, and fails. The first
// byte is the length (0 to 15) of a plan, the plan's bytes follow, then the
// file. Read n follows the plan's byte n (the plan then ends: the rest in
// one read): 0 fails with errno EIO, 1 fails leaving errno 0, 2 returns a
// negative value other than -1, 3 returns more than was asked for; any other
// byte b hands out up to b / 8 + 1 bytes. Beyond "no crash": the callback is
// never called again after an end or a failure, nor with no room; a stream
// read to its end gives what the same bytes in memory give (result,
// summary, findings, JSON line); one whose read failed is unreadable, its
// last finding a read-error where the bytes read end, and stays unreadable
// with that id ignored. Then the finding callback stops the check, and the
// write callback fails, each at a point the plan gives: nothing is called
// after either.

#include <pixlore/pixlore.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_stream: %s\n", what);
  std::abort();
}

struct planned_source {
  const std::uint8_t* plan;
  std::size_t plan_size;
  const std::uint8_t* data;
  std::size_t size;
  std::size_t reads = 0;
  std::size_t handed_out = 0;
  bool over = false;    // it returned 0 or failed
  bool failed = false;  // it failed
};

std::int64_t planned_read(void* from, void* buffer, std::size_t capacity) {
  auto& s = *static_cast<planned_source*>(from);
  if (s.over) fail("read after the stream ended or failed");
  if (capacity == 0) fail("read with no room");
  const std::size_t rest = s.size - s.handed_out;
  std::size_t most = rest;
  if (s.reads < s.plan_size) {
    const std::uint8_t step = s.plan[s.reads];
    ++s.reads;
    if (step <= 3) {
      s.over = s.failed = true;
      errno = step == 0 ? EIO : 0;
      if (step == 2) return -7;
      if (step == 3) return static_cast<std::int64_t>(capacity) + 1;
      return -1;
    }
    most = step / 8 + 1u;
  }
  const std::size_t n = std::min({capacity, rest, most});
  std::memcpy(buffer, s.data + s.handed_out, n);
  s.handed_out += n;
  if (n == 0) s.over = true;
  return static_cast<std::int64_t>(n);
}

struct told_finding {
  std::string id;
  std::int64_t offset;
  std::string message;
  bool operator==(const told_finding&) const = default;
};

int keep_finding(void* user, const pixlore_finding* f) {
  static_cast<std::vector<told_finding>*>(user)->push_back({f->id, f->offset, f->message});
  return 0;
}

int append_line(void* sink, const char* data, std::size_t size) {
  static_cast<std::string*>(sink)->append(data, size);
  return 0;
}

bool same_summary(const pixlore_summary& a, const pixlore_summary& b) {
  return a.status == b.status && a.bytes == b.bytes && a.version_read == b.version_read &&
         std::memcmp(a.version, b.version, sizeof a.version) == 0 &&
         a.screen_read == b.screen_read && a.width == b.width && a.height == b.height &&
         a.images == b.images && a.loop_count == b.loop_count && a.duration_cs == b.duration_cs &&
         a.played_ms == b.played_ms && a.comments == b.comments && a.errors == b.errors &&
         a.warnings == b.warnings;
}

// The largest pixel index counted (lzw-index) may still depend on where
// reads split the data; its own target holds the decoder to it. Left out
// here, so that the comparison holds everything else to the bytes.
pixlore_options compared_options(const char* ignored) {
  pixlore_options options;
  pixlore_options_init(&options);
  options.ignore = ignored;
  return options;
}

struct stopping_callback {
  int stop_at;
  int calls = 0;
  bool called_after = false;
};

int stop_at_nth(void* user, const pixlore_finding*) {
  auto& s = *static_cast<stopping_callback*>(user);
  if (s.calls >= s.stop_at) s.called_after = true;
  return ++s.calls == s.stop_at ? 1 : 0;
}

struct failing_sink {
  int fail_at;
  int calls = 0;
  bool called_after = false;
};

int fail_at_nth(void* sink, const char*, std::size_t) {
  auto& s = *static_cast<failing_sink*>(sink);
  if (s.calls >= s.fail_at) s.called_after = true;
  return ++s.calls == s.fail_at ? 1 : 0;
}

void check_stream_against_buffer(const planned_source& fresh) {
  const pixlore_options options = compared_options("lzw-index");
  planned_source source = fresh;
  std::vector<told_finding> streamed;
  pixlore_summary streamed_summary;
  const int streamed_result = pixlore_check_stream(planned_read, &source, &options, keep_finding,
                                                   &streamed, &streamed_summary);
  if (!source.over) fail("the stream was not read to its end or its failure");

  if (source.failed) {
    if (streamed_result != PIXLORE_UNREADABLE) fail("a failed read is not unreadable");
    if (streamed.empty() || streamed.back().id != "read-error") fail("no read-error last");
    // Where the bytes read end, or before (the first bytes of a file are
    // read ahead to tell what it is).
    const std::int64_t at = streamed.back().offset;
    if (at != streamed_summary.bytes || at > static_cast<std::int64_t>(source.handed_out))
      fail("the read-error is not where the bytes read end");
    const pixlore_options ignoring = compared_options("lzw-index,read-error");
    planned_source again = fresh;
    if (pixlore_check_stream(planned_read, &again, &ignoring, nullptr, nullptr, nullptr) !=
        PIXLORE_UNREADABLE)
      fail("an ignored read-error made the file readable");
    return;
  }
  std::vector<told_finding> whole;
  pixlore_summary whole_summary;
  const int whole_result =
      pixlore_check_buffer(fresh.data, fresh.size, &options, keep_finding, &whole, &whole_summary);
  if (streamed_result != whole_result) fail("stream and buffer give different results");
  if (!same_summary(streamed_summary, whole_summary)) fail("stream and buffer summaries differ");
  if (streamed != whole) fail("stream and buffer findings differ");

  planned_source json_source = fresh;
  std::string streamed_line;
  std::string whole_line;
  if (pixlore_json_stream(planned_read, &json_source, "f", &options, append_line, &streamed_line,
                          nullptr) != whole_result ||
      pixlore_json_buffer(fresh.data, fresh.size, "f", &options, append_line, &whole_line,
                          nullptr) != whole_result)
    fail("a JSON call gives another result");
  if (streamed_line != whole_line) fail("stream and buffer JSON lines differ");
}

void check_callbacks_that_stop(const planned_source& fresh, int stop_at) {
  planned_source source = fresh;
  stopping_callback stopping{stop_at};
  const int result =
      pixlore_check_stream(planned_read, &source, nullptr, stop_at_nth, &stopping, nullptr);
  if (stopping.called_after) fail("the finding callback was called after it stopped the check");
  if ((stopping.calls == stop_at) != (result == PIXLORE_ERROR_STOPPED))
    fail("a stopped check is not told as stopped");

  planned_source json_source = fresh;
  failing_sink sink{stop_at};
  const int written =
      pixlore_json_stream(planned_read, &json_source, "f", nullptr, fail_at_nth, &sink, nullptr);
  if (sink.called_after) fail("the write callback was called after it failed");
  if ((sink.calls == stop_at) != (written == PIXLORE_ERROR_WRITE))
    fail("a failed write is not told as one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t plan_size = std::min<std::size_t>(data[0] % 16, size - 1);
  const planned_source fresh{data + 1, plan_size, data + 1 + plan_size, size - 1 - plan_size};
  check_stream_against_buffer(fresh);
  check_callbacks_that_stop(fresh, plan_size == 0 ? 1 : 1 + data[1] % 4);
  return 0;
}
