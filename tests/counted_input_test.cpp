/*
 * Checks the byte-counting input stream and the sub-block walk built on it. Streams come either
 * from memory or from a source that hands out a few bytes per read, so values, look-ahead and data
 * spans have to cross refills. Most checks pair a result with the stream offset, and they keep a
 * plain end of input apart from a failed read.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "gif_bytes.h"
#include "lib/walk/walk_pieces.h"

namespace {

pixlore::input_stream over(const std::vector<std::uint8_t>& bytes) {
  return pixlore::memory_input(bytes.data(), bytes.size());
}

struct word_case {
  std::vector<std::uint8_t> bytes;
  // Wider than 16 bits, because both 65535 and the negative results of short input must fit.
  std::int32_t value;
};

TEST(ReadWord, ShortInputStaysVisiblyWrong) {
  const word_case cases[] = {
      {{0x34, 0x12}, 0x1234},  // low byte first
      {{0xFF, 0xFF}, 65535},   // a whole word is unsigned
      {{0x40, 0x9C}, 40000},
      {{0x40}, -192},  // high byte missing: 0xFF40 as a 16-bit value
      {{}, -1},        // low byte missing
  };
  for (const word_case& c : cases) {
    pixlore::input_stream in = over(c.bytes);
    EXPECT_EQ(pixlore::read_word(in), c.value);
    // Only bytes really read move the offset: the one-byte case stops at 1 and the empty one at 0.
    EXPECT_EQ(pixlore::input_offset(in), static_cast<std::int64_t>(c.bytes.size()));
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
  piecemeal source{std::string(100, '\x2a'), 7};
  std::uint8_t buffer[16];
  pixlore::input_stream in = piecemeal_input(source, buffer);
  EXPECT_EQ(pixlore::read_byte(in), 0x2A);
  // More than the 16-byte buffer holds, so the skip has to refill on its way. It ends at offset
  // 91, which leaves 9 bytes for the next skip of 50.
  EXPECT_EQ(pixlore::skip_bytes(in, 90), 90U);
  EXPECT_EQ(pixlore::skip_bytes(in, 50), 9U);
  EXPECT_EQ(pixlore::input_offset(in), 100);
  EXPECT_EQ(pixlore::read_byte(in), pixlore::end_of_input);
  EXPECT_FALSE(pixlore::input_failed(in));
}

// Bytes looked at ahead are read in order later, at their own offsets;
// the end or a failed read met ahead is told only when the reader gets there.
TEST(FillAhead, LooksAheadAcrossReadsWithoutTakingBytes) {
  const struct {
    std::size_t fail_at;
    bool failed;
  } cases[] = {{piecemeal::never, false}, {6, true}};
  // Both sources deliver the same six bytes; the second then fails where the first just ends.
  // Everything up to the last check must therefore look identical.
  for (const auto& c : cases) {
    piecemeal source{"abcdef", 1, c.fail_at};
    std::uint8_t buffer[8];
    pixlore::input_stream in = piecemeal_input(source, buffer);
    EXPECT_EQ(pixlore::read_byte(in), 'a');
    EXPECT_EQ(pixlore::fill_ahead(in, 4), 4U);
    // The source gives one byte per read, yet the bytes looked at must lie side by side from
    // in.next.
    EXPECT_EQ(std::string(in.next, in.next + 4), "bcde");
    EXPECT_EQ(pixlore::input_offset(in), 1);
    // The 7 bytes asked for would fit the buffer of 8, so only the end of the source limits the
    // result to 5.
    EXPECT_EQ(pixlore::fill_ahead(in, 7), 5U);  // past the end: what there is
    EXPECT_FALSE(in.exhausted);
    EXPECT_FALSE(pixlore::input_failed(in));
    std::string rest;
    // The result stays 16 bits wide until it has been compared with the end marker; narrowing it
    // to char first could confuse the marker with a data byte.
    for (std::int16_t b; (b = pixlore::read_byte(in)) != pixlore::end_of_input;) {
      rest += static_cast<char>(b);
    }
    EXPECT_EQ(rest, "bcdef");
    EXPECT_EQ(pixlore::input_offset(in), 6);
    EXPECT_EQ(pixlore::input_failed(in), c.failed);
  }
}

TEST(SkipBytes, FailedReadIsNotAnEndOfFile) {
  piecemeal source{std::string(10, '\x2a'), 7, 10};
  std::uint8_t buffer[16];
  pixlore::input_stream in = piecemeal_input(source, buffer);
  // The 10 bytes that arrived before the failure still count. A short count alone looks the same
  // as at a plain end, so callers need input_failed to tell the two apart.
  EXPECT_EQ(pixlore::skip_bytes(in, 20), 10U);
  EXPECT_TRUE(pixlore::input_failed(in));
  EXPECT_EQ(in.read_error, EIO);
  EXPECT_EQ(pixlore::read_byte(in), pixlore::end_of_input);
}

// What the walk tells of sub-blocks: lengths with their offsets, and the
// data as spans that together are the sub-blocks' bytes.
struct sub_block_record final : pixlore::walk_view {
  std::vector<std::pair<std::int64_t, int>> lengths;
  // Collects the spans end to end, so the content can be checked apart from where the reads cut
  // it.
  std::string joined;
  std::vector<std::int64_t> span_offsets;
  void sub_block(std::int64_t offset, std::uint8_t length) override {
    lengths.emplace_back(offset, length);
  }
  void data(const std::uint8_t* bytes, std::size_t size, std::int64_t offset) override {
    joined.append(reinterpret_cast<const char*>(bytes), size);
    span_offsets.push_back(offset);
  }
};

TEST(SubBlocks, LengthsAndDataSpansAcrossReads) {
  // Read 2 bytes at a time, so that sub-blocks and their data cross reads.
  piecemeal source{std::string("\x03"
                               "abc"
                               "\x02"
                               "de"
                               "\x00"
                               "!",
                               9),
                   2};
  // Reads cover offsets 0-1, 2-3, 4-5 and 6-7, so "abc" arrives as spans at 1 and 2, and "de" as
  // spans at 5 and 6.
  std::uint8_t buffer[2];
  pixlore::input_stream in = piecemeal_input(source, buffer);
  sub_block_record view;
  pixlore::walk_state<sub_block_record> walk{in, view, pixlore::walk_rules::viewer};
  const pixlore::sub_blocks_summary summary = pixlore::walk_sub_blocks(walk, {true, true});
  EXPECT_EQ(summary.end, pixlore::sub_blocks_end::terminator);
  // Counts data only: 3 + 2, without the length bytes or the terminator, which is not counted as a
  // sub-block either.
  EXPECT_EQ(summary.data_bytes, 5);
  EXPECT_EQ(summary.sub_blocks, 2);
  EXPECT_EQ(pixlore::input_offset(in), 8) << "the lengths, the data and the terminator";
  EXPECT_EQ(view.lengths, (std::vector<std::pair<std::int64_t, int>>{{0, 3}, {4, 2}}));
  EXPECT_EQ(view.joined, "abcde");
  EXPECT_EQ(view.span_offsets, (std::vector<std::int64_t>{1, 2, 5, 6}))
      << "a span ends where a read does";
  // The walk must stop right behind the terminator and leave the next byte unread.
  EXPECT_EQ(pixlore::read_byte(in), '!');
}

TEST(SubBlocks, EndsInsideDataOrAtALength) {
  // The first input promises 4 bytes but holds 2. The second completes its sub-block and ends
  // where the next length should be. The literals are split because a hex escape would otherwise
  // swallow the letters after it.
  const std::string inputs[] = {std::string("\x04"
                                            "ab",
                                            3),
                                std::string("\x01"
                                            "a",
                                            2)};
  const pixlore::sub_blocks_end ends[] = {pixlore::sub_blocks_end::inside_data,
                                          pixlore::sub_blocks_end::at_length};
  for (int i = 0; i < 2; ++i) {
    pixlore::input_stream in = pixlore::memory_input(
        reinterpret_cast<const std::uint8_t*>(inputs[i].data()), inputs[i].size());
    sub_block_record view;
    pixlore::walk_state<sub_block_record> walk{in, view, pixlore::walk_rules::classic};
    // No data wanted: the bytes are passed over.
    const pixlore::sub_blocks_summary summary = pixlore::walk_sub_blocks(walk, {true, false});
    EXPECT_EQ(summary.end, ends[i]) << i;
    // Even without data wanted, the walk consumes what is there, so the offset reaches the end of
    // the input: 3 and 2.
    EXPECT_EQ(pixlore::input_offset(in), static_cast<std::int64_t>(inputs[i].size()));
    EXPECT_TRUE(view.joined.empty());
  }
}

}  // namespace
