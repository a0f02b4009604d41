/* The anchor decoder for bench/run.sh: Wuffs' GIF decoder over one file,
 * read in 128 KiB pieces as pixlor reads it.
 *
 *   wuffs_gif frames FILE   the frame configs only (its structure walk)
 *   wuffs_gif decode FILE   every frame decoded into an indexed pixel buffer
 *
 * Prints the number of frames. Built by run.sh from the Wuffs single-file
 * release, which it includes (-include): the release is never part of the
 * repository or of the program. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { input_size = 1 << 17 };

struct source {
  int fd;
  wuffs_base__io_buffer buffer;
};

/* Moves what is unread to the front and reads more; 0 at a read error. */
static int refill(struct source* in) {
  if (in->buffer.meta.closed) return 0;
  wuffs_base__io_buffer__compact(&in->buffer);
  for (;;) {
    const ssize_t got = read(in->fd, in->buffer.data.ptr + in->buffer.meta.wi,
                             in->buffer.data.len - in->buffer.meta.wi);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 0;
    if (got == 0) in->buffer.meta.closed = true;
    in->buffer.meta.wi += (size_t)got;
    return 1;
  }
}

/* Runs `step` again after every short read; the status it ends with. */
#define UNTIL_NOT_SHORT(status, in, step) \
  do {                                    \
    (status) = (step);                    \
  } while ((status).repr == wuffs_base__suspension__short_read && refill(in))

static int fail(const char* what, const char* why) {
  fprintf(stderr, "wuffs_gif: %s: %s\n", what, why);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "frames") != 0 && strcmp(argv[1], "decode") != 0)) {
    fputs("usage: wuffs_gif frames|decode FILE\n", stderr);
    return 2;
  }
  const int decode = strcmp(argv[1], "decode") == 0;
  static uint8_t input[input_size];
  struct source in = {open(argv[2], O_RDONLY),
                      wuffs_base__slice_u8__writer(wuffs_base__make_slice_u8(input, input_size))};
  if (in.fd < 0) return fail(argv[2], strerror(errno));

  wuffs_gif__decoder* decoder = wuffs_gif__decoder__alloc();
  if (decoder == NULL) return fail(argv[2], "out of memory");
  wuffs_base__image_config image = {0};
  wuffs_base__status status;
  UNTIL_NOT_SHORT(status, &in,
                  wuffs_gif__decoder__decode_image_config(decoder, &image, &in.buffer));
  if (!wuffs_base__status__is_ok(&status)) return fail(argv[2], status.repr);

  wuffs_base__pixel_buffer pixels = {0};
  uint8_t* pixel_memory = NULL;
  uint8_t* work_memory = NULL;
  size_t work_length = 0;
  if (decode) {
    const uint32_t width = wuffs_base__pixel_config__width(&image.pixcfg);
    const uint32_t height = wuffs_base__pixel_config__height(&image.pixcfg);
    wuffs_base__pixel_config__set(&image.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                  WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, width, height);
    /* The palette comes first, then one byte per pixel. */
    const size_t pixel_length =
        WUFFS_BASE__PIXEL_FORMAT__INDEXED__PALETTE_BYTE_LENGTH + (size_t)width * height;
    work_length = (size_t)wuffs_gif__decoder__workbuf_len(decoder).max_incl;
    pixel_memory = malloc(pixel_length);
    work_memory = malloc(work_length ? work_length : 1);
    if (pixel_memory == NULL || work_memory == NULL) return fail(argv[2], "out of memory");
    status = wuffs_base__pixel_buffer__set_from_slice(
        &pixels, &image.pixcfg, wuffs_base__make_slice_u8(pixel_memory, pixel_length));
    if (!wuffs_base__status__is_ok(&status)) return fail(argv[2], status.repr);
  }

  unsigned long long frames = 0;
  for (;;) {
    wuffs_base__frame_config frame = {0};
    UNTIL_NOT_SHORT(status, &in,
                    wuffs_gif__decoder__decode_frame_config(decoder, &frame, &in.buffer));
    if (status.repr == wuffs_base__note__end_of_data) break;
    if (!wuffs_base__status__is_ok(&status)) return fail(argv[2], status.repr);
    ++frames;
    if (!decode) continue;
    UNTIL_NOT_SHORT(status, &in,
                    wuffs_gif__decoder__decode_frame(
                        decoder, &pixels, &in.buffer, WUFFS_BASE__PIXEL_BLEND__SRC,
                        wuffs_base__make_slice_u8(work_memory, work_length), NULL));
    if (!wuffs_base__status__is_ok(&status)) return fail(argv[2], status.repr);
  }
  printf("%llu frames\n", frames);
  free(work_memory);
  free(pixel_memory);
  free(decoder);
  close(in.fd);
  return 0;
}
