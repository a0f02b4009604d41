// wuffs_frames DIR FILE: the anchor frames mode is measured against. Wuffs
// decodes every frame of FILE onto an RGBA canvas (disposal done here, as
// any caller of Wuffs does it), and libspng writes each canvas as
// DIR/NNNN.png with the settings pixlor uses. Built by bench/run.sh from
// Wuffs' single-file release when WUFFS_C names it; never part of pixlor.
#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW
#include WUFFS_C

#include <spng.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Returns nonzero only if each libspng call and the final close succeed. The image call passes no
// pixels: it only sets up progressive encoding, and the rows follow one at a time.
static int write_png(const char* path, const uint8_t* rgba, uint32_t w, uint32_t h) {
  FILE* file = fopen(path, "wb");
  if (!file) return 0;
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  struct spng_ihdr ihdr = {w, h, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0};
  int ok = spng_set_png_file(ctx, file) == 0 && spng_set_ihdr(ctx, &ihdr) == 0 &&
           spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1) == 0 &&
           spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE) == 0 &&
           spng_encode_image(ctx, NULL, 0, SPNG_FMT_PNG,
                             SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) == 0;
  for (uint32_t y = 0; ok && y < h; ++y) {
    // The size_t casts matter: a canvas of 65535 by 65535 takes about 17 GB, past 32 bits. The
    // last row reports SPNG_EOI, which is success here.
    int status = spng_encode_row(ctx, rgba + (size_t)4 * w * y, (size_t)4 * w);
    ok = status == 0 || status == SPNG_EOI;
  }
  spng_ctx_free(ctx);
  // The close comes first in the test so that it runs even after a failure; it can also report a
  // late write error.
  return fclose(file) == 0 && ok;
}

// Copies the rectangle from a canvas of the same size, or clears it to transparent when from is
// null. The upper bounds are exclusive: x from 2 to 5 in row 1 of a canvas 10 wide starts at byte
// 48 and covers 12 bytes.
static void fill_rect(uint8_t* canvas, uint32_t w, wuffs_base__rect_ie_u32 r, const uint8_t* from) {
  for (uint32_t y = r.min_incl_y; y < r.max_excl_y; ++y) {
    size_t at = ((size_t)y * w + r.min_incl_x) * 4;
    size_t n = (size_t)(r.max_excl_x - r.min_incl_x) * 4;
    if (from)
      memcpy(canvas + at, from + at, n);
    else
      memset(canvas + at, 0, n);
  }
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  FILE* in = fopen(argv[2], "rb");
  if (!in) return 1;
  fseek(in, 0, SEEK_END);
  long len = ftell(in);
  fseek(in, 0, SEEK_SET);
  uint8_t* data = malloc((size_t)len);
  if (fread(data, 1, (size_t)len, in) != (size_t)len) return 1;
  fclose(in);
  wuffs_gif__decoder* dec = malloc(sizeof__wuffs_gif__decoder());
  // With no flags given, this call zeroes the decoder's memory itself, so plain malloc is enough
  // above.
  if (wuffs_gif__decoder__initialize(dec, sizeof__wuffs_gif__decoder(), WUFFS_VERSION, 0).repr)
    return 1;
  // The whole file is in memory, so the buffer is marked closed and the loop below never has to
  // refill it.
  wuffs_base__io_buffer src = wuffs_base__ptr_u8__reader(data, (size_t)len, true);
  wuffs_base__image_config ic;
  if (wuffs_gif__decoder__decode_image_config(dec, &ic, &src).repr) return 1;
  uint32_t w = wuffs_base__pixel_config__width(&ic.pixcfg);
  uint32_t h = wuffs_base__pixel_config__height(&ic.pixcfg);
  // Must come before the pixel buffer is set from this config. Straight alpha is what PNG stores,
  // so rows need no conversion.
  wuffs_base__pixel_config__set(&ic.pixcfg, WUFFS_BASE__PIXEL_FORMAT__RGBA_NONPREMUL,
                                WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, w, h);
  size_t size = (size_t)w * h * 4;
  uint8_t* canvas = calloc(size, 1);
  uint8_t* saved = calloc(size, 1);
  wuffs_base__pixel_buffer pb;
  wuffs_base__pixel_buffer__set_from_slice(&pb, &ic.pixcfg,
                                           wuffs_base__make_slice_u8(canvas, size));
  uint64_t work_len = wuffs_gif__decoder__workbuf_len(dec).max_incl;
  // Asks for at least one byte, since malloc(0) may return null.
  uint8_t* work = malloc(work_len ? work_len : 1);
  char path[4096];
  for (int n = 1;; ++n) {
    wuffs_base__frame_config fc;
    wuffs_base__status s = wuffs_gif__decoder__decode_frame_config(dec, &fc, &src);
    if (s.repr) break;
    wuffs_base__rect_ie_u32 r = wuffs_base__frame_config__bounds(&fc);
    wuffs_base__animation_disposal disposal = wuffs_base__frame_config__disposal(&fc);
    // Has to happen before decoding, which draws over the canvas.
    if (disposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_PREVIOUS) memcpy(saved, canvas, size);
    wuffs_base__pixel_blend blend = wuffs_base__frame_config__overwrite_instead_of_blend(&fc)
                                        ? WUFFS_BASE__PIXEL_BLEND__SRC
                                        : WUFFS_BASE__PIXEL_BLEND__SRC_OVER;
    s = wuffs_gif__decoder__decode_frame(dec, &pb, &src, blend,
                                         wuffs_base__make_slice_u8(work, work_len), NULL);
    snprintf(path, sizeof path, "%s/%04d.png", argv[1], n);
    // Written before the status is looked at, so a frame that stops partway still gets its
    // picture, and before disposal, which only prepares the canvas for the next frame.
    if (!write_png(path, canvas, w, h)) return 1;
    if (s.repr) break;
    // Background here means transparent, not a colour from the file. Only the frame's own
    // rectangle is put back, as decoding drew nothing outside it.
    if (disposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_BACKGROUND)
      fill_rect(canvas, w, r, NULL);
    if (disposal == WUFFS_BASE__ANIMATION_DISPOSAL__RESTORE_PREVIOUS)
      fill_rect(canvas, w, r, saved);
  }
  return 0;
}
