/* libpixlore: checks GIF files as viewers read them, from bytes in memory
 * or from a read callback, and tells what it finds through callbacks.
 *
 * Every name is pixlore_ or PIXLORE_. There is no global state: every call
 * is reentrant and may run on many threads at once. The library never
 * aborts and never keeps memory past a call; what it allocates during a
 * call does not grow with the file. The caller owns all memory: what a
 * callback receives is valid during that callback only.
 *
 * Return values: 0 to 5 are the file's status, the exit status pixlor's
 * check and JSON modes give the file; a negative value is an error of the
 * call (PIXLORE_ERROR_...), and then no status is known. */
#ifndef PIXLORE_PIXLORE_H
#define PIXLORE_PIXLORE_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define PIXLORE_API __attribute__((visibility("default")))
#else
#define PIXLORE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version, as pixlor --version and the JSON's "pixlor" key
 * give it. */
#define PIXLORE_VERSION_MAJOR 1
#define PIXLORE_VERSION_MINOR 2
#define PIXLORE_VERSION_PATCH 0
#define PIXLORE_VERSION_STRING "1.2.0"

/* A file's status, worst last as pixlor ranks them: 5, 1, 2, 3, 4, 0. */
enum pixlore_status {
  PIXLORE_OK = 0,                /* no error (warnings may have been told) */
  PIXLORE_REJECTED = 1,          /* not a GIF (does not start with "GIF") */
  PIXLORE_TRUNCATED_IN_DATA = 2, /* the file ends inside a data sub-block */
  PIXLORE_TRUNCATED = 3,         /* the file ends elsewhere before the trailer */
  PIXLORE_FLAGGED = 4,           /* at least one error (strict: one finding) */
  PIXLORE_UNREADABLE = 5         /* a read failed */
};

/* Errors of a call. */
enum pixlore_error {
  PIXLORE_ERROR_INVALID = -1, /* a null pointer where one is needed, or a bad option */
  PIXLORE_ERROR_STOPPED = -2, /* the finding callback asked to stop */
  PIXLORE_ERROR_WRITE = -3,   /* the write callback failed */
  PIXLORE_ERROR_MEMORY = -4,  /* out of memory */
  PIXLORE_ERROR_INTERNAL = -5 /* a fault inside the library */
};

enum pixlore_severity {
  PIXLORE_SEVERITY_ERROR = 0,  /* viewers will show the file wrong, in part, or not at all */
  PIXLORE_SEVERITY_WARNING = 1 /* a departure from the format that viewers cope with */
};

/* How to check. Fill one with pixlore_options_init, then set what you
 * need; a null pointer where options are taken means the defaults. */
typedef struct pixlore_options {
  size_t size;        /* sizeof (pixlore_options), set by pixlore_options_init */
  int strict;         /* nonzero: every warning counts as an error for the status */
  const char *ignore; /* ids left out of the findings, the counts and the status,
                         separated by commas ("gce-unused,lzw-extra"); null for
                         none; an unknown id is PIXLORE_ERROR_INVALID */
  int colors;         /* JSON: nonzero lists each colour table's entries */
  int brief;          /* JSON: nonzero leaves out "blocks" */
  /* Added after 1.2.0: a caller built against the older pixlore.h sets a
   * smaller size, and these keep their defaults. */
  const char *error;   /* ids whose warnings count as errors, as ignore takes
                          them; null for none */
  uint64_t max_pixels; /* 0 for none; past it (the canvas or an image), the
                          error "over-limit" and nothing more is read */
  uint64_t max_frames; /* 0 for none; the same past this many images */
  uint64_t max_bytes;  /* 0 for none; the same at the byte past this many */
} pixlore_options;

/* One finding, as pixlor's check mode and JSON tell it. */
typedef struct pixlore_finding {
  const char *id;      /* stable, as "gce-size" */
  int severity;        /* PIXLORE_SEVERITY_ERROR or PIXLORE_SEVERITY_WARNING */
  int64_t offset;      /* 0-based byte offset into the file */
  const char *message; /* one line, as the JSON's "message" */
} pixlore_finding;

/* What is known of a file once it has been checked: the JSON's "summary",
 * its status and what its first bytes say. */
