/*
 * Builds GIF byte strings from small parts and runs the scanner over such bytes in memory. The
 * byte builders nest: word and sub_blocks feed the screen, extension and image builders, whose
 * results become block lists that joined turns into one file. The second half adapts strings to
 * the scanner's callbacks, one collecting report text and one handing out input in pieces. Both
 * adapters keep pointers to the caller's objects, which must outlive the scan.
 */
#include "gif_bytes.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace gif {

// Low byte first, as GIF stores its 16-bit fields: 0x0102 becomes 02 01.
std::string word(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string screen(std::uint16_t width, std::uint16_t height, std::uint8_t flags,
                   std::uint8_t background, std::uint8_t reserved) {
  std::string bytes = "GIF89a";
  bytes += word(width);
  bytes += word(height);
  bytes += {static_cast<char>(flags), static_cast<char>(background), static_cast<char>(reserved)};
  return bytes;
}

std::string color_table(int count) {
  std::string table;
  for (int i = 0; i < count; ++i) {
    table += static_cast<char>(i);
    table += static_cast<char>(255 - i);
    table += static_cast<char>(i / 2);
  }
  return table;
}

// Each length must fit its one-byte prefix, 0 to 255, and a 0 would end the chain early. {3, 2}
// gives 8 bytes: 1 + 3, 1 + 2 and the terminator.
std::string sub_blocks(std::initializer_list<int> lengths) {
  std::string blocks;
  for (const int length : lengths) {
    blocks += static_cast<char>(length);
    blocks.append(static_cast<std::size_t>(length), '\x55');
  }
  return blocks + '\0';
}

std::string extension(std::uint8_t label, std::initializer_list<int> lengths) {
  std::string bytes = {'!', static_cast<char>(label)};
  return bytes + sub_blocks(lengths);
}

std::string image(std::uint16_t width, std::uint16_t height, std::uint8_t flags,
                  std::uint8_t code_size, std::initializer_list<int> lengths, std::uint16_t left,
                  std::uint16_t top) {
  std::string bytes = ",";
  // The descriptor puts the position before the size, unlike the parameter order.
  for (const std::uint16_t field : {left, top, width, height}) bytes += word(field);
  bytes += {static_cast<char>(flags), static_cast<char>(code_size)};
  return bytes + sub_blocks(lengths);
}

std::string joined(const block_list& blocks) {
  std::string bytes;
  for (const std::string& block : blocks) bytes += block;
  return bytes;
}

block_list small_example_blocks() {
  using namespace std::string_literals;
  // The s suffix keeps the embedded zero bytes; a plain literal would be cut at the first one.
  return {screen(2, 2, 0xF0), "\0\0\0\xff\xff\xff"s, "!\xf9\x04\0\0\0\0\0"s,
          ",\0\0\0\0\x02\0\x02\0\0\x02\x02\x44\x01\0"s, ";"};
}

std::string small_example() { return joined(small_example_blocks()); }

block_list animation_blocks() {
  using namespace std::string_literals;
  block_list blocks = {screen(8, 8, 0x91), color_table(4), "!\xff\x0bNETSCAPE2.0\x03\x01\0\0\0"s,
                       "!\xfe\x07pixlore\0"s};
  // Local tables of 2, 4 and 8 entries; the third frame is interlaced.
  const std::uint8_t frame_flags[] = {0x80, 0x81, 0xC2};
  for (std::uint16_t frame = 0; frame < 3; ++frame) {
    blocks.push_back("!\xf9\x04\x04\x0a\0\0\0"s);
    const std::uint8_t flags = frame_flags[frame];
    // Offset 10 is just past the separator and the 9-byte descriptor, so the local table lands
    // before the code size. Flags 0xC2 give 2 << 2 = 8 entries.
    blocks.push_back(
        image(4, 4, flags, 2, {3, 2}, frame, frame).insert(10, color_table(2 << (flags & 0x07))));
  }
  blocks.push_back(";");
  return blocks;
}

// No stray run contains '!', ',' or ';', which would read as the start of a block.
block_list stray_bytes_blocks() {
  return {screen(4, 4, 0x00),
          "xy",
          image(4, 4, 0x00, 2, {4}),
          "\x01",
          extension(254, {2}),
          "abc",
          image(2, 1, 0x00, 2, {1}),
          "z",
          ";",
          "tail bytes"};
}

}  // namespace gif

namespace {

std::int64_t append_to_string(void* sink, const char* data, std::size_t size) {
  static_cast<std::string*>(sink)->append(data, size);
  return static_cast<std::int64_t>(size);
}

}  // namespace

std::unique_ptr<pixlore::report_output> report_into(std::string& text) {
  auto out = std::make_unique<pixlore::report_output>();
  out->write_some = append_to_string;
  out->sink = &text;
  return out;
}

std::int64_t read_piecemeal(void* source, std::uint8_t* buffer, std::size_t capacity) {
  auto& p = *static_cast<piecemeal*>(source);
  // Runs ahead of the failure and end checks, so those reads are reported too.
  if (p.before_read) p.before_read(p.at);
  if (p.at == p.fail_at) {
    errno = p.error;
    return -1;
  }
  const std::size_t limit = std::min(p.bytes.size(), p.fail_at);
  if (p.at == limit) return 0;
  // piece must be at least 1. With piece 4 and ample capacity, varied reads at offsets 0, 1 and 3
  // give 1, 2 and 4 bytes.
  const std::size_t piece = p.varied ? 1 + p.at % p.piece : p.piece;
  const std::size_t n = std::min({capacity, piece, limit - p.at});
  std::copy_n(p.bytes.data() + p.at, n, buffer);
  p.at += n;
  return static_cast<std::int64_t>(n);
}

pixlore::input_stream piecemeal_input(piecemeal& source, std::span<std::uint8_t> buffer) {
  return pixlore::stream_input(read_piecemeal, &source, buffer.data(), buffer.size());
}

scan_result scan_bytes(const std::string& input, std::int16_t color_opt, bool quiet) {
  std::string report;
  const auto out = report_into(report);
  pixlore::input_stream in =
      pixlore::memory_input(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  const pixlore::exit_status status = pixlore::classic_report(in, *out, {color_opt, quiet});
  // Text may still sit in the output's buffer, so flush before copying the report.
  pixlore::flush_report(*out);
  return {report, status};
}
