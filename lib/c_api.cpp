// The C API: the checks and the JSON line behind pixlore.h. Nothing here
// outlives a call, and no exception crosses into the caller's C.
#include <pixlore/pixlore.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "lib/api_call.h"
#include "lib/check/gif_check.h"
#include "lib/json_report.h"
#include "lib/line_words.h"

// The build fails here when the header's literal and the project's macro differ, so a version
// change has to touch both.
static_assert(std::string_view(PIXLORE_VERSION_STRING) == PIXLORE_VERSION,
              "pixlore.h's version is not the project's");

namespace pixlore {

namespace {

// Large reads keep a stream's check close to the cost of reading it.
constexpr std::size_t stream_buffer_size = 1 << 16;

// What the caller's read callback gives, as the input helpers take it.
struct stream_source {
  // A C callback has no captures, so the function and its `source` travel together behind the
  // single `void*` that `stream_input` hands back to `read_stream`.
  pixlore_read_fn read;
  void* source;
};

// Adapts the caller's callback to the reader that `stream_input` takes. Counts from 0 to
// `capacity` pass through unchanged, as does -1, the failure value. Anything else breaks the
// callback's contract and becomes -1 too.
std::int64_t read_stream(void* source, std::uint8_t* buffer, std::size_t capacity) {
  const auto* stream = static_cast<const stream_source*>(source);
  // Cleared first, so that a callback that returns -1 without setting `errno` does not leave an
  // older, unrelated error to be taken for its own.
  errno = 0;
  const std::int64_t got = stream->read(stream->source, buffer, capacity);
  if (got > static_cast<std::int64_t>(capacity) || got < -1) {
    // More than the buffer holds cannot have been written into it.
    errno = ERANGE;
    // With a `capacity` of 65536, a count of 65537 or of -2 ends here as a failed read, while
    // 65536 is still a full buffer.
    return -1;
  }
  return got;
}

// The same pairing for output. `json_line` keeps it on its stack and points the report's `sink` at
// it, so it has to outlive the last flush.
struct write_target {
  pixlore_write_fn write;
  void* sink;
};

// The caller's callback takes everything or fails: it has no way to tell of a partial write. Any
// non-zero answer therefore becomes -1 with `EIO`, and zero is told to the report as the whole of
// `size` written.
std::int64_t write_all(void* sink, const char* data, std::size_t size) {
  const auto* target = static_cast<const write_target*>(sink);
  if (target->write(target->sink, data, size) != 0) {
    errno = EIO;
    return -1;
  }
  return static_cast<std::int64_t>(size);
}

// The input of one call: bytes in memory, or a stream read through a
// buffer of fixed size.
struct api_input {
  // Members are initialised in the order they are declared, and `in` is built from `&stream` and
  // `buffer.get()`, so it has to stay last. For the same reason the object must stay where it was
  // built: a moved one would have `in` pointing at the old `stream`. The calls here pass it by
  // reference.
  stream_source stream{};
  std::unique_ptr<std::uint8_t[]> buffer;
  input_stream in;

  // Memory input borrows the caller's bytes, and `stream` and `buffer` stay empty.
  api_input(const void* data, std::size_t size)
      : in(memory_input(static_cast<const std::uint8_t*>(data), size)) {}

  // The allocation may throw, which is why the C functions build their input inside `guarded`: the
  // caller then gets PIXLORE_ERROR_MEMORY.
  api_input(pixlore_read_fn read, void* source)
      : stream{read, source},
        buffer(new std::uint8_t[stream_buffer_size]),
        in(stream_input(read_stream, &stream, buffer.get(), stream_buffer_size)) {}
};

// Watches the checks for the caller: keeps what the summary needs, hands
// each finding to the caller's callback, and passes everything on to the
// view that prints, when there is one.
struct caller_view final : check_sink {
  // Borrowed, and null when nobody prints. As the calls here are made, a view has either an
  // `inner` or a finding callback, not both, but the methods handle the two together.
  check_sink* inner;
  pixlore_finding_fn on_finding;
  void* user;
  // Set once the callback asks to stop and not cleared again. It silences later findings and makes
  // `call_result` answer PIXLORE_ERROR_STOPPED.
  bool stopped = false;
  // These three are copies, kept because `call_result` reads them after the checks have ended.
  // Until `finished` runs, `status` is `ok`.
  screen_facts screen_info;
  file_summary summary;
  exit_status status = exit_status::ok;

