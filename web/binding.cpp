// The module's C side: the C API's calls as the page and pixlore.mjs make
// them, each on a job whose bytes, output and frames the JavaScript side
// keeps (web/imports.js). Nothing is kept here between calls.
#include <emscripten.h>
#include <pixlore/pixlore.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" {

// web/imports.js: what each job reads, writes and is told.
std::int32_t pixlore_web_read(std::int32_t job, void* buffer, std::int32_t capacity);
std::int32_t pixlore_web_write(std::int32_t job, const char* data, std::int32_t size);
std::int32_t pixlore_web_frame(std::int32_t job, const std::uint8_t* rgba,
                               const std::uint8_t* damage, std::uint32_t width,
                               std::uint32_t height, double number, double offset, double left,
                               double top, double image_width, double image_height,
                               double pixels_shown, std::int32_t delay_cs, std::int32_t disposal,
                               std::int32_t transparent_index);
void pixlore_web_frames_end(std::int32_t job, std::uint32_t width, std::uint32_t height,
                            std::int32_t refused, double frames, double damaged,
                            const char* stopped);
void pixlore_web_change(std::int32_t job, double offset, std::int32_t fixed, const char* what,
                        const char* id);
void pixlore_web_summary(std::int32_t job, std::int32_t status, const char* verdict, double bytes,
                         const char* version, std::int32_t width, std::int32_t height,
                         double images, double played_ms, double errors, double warnings);

}  // extern "C"

namespace {

constexpr std::int32_t largest_read = 1 << 20;

std::int32_t job_of(void* pointer) {
  return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(pointer));
}

void* as_pointer(std::int32_t job) { return reinterpret_cast<void*>(std::intptr_t{job}); }

std::int64_t read_job(void* job, void* buffer, std::size_t capacity) {
  const std::int32_t got = pixlore_web_read(
      job_of(job), buffer,
      static_cast<std::int32_t>(capacity < largest_read ? capacity : largest_read));
  // The JavaScript side keeps the source's own error for the caller.
  if (got < 0) errno = EIO;
  return got;
}

int write_job(void* job, const char* data, std::size_t size) {
  return pixlore_web_write(job_of(job), data, static_cast<std::int32_t>(size));
}

// Numbers past 32 bits cross to JavaScript as doubles, exact below 2^53.
int frame_to_job(void* job, const pixlore_frame* f) {
  return pixlore_web_frame(
      job_of(job), f->rgba, f->damage, f->width, f->height, static_cast<double>(f->number),
      static_cast<double>(f->offset), static_cast<double>(f->left), static_cast<double>(f->top),
      static_cast<double>(f->image_width), static_cast<double>(f->image_height),
      static_cast<double>(f->pixels_shown), f->delay_cs, f->disposal, f->transparent_index);
}

int change_to_job(void* job, const pixlore_change* c) {
  pixlore_web_change(job_of(job), static_cast<double>(c->offset), c->fixed, c->what, c->id);
  return 0;
}

pixlore_options options_of(int strict, const char* ignore, const char* error, double max_pixels,
                           double max_frames, double max_bytes, int colors, int brief) {
  pixlore_options options;
  pixlore_options_init(&options);
  options.strict = strict;
  options.ignore = ignore;
  options.error = error;
  options.max_pixels = static_cast<std::uint64_t>(max_pixels);
  options.max_frames = static_cast<std::uint64_t>(max_frames);
  options.max_bytes = static_cast<std::uint64_t>(max_bytes);
  options.colors = colors;
  options.brief = brief;
  return options;
}

}  // namespace

extern "C" {

// The JSON line of the bytes job `job` gives, written to it, as
// pixlore_json_stream writes it; returns the file's status or an error.
EMSCRIPTEN_KEEPALIVE int pixlore_web_json(std::int32_t job, const char* name, int strict,
                                          const char* ignore, const char* error, double max_pixels,
                                          double max_frames, double max_bytes, int colors,
                                          int brief) {
  const pixlore_options options =
      options_of(strict, ignore, error, max_pixels, max_frames, max_bytes, colors, brief);
  return pixlore_json_stream(read_job, as_pointer(job), name, &options, write_job, as_pointer(job),
                             nullptr);
}

// The frames of the bytes job `job` gives, each told to it, then what they
// came to; returns the file's status or an error.
EMSCRIPTEN_KEEPALIVE int pixlore_web_frames(std::int32_t job, int strict, const char* ignore,
                                            const char* error, double max_pixels, double max_frames,
                                            double max_bytes) {
  // As pixlor --frames: the canvas has its own bound, the checks none of pixels.
  const pixlore_options options = options_of(strict, ignore, error, 0, max_frames, max_bytes, 0, 0);
  pixlore_frames_summary frames;
  const int result = pixlore_frames_stream(read_job, as_pointer(job), &options,
                                           static_cast<std::uint64_t>(max_pixels), frame_to_job,
                                           as_pointer(job), nullptr, &frames);
  if (result >= 0) {
    pixlore_web_frames_end(job, frames.width, frames.height, frames.refused,
                           static_cast<double>(frames.frames), static_cast<double>(frames.damaged),
                           frames.stopped);
  }
  return result;
}

// The mended copy of the `size` bytes at `data`, written to job `job`,
// each change told to it, then the copy's summary; returns the status
// pixlor --fix gives the file, or an error.
EMSCRIPTEN_KEEPALIVE int pixlore_web_fix(std::int32_t job, const void* data, std::size_t size) {
  pixlore_summary summary;
  const int result = pixlore_fix_buffer(data, size, write_job, as_pointer(job), change_to_job,
                                        as_pointer(job), &summary);
  if (result >= 0) {
    pixlore_web_summary(job, summary.status, summary.verdict, static_cast<double>(summary.bytes),
                        summary.version, summary.width, summary.height,
                        static_cast<double>(summary.images), static_cast<double>(summary.played_ms),
                        static_cast<double>(summary.errors), static_cast<double>(summary.warnings));
  }
  return result;
}

}  // extern "C"