typedef struct pixlore_summary {
  int status;          /* 0 to 5, as the call returned */
  const char *verdict; /* "ok", "flagged", "truncated", "rejected" or "unreadable" */
  int64_t bytes;       /* the bytes read */
  int version_read;    /* nonzero when the 6 bytes of signature and version were read */
  char version[7];     /* those bytes as read ("GIF89a"), then a NUL */
  int screen_read;     /* nonzero when the logical screen descriptor was read */
  uint16_t width;      /* the logical screen's */
  uint16_t height;
  int64_t images;
  int32_t loop_count;  /* of the first loop extension, 0 = forever; -1 when none */
  int64_t duration_cs; /* the sum of the images' delays */
  int64_t played_ms;   /* the same as browsers play it (a delay of 0 or 1 is 100 ms) */
  int64_t comments;
  int64_t errors; /* findings counted, ignored ids left out */
  int64_t warnings;
} pixlore_summary;

/* Called for each finding, in file order. Return 0 to go on; any other
 * value stops the check, which then returns PIXLORE_ERROR_STOPPED. */
typedef int (*pixlore_finding_fn)(void *user, const pixlore_finding *finding);

/* Fills `buffer` with up to `capacity` bytes of the file. Returns how many,
 * 0 at the end of the file, or -1 after a failure with errno set to its
 * reason (the "read-error" finding words it; EIO when errno is 0). */
typedef int64_t (*pixlore_read_fn)(void *source, void *buffer, size_t capacity);

/* Writes all `size` bytes of `data`. Returns 0, or nonzero when it failed. */
typedef int (*pixlore_write_fn)(void *sink, const char *data, size_t size);

/* The library's version, PIXLORE_VERSION_STRING of its build ("1.2.0"). */
PIXLORE_API const char *pixlore_version(void);

/* The verdict of a status ("ok" for 0, "truncated" for 2 and 3, ...), or
 * null for a value that is no status. */
PIXLORE_API const char *pixlore_verdict(int status);

/* A short text for a return value: the verdict of a status, what went
 * wrong for an error ("invalid argument or option", ...). Never null. */
PIXLORE_API const char *pixlore_result_text(int result);

/* The defaults: nothing strict, ignored or raised, no colours, every
 * block, no limit. */
PIXLORE_API void pixlore_options_init(pixlore_options *options);

/* Checks the `size` bytes at `data` (null only when `size` is 0). Calls
 * `on_finding` (may be null) with `user` for each finding, fills `summary`
 * (may be null) and returns the file's status or an error. */
PIXLORE_API int pixlore_check_buffer(const void *data, size_t size, const pixlore_options *options,
                                     pixlore_finding_fn on_finding, void *user,
                                     pixlore_summary *summary);

/* pixlore_check_buffer on the bytes `read` gives from `source`, read once,
 * strictly forward, in pieces of the library's choosing. A file that is not
 * a GIF is read to its end all the same, for its size. */
PIXLORE_API int pixlore_check_stream(pixlore_read_fn read, void *source,
                                     const pixlore_options *options, pixlore_finding_fn on_finding,
                                     void *user, pixlore_summary *summary);

/* Checks the `size` bytes at `data` and writes the file's JSON line, named
 * `name` (null: "-"), byte for byte what `pixlor -j` prints for it, ended
 * by a newline. The line goes to `write` with `sink` in pieces as it is
 * made, never held whole. Fills `summary` (may be null) and returns the
 * file's status or an error. */
PIXLORE_API int pixlore_json_buffer(const void *data, size_t size, const char *name,
                                    const pixlore_options *options, pixlore_write_fn write,
                                    void *sink, pixlore_summary *summary);

/* pixlore_json_buffer on the bytes `read` gives from `source`. */
PIXLORE_API int pixlore_json_stream(pixlore_read_fn read, void *source, const char *name,
                                    const pixlore_options *options, pixlore_write_fn write,
                                    void *sink, pixlore_summary *summary);

/* The JSON line of a file that could not be opened, named `name` (null:
 * "-"), for `reason`, the system's words for why (strerror of its errno):
 * byte for byte what `pixlor -j` prints for it, ended by a newline, written
 * to `write` with `sink`. Fills `summary` (may be null; its bytes are -1)
 * and returns the file's status or an error. */
PIXLORE_API int pixlore_json_unopenable(const char *name, const char *reason,
                                        const pixlore_options *options, pixlore_write_fn write,
                                        void *sink, pixlore_summary *summary);

/* The JSON line as a record: the same values in the same order, as tokens
 * that a reader turns into its own objects without parsing text. Each token
 * is one byte, PIXLORE_TOKEN_..., and what its comment says follows it;
 * numbers are little-endian. An object holds, for each member, a
 * PIXLORE_TOKEN_KEY and its value; an array holds values; each ends with
 * PIXLORE_TOKEN_END. A record is one value, the line's object. */