  caller_view(check_sink* printing, pixlore_finding_fn callback, void* callback_user)
      : inner(printing), on_finding(callback), user(callback_user) {
    // The checks see this view and not `inner`, so the wishes of `inner` have to be repeated here,
    // or it would not be given the colors or pixels it asked for.
    wants_colors = inner != nullptr && inner->wants_colors;
    wants_pixels = inner != nullptr && inner->wants_pixels;
  }

  // Recomputes `halted` after every event passed on, because `inner` may halt during any of them
  // and the checks look at this view's flag. It also keeps the caller's own stop in force when
  // `inner` has not halted.
  void follow_inner() { halted = stopped || (inner != nullptr && inner->halted); }

  void screen(const screen_facts& s) override {
    screen_info = s;
    if (inner != nullptr) inner->screen(s);
    follow_inner();
  }
  void image(const image_facts& i) override {
    if (inner != nullptr) inner->image(i);
    follow_inner();
  }
  void extension(const extension_facts& e) override {
    if (inner != nullptr) inner->extension(e);
    follow_inner();
  }
  void stray(std::int64_t offset, std::int64_t count) override {
    if (inner != nullptr) inner->stray(offset, count);
    follow_inner();
  }
  void trailer(std::int64_t offset) override {
    if (inner != nullptr) inner->trailer(offset);
    follow_inner();
  }
  void trailing_data(std::int64_t offset, std::int64_t count) override {
    if (inner != nullptr) inner->trailing_data(offset, count);
    follow_inner();
  }

  void image_data_start(const image_facts& i) override {
    if (inner != nullptr) inner->image_data_start(i);
    follow_inner();
  }
  void image_data(const std::uint8_t* bytes, std::size_t size) override {
    if (inner != nullptr) inner->image_data(bytes, size);
    follow_inner();
  }
  void image_cut_before_data(const image_facts& i) override {
    if (inner != nullptr) inner->image_cut_before_data(i);
    follow_inner();
  }

  // The callback hears of a finding before `inner` does. The finding it stops at still reaches
  // `inner`; later ones reach neither, so the callback is not called again after a non-zero
  // answer.
  void found(const finding& f) override {
    if (stopped) return;
    if (on_finding != nullptr) {
      // `told` lives on this stack frame: a callback that wants to keep the finding must copy it
      // out before it returns.
      const pixlore_finding told{
          finding_name(f.id),
          f.level == severity::error ? PIXLORE_SEVERITY_ERROR : PIXLORE_SEVERITY_WARNING, f.offset,
          f.message};
      stopped = on_finding(user, &told) != 0;
    }
    if (inner != nullptr) inner->found(f);
    follow_inner();
  }

