// Writers of the benchmark inputs: GIF files whose images hold valid LZW
// data, so that any reader, decoding or not, can take them: random pixels
// stored without compression, or pictures a real encoder compressed.
#ifndef PIXLORE_BENCH_GIF_WRITER_H
#define PIXLORE_BENCH_GIF_WRITER_H

#include <cstdint>
#include <string>

namespace bench {

// The two shapes of input the benchmark measures.
enum class gif_kind {
  large_images,       // a few dozen images of 1 to 9 megapixels, no extensions
  small_frames,       // an animation of small frames, each with a graphic control extension
  compressed_images,  // full-HD pictures of flat areas, compressed: long strings per code
};

// Produces one file of a kind in pieces: begin() gives the header, each
// next_block() call gives one image (with its extension), and end() the
// trailer. The same seed always gives the same bytes.
struct gif_writer {
  gif_kind kind;
  std::uint64_t random_state;
  std::int64_t frame_count = 0;
};

gif_writer start_gif(gif_kind kind, std::uint64_t seed = 0x9E3779B97F4A7C15ULL);

// Each appends its bytes to `bytes`.
void append_header(gif_writer& writer, std::string& bytes);
void append_next_block(gif_writer& writer, std::string& bytes);
void append_trailer(std::string& bytes);

// A whole file of about `size` bytes: blocks are added until it reaches it.
std::string whole_gif(gif_kind kind, std::uint64_t size);

}  // namespace bench

#endif  // PIXLORE_BENCH_GIF_WRITER_H