enum pixlore_token {
  PIXLORE_TOKEN_NULL = 0,
  PIXLORE_TOKEN_FALSE = 1,
  PIXLORE_TOKEN_TRUE = 2,
  PIXLORE_TOKEN_INTEGER = 3,    /* 8 bytes: a signed 64-bit integer */
  PIXLORE_TOKEN_STRING = 4,     /* 4 bytes: a length n (unsigned); n bytes of UTF-8 */
  PIXLORE_TOKEN_WORD = 5,       /* 1 byte: i; the string pixlore_word(i) */
  PIXLORE_TOKEN_FINDING_ID = 6, /* 1 byte: i; the string pixlore_finding_id(i) */
  PIXLORE_TOKEN_KEY = 7,        /* 1 byte: i; the next value's key, pixlore_word(i) */
  PIXLORE_TOKEN_OBJECT = 8,     /* an object begins */
  PIXLORE_TOKEN_ARRAY = 9,      /* an array begins */
  PIXLORE_TOKEN_END = 10        /* the innermost object or array ends */
};

/* pixlore_json_buffer's line as a record, written to `write` with `sink` in
 * pieces as it is made. */
PIXLORE_API int pixlore_record_buffer(const void *data, size_t size, const char *name,
                                      const pixlore_options *options, pixlore_write_fn write,
                                      void *sink, pixlore_summary *summary);

/* pixlore_json_stream's line as a record. */
PIXLORE_API int pixlore_record_stream(pixlore_read_fn read, void *source, const char *name,
                                      const pixlore_options *options, pixlore_write_fn write,
                                      void *sink, pixlore_summary *summary);

/* pixlore_json_unopenable's line as a record. */
PIXLORE_API int pixlore_record_unopenable(const char *name, const char *reason,
                                          const pixlore_options *options, pixlore_write_fn write,
                                          void *sink, pixlore_summary *summary);

/* The words of records, numbered from 0 to pixlore_word_count() - 1: the
 * JSON line's keys and the strings its values take from a fixed set. */
PIXLORE_API size_t pixlore_word_count(void);

/* The word numbered `index` ("offset"), or null past the last. */
PIXLORE_API const char *pixlore_word(size_t index);

/* The finding ids, numbered from 0 to pixlore_finding_count() - 1. */
PIXLORE_API size_t pixlore_finding_count(void);

/* The id numbered `index` ("cannot-open"), or null past the last. */
PIXLORE_API const char *pixlore_finding_id(size_t index);

/* The severity the finding numbered `index` is told with
 * (PIXLORE_SEVERITY_ERROR or PIXLORE_SEVERITY_WARNING; stray-data, a
 * warning, is told as an error when an image follows it), or
 * PIXLORE_ERROR_INVALID past the last. */
PIXLORE_API int pixlore_finding_severity(size_t index);

/* Whether every id of `ids`, separated by commas as pixlore_options'
 * ignore takes them, is a finding's: returns 0 when all are (a null `ids`
 * holds none), else PIXLORE_ERROR_INVALID with the first that is not at
 * `ids + *offset`, `*length` bytes long (either pointer may be null). */
PIXLORE_API int pixlore_validate_ids(const char *ids, size_t *offset, size_t *length);

/* The worse of two statuses, as pixlor ranks a run's files (worst first:
 * 5, 1, 2, 3, 4, 0), or PIXLORE_ERROR_INVALID when either is no status. */
PIXLORE_API int pixlore_worse_status(int a, int b);

/* Frames as browsers show them, each the picture `pixlor --frames` writes
 * of it: the whole canvas once the image is drawn over what the frame
 * before it left. The canvas is the logical screen grown to hold the first
 * image; it starts transparent black. */
typedef struct pixlore_frame {
  int64_t number; /* the image's, from 1 */
  int64_t offset; /* its descriptor's */
  uint32_t width; /* the canvas's, the same for every frame of a file */
  uint32_t height;
  /* width x height pixels, row by row, 4 bytes each: red, green, blue and
   * alpha, not premultiplied. */
  const uint8_t *rgba;
  /* Null when the image's data reach all its pixels; else its damage map,
   * as rgba: the pixels they never reach painted opaque magenta
   * (255, 0, 255, 255) where (x + y) % 4 is 0 or 1, dark magenta
   * (96, 0, 96, 255) elsewhere. */
  const uint8_t *damage;
  int64_t left; /* the image, as its descriptor places it */
  int64_t top;
  int64_t image_width;
  int64_t image_height;
  int64_t pixels_shown;  /* of those image_width x image_height, the pixels its data reach */
  int32_t delay_cs;      /* its graphic control's delay; -1 when it has none */
  int disposal;          /* its graphic control's disposal field, 0 to 7 */
  int transparent_index; /* -1 when none */
} pixlore_frame;