  // The status and summary are kept even after a stop, but `inner` is then not told of an end, as
  // it has not seen all the findings.
  void finished(exit_status file_status, const file_summary& s) override {
    status = file_status;
    summary = s;
    if (inner != nullptr && !stopped) inner->finished(file_status, summary);
  }
};

// The options as the checks and the JSON line take them.
struct api_options {
  check_rules rules;
  json_options json;
};

// The size of pixlore_options in 1.2, the first release of it.
constexpr std::size_t oldest_options_size = offsetof(pixlore_options, brief) + sizeof(int);

// The options as the checks take them; false for options the caller got
// wrong.
bool read_options(const pixlore_options* given, api_options& options) {
  // Starting from the defaults gives every field a value, both when `given` is null and when it
  // comes from a shorter struct.
  pixlore_options chosen;
  pixlore_options_init(&chosen);
  if (given != nullptr) {
    // A caller of an older pixlore.h gives the fields it knows.
    if (given->size < oldest_options_size) return false;
    // Copies no more than both sides hold. A shorter struct leaves the fields past its end at
    // their defaults, and a longer one from a newer header has its tail ignored. The copy also
    // brings in the caller's `size`, so the next line puts the library's own back.
    std::memcpy(&chosen, given, std::min(given->size, sizeof chosen));
    chosen.size = sizeof chosen;
  }
  options.rules.strict = chosen.strict != 0;
  std::string_view unknown;
  // Both lists go through the same parser, into different sets. The unknown id it finds is dropped
  // here; `pixlore_validate_ids` is the call that tells where it stands. On false, `options` may
  // be half filled, so callers must not go on to use it.
  if (chosen.ignore != nullptr && !add_ignored_ids(chosen.ignore, options.rules.ignored, unknown))
    return false;
  if (chosen.error != nullptr && !add_ignored_ids(chosen.error, options.rules.raised, unknown))
    return false;
  options.rules.max_pixels = chosen.max_pixels;
  options.rules.max_frames = chosen.max_frames;
  options.rules.max_bytes = chosen.max_bytes;
  options.json.with_colors = chosen.colors != 0;
  options.json.brief = chosen.brief != 0;
  return true;
}

// The result of a call whose checks ran: the file's status, or why the
// caller did not get all of it.
int call_result(const caller_view& view, pixlore_summary* summary) {
  // After a stop the summary is left untouched, since the counts would cover just part of the
  // file.
  if (view.stopped) return PIXLORE_ERROR_STOPPED;
  if (summary != nullptr) fill_summary(view.status, view.screen_info, view.summary, *summary);
  return static_cast<int>(view.status);
}

// The checks of `input`, told to `inner` (may be null) and to the caller's
// finding callback.
int check(api_input& input, const pixlore_options* given, check_sink* inner,
          pixlore_finding_fn on_finding, void* user, pixlore_summary* summary) {
  // The options are read before the input is, so a call with bad options consumes nothing from the
  // caller's stream.
  api_options options;
  if (!read_options(given, options)) return PIXLORE_ERROR_INVALID;
  caller_view view(inner, on_finding, user);
  check_gif(input.in, view, options.rules, not_gif_size::read_to_end);
  return call_result(view, summary);
}

// The view that writes a file's line: make_json_line or make_record_line.
using line_maker = std::unique_ptr<check_sink> (*)(const char* name, report_output& out,
                                                   const json_options& options);

// Writes the line of the file `name`, which `run_checks(view, rules)`
// tells, as `make_line`'s view makes it.
template <typename Checks>
int json_line(line_maker make_line, const char* name, const pixlore_options* given,
              pixlore_write_fn write, void* sink, pixlore_summary* summary, Checks run_checks) {
  // The route shared by GIFs and by files that could not be opened: `run_checks` is the part that
  // differs. Locals are destroyed in reverse, so the view `line`, which was given `*out`, goes
  // before `out`, and `out` before the `target` its `sink` points to.
  api_options options;
  if (write == nullptr || !read_options(given, options)) return PIXLORE_ERROR_INVALID;
  write_target target{write, sink};
  // The output's buffer is too large for the stack of every thread.
  const auto out = std::make_unique<report_output>();
  out->write_some = write_all;
  out->sink = &target;
  // A null name is written as "-".
  const auto line = make_line(name != nullptr ? name : "-", *out, options.json);
  caller_view view(line.get(), nullptr, nullptr);
  run_checks(view, options.rules);
  // What is still buffered goes out before the result is formed. A failed write outranks the
  // file's status, and leaves the summary unfilled.
  if (!flush_report(*out)) return PIXLORE_ERROR_WRITE;
  return call_result(view, summary);
}

// Binds an opened input to `json_line`. The lambda holds `input` by reference, which is enough
// because it runs before this call returns.
int json(line_maker make_line, api_input& input, const char* name, const pixlore_options* given,
         pixlore_write_fn write, void* sink, pixlore_summary* summary) {
  return json_line(make_line, name, given, write, sink, summary,
                   [&input](check_sink& view, const check_rules& rules) {
                     // A stream tells no size: one that is no GIF is read to its end, so
                     // that its size is known as pixlor -j knows a file's.
                     check_gif(input.in, view, rules, not_gif_size::read_to_end);
                   });
}

// The argument test needs no guard, as it cannot throw. Building the input and everything after it
// can, so both stand inside `guarded`, which keeps exceptions from the C caller.
int line_of_buffer(line_maker make_line, const void* data, std::size_t size, const char* name,
                   const pixlore_options* options, pixlore_write_fn write, void* sink,
                   pixlore_summary* summary) {
  if (!valid_buffer(data, size)) return PIXLORE_ERROR_INVALID;
  return guarded([&] {
    api_input input(data, size);
    return json(make_line, input, name, options, write, sink, summary);
  });
}

int line_of_stream(line_maker make_line, pixlore_read_fn read, void* source, const char* name,
                   const pixlore_options* options, pixlore_write_fn write, void* sink,
                   pixlore_summary* summary) {
  if (read == nullptr) return PIXLORE_ERROR_INVALID;
  return guarded([&] {
    api_input input(read, source);
    return json(make_line, input, name, options, write, sink, summary);
  });
}

// There is no input to read here: `reason` takes its place, and is required, while `name` may
// still be null.
int line_of_unopenable(line_maker make_line, const char* name, const char* reason,
                       const pixlore_options* options, pixlore_write_fn write, void* sink,
                       pixlore_summary* summary) {
  if (reason == nullptr) return PIXLORE_ERROR_INVALID;
  return guarded([&] {
    return json_line(make_line, name, options, write, sink, summary,
                     [reason](check_sink& view, const check_rules& rules) {
                       check_unopenable_file(reason, view, rules);
                     });
  });
}

// Takes the statuses as one unbroken range from PIXLORE_OK to PIXLORE_UNREADABLE. A status added
// outside it would be refused by `pixlore_verdict` and `pixlore_worse_status`.
bool is_status(int value) { return value >= PIXLORE_OK && value <= PIXLORE_UNREADABLE; }

}  // namespace

// `out` is cleared first, so nothing from an earlier call survives in it. Flags become 0 or 1 for
// C. The version is copied by the size of the destination, so `screen.version` must be at least as
// large as `out.version`.
void fill_summary(exit_status status, const screen_facts& screen, const file_summary& summary,
                  pixlore_summary& out) {
  out = pixlore_summary{};
  out.status = static_cast<int>(status);
  out.verdict = verdict(status);
  out.bytes = summary.bytes;
  out.version_read = screen.version_read ? 1 : 0;
  std::memcpy(out.version, screen.version, sizeof out.version);
  out.screen_read = screen.screen_read ? 1 : 0;
  out.width = screen.width;
  out.height = screen.height;
  out.images = summary.images;
  out.loop_count = summary.loop_count;
  out.duration_cs = summary.duration_cs;
  out.played_ms = summary.played_ms;
  out.comments = summary.comments;
  out.errors = summary.errors;
  out.warnings = summary.warnings;
}

// Neither tests `data` nor catches exceptions: the C function that calls it has to use
// `valid_buffer` and `guarded` itself. No finding callback is given, so the result cannot be
// PIXLORE_ERROR_STOPPED.
int check_with_view(const void* data, std::size_t size, const pixlore_options* options,
                    check_sink& view, pixlore_summary* summary) {
  api_input input(data, size);
  return check(input, options, &view, nullptr, nullptr, summary);
}

// Has the same duties for its caller: a non-null `read`, and a `guarded` around the call, as the
// stream's buffer is allocated here.
int check_stream_with_view(pixlore_read_fn read, void* source, const pixlore_options* options,
                           check_sink& view, pixlore_summary* summary) {
  api_input input(read, source);
  return check(input, options, &view, nullptr, nullptr, summary);
}

}  // namespace pixlore

