#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "gif_bytes.h"
#include "scanner.h"

namespace {

pixlore::input_stream over(const std::vector<std::uint8_t>& bytes) {
  return pixlore::memory_input(bytes.data(), bytes.size());
}

struct word_case {
  std::vector<std::uint8_t> bytes;
  std::int32_t value;
};

TEST(ReadWord, ShortInputStaysVisiblyWrong) {
  const word_case cases[] = {
      {{0x34, 0x12}, 0x1234},  // low byte first
      {{0xFF, 0xFF}, 65535},   // a whole word is unsigned
      {{0x40, 0x9C}, 40000},
      {{0x40}, -192},          // high byte missing: 0xFF40 as a 16-bit value
      {{}, -1},                // low byte missing
  };
  for (const word_case& c : cases) {
    pixlore::input_stream in = over(c.bytes);
    std::int64_t byte_pos = 5;
    EXPECT_EQ(pixlore::read_word(in, byte_pos), c.value);
    EXPECT_EQ(byte_pos, 7) << "a word always counts two bytes";
  }
}

TEST(ReadByte, EndOfInputIsSticky) {
  const std::vector<std::uint8_t> bytes{0x00, 0xFF};
  pixlore::input_stream in = over(bytes);
  EXPECT_EQ(pixlore::read_byte(in), 0);
  EXPECT_EQ(pixlore::read_byte(in), 255);
  EXPECT_EQ(pixlore::read_byte(in), pixlore::end_of_input);
  EXPECT_EQ(pixlore::read_byte(in), pixlore::end_of_input);
  EXPECT_FALSE(pixlore::input_failed(in));
}

TEST(SkipBytes, CrossesRefillsAndStopsShortAtTheEnd) {
  piecemeal source{std::string(100, '\x2a'), 7, false};
  std::uint8_t buffer[16];
  pixlore::input_stream in = piecemeal_input(source, buffer);
  std::int64_t byte_pos = 0;
  EXPECT_EQ(pixlore::read_byte(in), 0x2A);
  EXPECT_EQ(pixlore::skip_bytes(in, 90, byte_pos), 90U);
  EXPECT_EQ(pixlore::skip_bytes(in, 50, byte_pos), 9U);
  EXPECT_EQ(byte_pos, 99);
  EXPECT_EQ(pixlore::read_byte(in), pixlore::end_of_input);
  EXPECT_FALSE(pixlore::input_failed(in));
}

TEST(SkipBytes, FailedReadIsNotAnEndOfFile) {
  piecemeal source{std::string(10, '\x2a'), 7, true};
  std::uint8_t buffer[16];
  pixlore::input_stream in = piecemeal_input(source, buffer);
  std::int64_t byte_pos = 0;
  EXPECT_EQ(pixlore::skip_bytes(in, 20, byte_pos), 10U);
  EXPECT_TRUE(pixlore::input_failed(in));
  EXPECT_EQ(in.read_error, EIO);
  EXPECT_EQ(pixlore::read_byte(in), pixlore::end_of_input);
}

TEST(SkipSubBlock, CountsLengthAndDataButNotTheTerminator) {
  const std::vector<std::uint8_t> bytes{3, 1, 2, 3, 0, 4, 9};
  pixlore::input_stream in = over(bytes);
  std::int64_t byte_pos = 0;
  pixlore::sub_block block = pixlore::skip_sub_block(in, byte_pos);
  EXPECT_EQ(block.length, 3);
  EXPECT_TRUE(block.complete);
  EXPECT_EQ(byte_pos, 4);
  block = pixlore::skip_sub_block(in, byte_pos);
  EXPECT_EQ(block.length, 0);
  EXPECT_EQ(byte_pos, 4);
  block = pixlore::skip_sub_block(in, byte_pos);
  EXPECT_EQ(block.length, 4);
  EXPECT_FALSE(block.complete);
  EXPECT_EQ(byte_pos, 6) << "the length byte and the one data byte obtained";
}

}  // namespace