/* What a file's frames come to, beside its summary. */
typedef struct pixlore_frames_summary {
  uint32_t width; /* the canvas the first image gives; 0 x 0 before any */
  uint32_t height;
  /* nonzero: width x height is over the limit, and no frame was told; or
   * with the copy that a frame's disposal 3 keeps of its area, it would be,
   * and no frame was told from that one on */
  int refused;
  int64_t frames;  /* the frames told */
  int64_t damaged; /* those of them with a damage map */
  /* Where browsers stop reading the file, as pixlor --frames words it
   * ("browsers stop at the stray data at offset 40"); "" when they read it
   * to its end. */
  char stopped[128];
} pixlore_frames_summary;

/* Called for each frame, in file order; what it points to is valid during
 * the call only. Return 0 to go on; any other value stops, and the call
 * returns PIXLORE_ERROR_STOPPED. */
typedef int (*pixlore_frame_fn)(void *user, const pixlore_frame *frame);

/* Decodes and composes the frames of the `size` bytes at `data` (null only
 * when `size` is 0) as `pixlor --frames` does, up to where browsers stop
 * reading, and calls `on_frame` (may be null) with `user` for each. A canvas
 * of more than `max_pixels` pixels (0: 64,000,000, as pixlor's
 * --max-pixels) is refused before it is allocated, and so is a frame's copy
 * for disposal 3 that would take the two past it. Memory is the canvas,
 * its damage map, one frame's area and one row. The options' strict and
 * ignore apply to the status. Fills `summary` and `frames` (either may be
 * null) and returns the file's status as pixlor --frames gives it
 * (PIXLORE_REJECTED for a refused canvas) or an error. */
PIXLORE_API int pixlore_frames_buffer(const void *data, size_t size, const pixlore_options *options,
                                      uint64_t max_pixels, pixlore_frame_fn on_frame, void *user,
                                      pixlore_summary *summary, pixlore_frames_summary *frames);

/* pixlore_frames_buffer on the bytes `read` gives from `source`. */
PIXLORE_API int pixlore_frames_stream(pixlore_read_fn read, void *source,
                                      const pixlore_options *options, uint64_t max_pixels,
                                      pixlore_frame_fn on_frame, void *user,
                                      pixlore_summary *summary, pixlore_frames_summary *frames);

/* One change of a mended copy, as a line of `pixlor --fix` tells it
 * ("NAME:OFFSET: fixed: WHAT [ID]"): a finding the copy answers, or an
 * error it keeps ("not fixed"). */
typedef struct pixlore_change {
  const char *id;   /* the finding's ("lzw-short") */
  int64_t offset;   /* in the file mended */
  int fixed;        /* nonzero: mended; 0: the copy keeps the error */
  const char *what; /* what the copy holds, or why it is left, as the line words it */
} pixlore_change;

/* Called for each change, in the order of their offsets, before any byte
 * of the copy is written; what it points to is valid during the call
 * only. Return 0 to go on; any other value stops, and the call returns
 * PIXLORE_ERROR_STOPPED. */
typedef int (*pixlore_change_fn)(void *user, const pixlore_change *change);

/* Mends the `size` bytes at `data` (null only when `size` is 0) as
 * `pixlor --fix` does: a copy that browsers show whole, keeping every frame
 * and pixel they showed, its blocks without a fault byte for byte. Calls
 * `on_change` (may be null) with `user` for each change, then writes the
 * copy to `write` with `sink` in pieces as it is made, never held whole.
 * Fills `summary` (may be null) with the copy's own check, as the last line
 * of pixlor --fix gives it, and returns the status pixlor --fix gives the
 * file: 0 when the copy has no error, 4 when it keeps one. A file that is
 * not a GIF gets no copy: nothing is written, `summary` is the file's own,
 * and the call returns PIXLORE_REJECTED. pixlor --fix takes none of the
 * check's options, and neither does this call. */
PIXLORE_API int pixlore_fix_buffer(const void *data, size_t size, pixlore_write_fn write,
                                   void *sink, pixlore_change_fn on_change, void *user,
                                   pixlore_summary *summary);

#ifdef __cplusplus
}
#endif

#endif /* PIXLORE_PIXLORE_H */