extern "C" {

const char* pixlore_version(void) { return PIXLORE_VERSION_STRING; }

// Null for anything that is not a status, error results included; the range test has to come
// before the cast.
const char* pixlore_verdict(int status) {
  if (!pixlore::is_status(status)) return nullptr;
  return pixlore::verdict(static_cast<pixlore::exit_status>(status));
}

// Errors are matched first, then the statuses through `pixlore_verdict`, whose null marks a number
// that is neither.
const char* pixlore_result_text(int result) {
  switch (result) {
    case PIXLORE_ERROR_INVALID: return "invalid argument or option";
    case PIXLORE_ERROR_STOPPED: return "stopped by the finding callback";
    case PIXLORE_ERROR_WRITE: return "the write callback failed";
    case PIXLORE_ERROR_MEMORY: return "out of memory";
    case PIXLORE_ERROR_INTERNAL: return "internal error";
    default: break;
  }
  const char* verdict = pixlore_verdict(result);
  return verdict != nullptr ? verdict : "unknown result";
}

// Setting `size` is what makes the struct usable: one left all zero would be refused by
// `read_options`, as 0 is below `oldest_options_size`.
void pixlore_options_init(pixlore_options* options) {
  if (options == nullptr) return;
  *options = pixlore_options{};
  options->size = sizeof *options;
}

// The summary is filled when the checks ran to a status, and left alone on an error result. An
// exception thrown by a C++ callback also ends in `guarded`, as an error.
int pixlore_check_buffer(const void* data, size_t size, const pixlore_options* options,
                         pixlore_finding_fn on_finding, void* user, pixlore_summary* summary) {
  if (!pixlore::valid_buffer(data, size)) return PIXLORE_ERROR_INVALID;
  return pixlore::guarded([&] {
    pixlore::api_input input(data, size);
    return pixlore::check(input, options, nullptr, on_finding, user, summary);
  });
}

int pixlore_check_stream(pixlore_read_fn read, void* source, const pixlore_options* options,
                         pixlore_finding_fn on_finding, void* user, pixlore_summary* summary) {
  if (read == nullptr) return PIXLORE_ERROR_INVALID;
  return pixlore::guarded([&] {
    pixlore::api_input input(read, source);
    return pixlore::check(input, options, nullptr, on_finding, user, summary);
  });
}

int pixlore_json_buffer(const void* data, size_t size, const char* name,
                        const pixlore_options* options, pixlore_write_fn write, void* sink,
                        pixlore_summary* summary) {
  return pixlore::line_of_buffer(pixlore::make_json_line, data, size, name, options, write, sink,
                                 summary);
}

int pixlore_json_stream(pixlore_read_fn read, void* source, const char* name,
                        const pixlore_options* options, pixlore_write_fn write, void* sink,
                        pixlore_summary* summary) {
  return pixlore::line_of_stream(pixlore::make_json_line, read, source, name, options, write, sink,
                                 summary);
}

int pixlore_json_unopenable(const char* name, const char* reason, const pixlore_options* options,
                            pixlore_write_fn write, void* sink, pixlore_summary* summary) {
  return pixlore::line_of_unopenable(pixlore::make_json_line, name, reason, options, write, sink,
                                     summary);
}

// The record calls differ from the JSON calls in the line maker alone; arguments, errors and
// summary are handled by the same code.
int pixlore_record_buffer(const void* data, size_t size, const char* name,
                          const pixlore_options* options, pixlore_write_fn write, void* sink,
                          pixlore_summary* summary) {
  return pixlore::line_of_buffer(pixlore::make_record_line, data, size, name, options, write, sink,
                                 summary);
}

int pixlore_record_stream(pixlore_read_fn read, void* source, const char* name,
                          const pixlore_options* options, pixlore_write_fn write, void* sink,
                          pixlore_summary* summary) {
  return pixlore::line_of_stream(pixlore::make_record_line, read, source, name, options, write,
                                 sink, summary);
}

int pixlore_record_unopenable(const char* name, const char* reason, const pixlore_options* options,
                              pixlore_write_fn write, void* sink, pixlore_summary* summary) {
  return pixlore::line_of_unopenable(pixlore::make_record_line, name, reason, options, write, sink,
                                     summary);
}

size_t pixlore_word_count(void) { return pixlore::word_count; }

const char* pixlore_word(size_t index) {
  // Each word's text is a literal: it ends with a NUL.
  if (index >= pixlore::word_count) return nullptr;
  return pixlore::word_texts[index].data();
}

size_t pixlore_finding_count(void) { return pixlore::finding_id_count; }

// The index is cast straight to the enum, so the ids must count up from 0 without gaps to
// `finding_id_count`.
const char* pixlore_finding_id(size_t index) {
  if (index >= pixlore::finding_id_count) return nullptr;
  return pixlore::finding_name(static_cast<pixlore::finding_id>(index));
}

// Tells the severity an id has by default; a call's `strict` or `error` options do not show here.
int pixlore_finding_severity(size_t index) {
  if (index >= pixlore::finding_id_count) return PIXLORE_ERROR_INVALID;
  return pixlore::default_severity(static_cast<pixlore::finding_id>(index)) ==
                 pixlore::severity::error
             ? PIXLORE_SEVERITY_ERROR
             : PIXLORE_SEVERITY_WARNING;
}

// Runs the parser that `read_options` uses, so a list accepted here is accepted there, and null
// counts as an empty choice in both. `offset` and `length` are written on failure alone. The
// subtraction holds because `unknown` is a view into `ids` itself.
int pixlore_validate_ids(const char* ids, size_t* offset, size_t* length) {
  if (ids == nullptr) return 0;
  std::uint64_t ignored = 0;
  std::string_view unknown;
  if (pixlore::add_ignored_ids(ids, ignored, unknown)) return 0;
  if (offset != nullptr) *offset = static_cast<std::size_t>(unknown.data() - ids);
  if (length != nullptr) *length = unknown.size();
  return PIXLORE_ERROR_INVALID;
}

// The test guards a table lookup: `worse` indexes its ranks by status. For 4 and 1 the ranks are 1
// and 4, so 1 is the worse although it is the smaller number.
int pixlore_worse_status(int a, int b) {
  if (!pixlore::is_status(a) || !pixlore::is_status(b)) return PIXLORE_ERROR_INVALID;
  return static_cast<int>(
      pixlore::worse(static_cast<pixlore::exit_status>(a), static_cast<pixlore::exit_status>(b)));
}

}  // extern "C"
