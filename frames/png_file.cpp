#include "frames/png_file.h"

#include <dlfcn.h>
#include <spng.h>

#include <cerrno>
#include <memory>

namespace pixlore {

namespace {

// The library's name as its package installs it: the ABI of this soname.
constexpr const char spng_soname[] = "libspng.so.0";

// Fast deflate and no row filters: frames are many and large, and kept
// only to be looked at. Filters cost four times the time of the rest and,
// on palette pictures, make the files larger, not smaller (the corpus:
// 36.8 MB with the adaptive filters, 24.4 MB without).
constexpr int png_compression_level = 1;

bool encode_png(const png_library& png, void* ctx, std::FILE* file, std::uint32_t width,
                std::uint32_t height, png_rows& rows) {
  if (png.set_png_file(ctx, file) != 0) return false;
  spng_ihdr header{};
  header.width = width;
  header.height = height;
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (png.set_ihdr(ctx, &header) != 0) return false;
  if (png.set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, png_compression_level) != 0 ||
      png.set_option(ctx, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE) != 0)
    return false;
  if (png.encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                       SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0)
    return false;
  const std::size_t row_bytes = std::size_t{4} * width;
  for (std::uint32_t y = 0; y < height; ++y) {
    const int status = png.encode_row(ctx, rows.row(y), row_bytes);
    if (status != 0 && status != SPNG_EOI) return false;
  }
  return true;
}

// Sets `to` to the library's function `name`; false when it has none.
template <typename Function>
bool find_function(void* handle, const char* name, Function& to) {
  void* found = ::dlsym(handle, name);
  // The functions take spng's own types where these take void: the same
  // pointers, as C passes them.
  to = reinterpret_cast<Function>(found);  // NOLINT
  return found != nullptr;
}

}  // namespace

png_library::~png_library() {
  if (handle != nullptr) ::dlclose(handle);
}

bool load_png_library(png_library& png, std::string& error) {
  png.handle = ::dlopen(spng_soname, RTLD_NOW | RTLD_LOCAL);
  if (png.handle == nullptr) {
    error = ::dlerror();
    return false;
  }
  if (!find_function(png.handle, "spng_ctx_new", png.ctx_new) ||
      !find_function(png.handle, "spng_ctx_free", png.ctx_free) ||
      !find_function(png.handle, "spng_set_png_file", png.set_png_file) ||
      !find_function(png.handle, "spng_set_ihdr", png.set_ihdr) ||
      !find_function(png.handle, "spng_set_option", png.set_option) ||
      !find_function(png.handle, "spng_encode_image", png.encode_image) ||
      !find_function(png.handle, "spng_encode_row", png.encode_row)) {
    error = std::string(spng_soname) + " lacks the functions of libspng 0.7";
    return false;
  }
  return true;
}

bool write_png(const png_library& png, std::FILE* file, std::uint32_t width, std::uint32_t height,
               png_rows& rows, int& error) {
  const auto closer = [&png](void* ctx) { png.ctx_free(ctx); };
  const std::unique_ptr<void, decltype(closer)> ctx(png.ctx_new(SPNG_CTX_ENCODER), closer);
  errno = 0;
  if (!ctx || !encode_png(png, ctx.get(), file, width, height, rows) || std::fflush(file) != 0 ||
      std::ferror(file) != 0) {
    error = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

}  // namespace pixlore
