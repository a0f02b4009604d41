// JSON Lines (-j) as a script reads it: every line parsed with a real JSON
// parser, its keys checked against the contract's shapes, values looked up
// by JSON pointer, and check mode (-c) held to the same findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gif_bytes.h"
#include "lib/check/findings.h"
#include "program_runs.h"

namespace {

using namespace std::string_literals;
using nlohmann::ordered_json;

// ---- reading the output ----

// Each line of `text` parsed; every line must be valid JSON in valid UTF-8
// (the parser rejects invalid UTF-8) and the text must end with a line end.
std::vector<ordered_json> parse_lines(const std::string& text) {
  // Problems are reported as non-fatal failures here, so the function returns a vector whatever
  // the text holds, and callers check its size before they index it.
  std::vector<ordered_json> lines;
  // An empty text fails this check as well, since it has no last character; the loop below then
  // adds nothing and the caller gets an empty vector.
  EXPECT_TRUE(text.ends_with('\n')) << text;
  std::istringstream stream(text);
  // getline drops the line end and gives no extra empty line after a final one, so the number of
  // elements equals the number of lines. An empty line in the middle does reach the parser and
  // fails there, because an empty text is not valid JSON.
  for (std::string line; std::getline(stream, line);) {
    try {
      lines.push_back(ordered_json::parse(line));
    } catch (const ordered_json::exception& e) {
      ADD_FAILURE() << e.what() << " in: " << line.substr(0, 300);
      // A null value takes the place of the broken line, so that the indices of the lines after it
      // still match the files they belong to.
      lines.emplace_back();
    }
  }
  return lines;
}

// The one line of `pixlor -j` (plus `extra` options) on `input`, with its
// exit status.
struct json_run {
  // Null when the program printed no line at all; expect_keys then reports it as no object.
  ordered_json line;
  // The exit status of the process, kept apart from the "status" key inside the line so that tests
  // can hold the two against each other.
  int status;
};

// Runs the program once on `input`. Failures of the run itself are non-fatal, so the caller's own
// checks still follow and show more of what went wrong.
json_run json_of(const std::string& input, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {"-j"};
  args.insert(args.end(), extra.begin(), extra.end());
  // The placeholder for the input goes last, after the extra options. The file name in the output
  // is that of a temporary file and differs from run to run, so tests that compare whole lines
  // have to drop the "file" key.
  args.push_back("{}");
  const run_result got = run_pixlor(args, input);
  // Standard error has to be empty even for input that is cut or is no GIF: with -j such trouble
  // belongs in the findings of the line.
  EXPECT_EQ(got.err, "");
  std::vector<ordered_json> lines = parse_lines(got.out);
  EXPECT_EQ(lines.size(), 1u) << got.out.substr(0, 300);
  // front() on an empty vector would be undefined, hence the null value when nothing was printed.
  // With more than one line the first is used, after the failure above has been recorded.
  return {lines.empty() ? ordered_json{} : lines.front(), got.status};
}

// Code points of UTF-8 text, decoded here rather than trusted.
std::vector<std::uint32_t> code_points(const std::string& text) {
  // Expects valid UTF-8, which holds for strings that parse_lines took from the output, because
  // the parser rejects anything else. The loop does not check continuation bytes or the end of the
  // text itself.
  std::vector<std::uint32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
    // otherwise four. A continuation byte is never looked at here, since i moves on by whole
    // sequences.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shift leaves just the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 A9 the lead gives 3, and the loop then makes 3 << 6 | 0x29, which is 0xE9.
    std::uint32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

// ---- the contract's shapes ----

enum kind : unsigned {
  // Each kind is one bit, so that a rule can allow several at once: `object | null` is 34 and
  // matches either. A new kind needs the next free power of two.
  number = 1,
  null = 2,
  boolean = 4,
  string = 8,
  array = 16,
  object = 32,
};

// Maps a value to its single bit, to be tested against the mask of a key_rule.
unsigned kind_of(const ordered_json& value) {
  // True for signed and unsigned integers alike, which the parser stores as different types.
  if (value.is_number_integer()) return number;
  if (value.is_null()) return null;
  if (value.is_boolean()) return boolean;
  if (value.is_string()) return string;
  if (value.is_array()) return array;
  if (value.is_object()) return object;
  // Zero shares no bit with a mask, so expect_keys reports a failure for a float under whatever
  // rule it stands.
  return 0;  // a float: no value of the contract is one
}

// One key of an object and the kinds its value may have, as an OR of `kind` bits. The place of a
// rule in its vector is the place the key must have in the object.
struct key_rule {
  const char* key;
  unsigned kinds;
};

// The object has exactly these keys, in this order, each of an allowed kind.
// False when the keys differ, so that the caller looks no further.
bool expect_keys(const ordered_json& value, const std::vector<key_rule>& rules,
                 const std::string& where) {
  if (!value.is_object()) {
    ADD_FAILURE() << where << " is no object: " << value.dump().substr(0, 200);
    return false;
  }
  // The keys are collected in the order of the line, which ordered_json keeps; the plain json type
  // would sort them and hide a wrong order. Comparing the two vectors then finds missing, extra
  // and misplaced keys in one check.
  std::vector<std::string> keys;
  for (const auto& item : value.items()) keys.push_back(item.key());
  std::vector<std::string> expected;
  for (const key_rule& rule : rules) expected.emplace_back(rule.key);
  EXPECT_EQ(keys, expected) << where;
  // The lookups below use operator[] on a const object, which must not be given a key that is
  // absent. That is why differing keys end the check here.
  if (keys != expected) return false;
  // A value of the wrong kind is a failure but does not change the result: true promises that the
  // keys are there, not that their values have the right kinds.
  for (const key_rule& rule : rules) {
    EXPECT_NE(kind_of(value[rule.key]) & rule.kinds, 0u)
        << where << "/" << rule.key << " = " << value[rule.key].dump();
  }
  return true;
}

// Null means that there is no table and is accepted here; whether the key may be null at all is
// settled by the caller's rules. `with_colors` must be true exactly when the run had an option
// that lists the colours, because "colors" is an error in one case and required in the other.
void expect_table(const ordered_json& table, bool with_colors, const std::string& where) {
  if (table.is_null()) return;
  std::vector<key_rule> rules = {{"offset", number}, {"entries", number}, {"sorted", boolean}};
  if (with_colors) rules.push_back({"colors", array});
  // The key check runs in both cases; only the look at the colours is left out when they are not
  // listed.
  if (!expect_keys(table, rules, where) || !with_colors) return;
  const ordered_json& colors = table["colors"];
  // One colour per entry of the declared table, even when the file ends inside it: the entries
  // that are missing are there with null components.
  EXPECT_EQ(colors.size(), table["entries"].get<std::size_t>()) << where;
  for (const ordered_json& color : colors) {
    // A fatal assertion leaves only this function, not the test that called it; the colours after
    // a malformed one are not looked at.
    ASSERT_TRUE(color.is_array() && color.size() == 3) << where << ": " << color.dump();
    // null past the end of a cut file.
    for (const ordered_json& component : color) {
      EXPECT_TRUE(component.is_null() ||
                  (component.is_number_integer() && component >= 0 && component <= 255))
          << where;
    }
  }
}

// Builds the rules for one block from its own "type" and "name" and checks it against them. The
// order in which rules are added is the order the keys must have, so new keys have to go in at
// their place in the output.
void expect_block(const ordered_json& block, bool with_colors, const std::string& where) {
  // This return is from the helper alone, so expect_contract_shape goes on with a block that may
  // have no usable offset and has to check for that itself.
  ASSERT_TRUE(block.is_object() && block.contains("type")) << where;
  const std::string type = block["type"].get<std::string>();
  // The two keys that blocks of all types begin with. The branches below add what is special to a
  // type.
  std::vector<key_rule> rules = {{"type", string}, {"offset", number}};
  if (type == "image") {
    rules.insert(rules.end(), {{"number", number},
                               {"left", number},
                               {"top", number},
                               {"width", number},
                               {"height", number},
                               {"interlaced", boolean},
                               {"color_table", object | null},
                               {"lzw_min_code_size", number | null},
                               {"data_bytes", number},
                               {"sub_blocks", number},
                               {"pixels", number},
                               {"pixels_decoded", number | null},
                               {"max_index", number | null},
                               {"delay_cs", number | null},
                               {"disposal", number | null},
                               {"transparent_index", number | null}});
    // The checks that follow index the block by key, which is allowed only once the keys are known
    // to be present.
    if (!expect_keys(block, rules, where)) return;
    expect_table(block["color_table"], with_colors, where + "/color_table");
    // Computed in 64 bits because the product of two 16-bit sizes does not fit a signed 32-bit
    // integer: 65535 x 65535 is 4294836225.
    EXPECT_EQ(block["pixels"],
              block["width"].get<std::int64_t>() * block["height"].get<std::int64_t>())
        << where;
    return;
  }
  if (type == "extension") {
    // These four come before the keys that depend on the name, as they do in the line.
    rules.insert(
        rules.end(),
        {{"label", number}, {"name", string}, {"data_bytes", number}, {"sub_blocks", number}});
    // The lookup with a default keeps a missing "name" from throwing: the empty string ends in the
    // last branch and fails there, and expect_keys then names the missing key.
    const std::string name = block.value("name", "");
    if (name == "graphic_control") {
      // The four fields are null when the control is too short to hold them, so null has to be
      // allowed beside the usual kind. The keys themselves are present either way.
      rules.insert(rules.end(), {{"delay_cs", number | null},
                                 {"disposal", number | null},
                                 {"user_input", boolean | null},
                                 {"transparent_index", number | null}});
    } else if (name == "application") {
      rules.insert(rules.end(), {{"identifier", string}, {"auth_code", string}});
      // The line gives the 11 bytes of the identifier in two parts, 8 and 3, so they are joined
      // again to recognise the two loop blocks.
      const std::string id = block.value("identifier", "") + block.value("auth_code", "");
      // For these two identifiers "loop_count" must be present even when the block is malformed or
      // cut, and is then null. For other applications the key must be absent, since expect_keys
      // refuses extra keys.
      if (id == "NETSCAPE2.0" || id == "ANIMEXTS1.0")
        rules.push_back({"loop_count", number | null});
    } else if (name == "comment") {
      rules.insert(rules.end(), {{"text", string}, {"text_truncated", boolean}});
    } else {
      // These two kinds have no keys of their own. A name that is not known here fails, so a new
      // kind of extension in the output needs its own branch or a place in this condition.
      EXPECT_TRUE(name == "plain_text" || name == "unknown") << where << ": " << name;
    }
    expect_keys(block, rules, where);
    return;
  }
  if (type == "stray" || type == "trailing_data") {
    // Runs of bytes outside the blocks tell their length. The trailer, which the other branch
    // expects, has just its type and offset.
    rules.push_back({"bytes", number});
  } else {
    EXPECT_EQ(type, "trailer") << where;
  }
  expect_keys(block, rules, where);
}

// Every key of the line, in the contract's order and of its kinds; blocks in
// file order. `brief`: with --brief, which leaves the blocks out.
void expect_contract_shape(const ordered_json& line, bool with_colors, bool brief = false) {
  // The rules begin as those of a full line, and the steps below fit them to the run: first the
  // blocks are taken out, then the tail is added.
  std::vector<key_rule> rules = {{"file", string},          {"version", string | null},
                                 {"screen", object | null}, {"blocks", array},
                                 {"summary", object},       {"findings", array}};
  // Index 3 is "blocks". A key put in front of it in the list above would move it and make this
  // line take out the wrong rule.
  if (brief) rules.erase(rules.begin() + 3);
  // The key appears when there were more findings than the line holds, and stands straight after
  // them. It is therefore added before the closing keys; its value is tested where such a file is
  // made.
  if (line.contains("findings_omitted")) rules.push_back({"findings_omitted", number});
  rules.insert(
      rules.end(),
      {{"status", number}, {"verdict", string}, {"bytes", number | null}, {"pixlor", string}});
  // Nothing below works without the keys, so a line with other keys gets this one failure and no
  // more.
  if (!expect_keys(line, rules, "line")) return;
  // Only a file that could not be opened, or one that is no GIF and no
  // regular file, has no size.
  if (line["bytes"].is_null()) {
    // The list of findings may be empty, and indexing an empty array would be undefined; the empty
    // id then fails the check below.
    const std::string id = line["findings"].empty() ? "" : line["findings"][0].value("id", "");
    EXPECT_TRUE(id == "cannot-open" || id == "not-gif") << line["findings"].dump();
  }
  if (brief) return;
  // Null is allowed for a screen whose descriptor was not read in full. The expect_keys call comes
  // second, so that a null screen is not reported as no object.
  if (!line["screen"].is_null() && expect_keys(line["screen"],
                                               {{"width", number},
                                                {"height", number},
                                                {"color_resolution", number},
                                                {"background_index", number},
                                                {"aspect_ratio", number},
                                                {"color_table", object | null}},
                                               "screen")) {
    expect_table(line["screen"]["color_table"], with_colors, "screen/color_table");
  }
  // Starts below any offset, so the first block passes whatever its place. From there on each
  // offset must be greater than the last, which catches blocks that are repeated or out of order.
  std::int64_t previous = -1;
  for (std::size_t i = 0; i < line["blocks"].size(); ++i) {
    const ordered_json& block = line["blocks"][i];
    expect_block(block, with_colors, "blocks/" + std::to_string(i));
    // expect_block has already reported such a block. It is passed over without touching
    // `previous`, so that the next block is compared with the last good offset.
    if (!block.contains("offset") || !block["offset"].is_number_integer()) continue;
    EXPECT_GT(block["offset"].get<std::int64_t>(), previous) << "blocks/" << i;
    previous = block["offset"].get<std::int64_t>();
  }
  expect_keys(line["summary"],
              {{"images", number},
               {"loop_count", number | null},
               {"duration_cs", number},
               {"played_ms", number},
               {"comments", number},
               {"errors", number},
               {"warnings", number}},
              "summary");
  for (std::size_t i = 0; i < line["findings"].size(); ++i) {
    const ordered_json& f = line["findings"][i];
    const std::string where = "findings/" + std::to_string(i);
    if (!expect_keys(
            f, {{"id", string}, {"severity", string}, {"offset", number}, {"message", string}},
            where)) {
      // A malformed finding has been reported by now; the ones after it are still checked.
      continue;
    }
    EXPECT_TRUE(f.value("severity", "") == "error" || f.value("severity", "") == "warning")
        << where;
  }
}

// ---- fixtures ----

// A 1 x 1 screen with a 2-entry global table (at 13): 19 bytes.
const std::string head = gif::screen(1, 1, 0x80) + gif::color_table(2);

// An image of `width` x `height` at (left, top) with `flags` and a local
// table when they ask for one, code size 2, whose data sub-block holds `data`.
std::string lzw_image(const std::string& data, std::uint16_t width = 1, std::uint16_t height = 1,
                      std::uint16_t left = 0, std::uint16_t top = 0, std::uint8_t flags = 0) {
  // Puts an image together byte by byte: the separator, four 16-bit fields and the flags make 10
  // bytes, then an optional local table, the code size, a length byte, the data and the
  // terminator. With two data bytes and no table that is 10 + 1 + 1 + 2 + 1 = 15.
  std::string bytes = ",";
  // The descriptor has the position before the size, whereas the parameters have the size first,
  // since most callers set no position.
  for (const std::uint16_t field : {left, top, width, height}) bytes += gif::word(field);
  bytes += static_cast<char>(flags);
  // The low three bits n of the flags stand for 2 << n entries: 0x80 gives 2, 0x81 gives 4 and
  // 0x82 gives 8. The table must have exactly that length, or the reader would take the rest of
  // the image from the wrong place.
  if ((flags & 0x80) != 0) bytes += gif::color_table(2 << (flags & 0x07));
  // One byte holds the length, so `data` may have at most 255 bytes. It must not be empty either:
  // a length of 0 would be the terminator itself, and the one added below would be a stray byte.
  bytes += {'\x02', static_cast<char>(data.size())};
  // The '\0' is added as a character and ends the chain of sub-blocks.
  return bytes + data + '\0';
}

// One pixel of index 0: clear, 0, end-of-information in 3-bit codes.
const std::string pixel = lzw_image("\x44\x01"s);  // 15 bytes

// A graphic control extension: flags, delay, transparent index.
std::string control(std::uint8_t flags, std::uint16_t delay_cs, std::uint8_t transparent = 0) {
  // The s suffix makes the first operand a std::string; a plain literal plus a char would be
  // pointer arithmetic. The result has 8 bytes with the flags at index 3, so a control at 19 has
  // its flags at 22.
  return "!\xf9\x04"s + static_cast<char>(flags) + gif::word(delay_cs) +
         static_cast<char>(transparent) + '\0';
}

// `id11` must have exactly 11 bytes, because the length byte in front of it is fixed at 0x0b. With
// three bytes of data the whole extension is 3 + 11 + 1 + 3 + 1 = 19 bytes long.
std::string application(const std::string& id11, const std::string& data) {
  std::string bytes = "!\xff\x0b"s + id11;
  // The data go into a single sub-block and so may have at most 255 bytes. Empty data must add
  // nothing, since a zero length byte would already end the extension.
  if (!data.empty()) bytes += static_cast<char>(data.size()) + data;
  return bytes + '\0';
}

std::string comment(const std::string& text) {
  std::string bytes = "!\xfe";
  // A sub-block holds at most 255 bytes, so longer text is split: 1025 bytes make four pieces of
  // 255 and one of 5. Empty text makes none, and the terminator follows the label at once.
  for (std::size_t at = 0; at < text.size(); at += 255) {
    const std::string piece = text.substr(at, 255);
    bytes += static_cast<char>(piece.size()) + piece;
  }
  return bytes + '\0';
}

// Replaces the six bytes of the signature and version and nothing else, so that all offsets stay
// as in the 89a file.
std::string gif87a(const std::string& gif89a_file) { return "GIF87a" + gif89a_file.substr(6); }

const std::string clean = head + pixel + ";";  // 35 bytes

// ---- values at keys ----

struct value_at {
  // A JSON pointer such as "/blocks/0/offset": keys and array indices, each after a slash.
  const char* pointer;
  ordered_json expected;
};

// One row of the table: an input, the options put between -j and the input, and the values that
// must be found. Keys that a row does not name are still checked for their shape.
struct value_case {
  const char* name;
  std::string input;
  std::vector<std::string> options;
  std::vector<value_at> values;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages in
// place of the bytes of the whole struct.
void PrintTo(const value_case& c, std::ostream* os) { *os << c.name; }

class JsonValues : public testing::TestWithParam<value_case> {};

TEST_P(JsonValues, AtTheirKeys) {
  const value_case& c = GetParam();
  const json_run got = json_of(c.input, c.options);
  // The shape of a colour table depends on the run, so the options are searched for those that
  // list colours. The comparison is for the exact words: an option that turns the lists on in
  // another spelling would have to be added here.
  const bool with_colors =
      std::any_of(c.options.begin(), c.options.end(),
                  [](const std::string& o) { return o == "-d" || o == "-h" || o == "-p"; });
  expect_contract_shape(got.line, with_colors);
  // The exit status for a single file and the status in its line are the same number.
  EXPECT_EQ(ordered_json(got.status), got.line["status"]);
  // Its length, also for a file that is no GIF (a regular file's size).
  EXPECT_EQ(got.line["bytes"], c.input.size());
  for (const value_at& v : c.values) {
    const ordered_json::json_pointer pointer(v.pointer);
    // contains() comes first because a lookup through a missing key on a const value is an error
    // of its own. The assertion instead ends the test with the whole line in its message.
    ASSERT_TRUE(got.line.contains(pointer)) << v.pointer << " in " << got.line.dump();
    EXPECT_EQ(got.line[pointer], v.expected) << v.pointer;
  }
}

// A longer file with three images. Its offsets follow from the sizes: 13 + 12 for the screen and
// its 4 colours give 25, the loop block of 19 bytes ends at 44, the comment of 11 at 55 and the
// control of 8 at 63; the first image's table follows its 10-byte descriptor at 73.
const std::string animation = gif::joined(gif::animation_blocks());

// Rows are built from `head`, `pixel` and `clean`, which have to be defined above: variables at
// this scope are initialised in the order of their definitions. Offsets come from adding lengths,
// as in the first row, where 19 + 15 puts the trailer at 34. Rows without options are also run
// through check mode further down, so a new row must hold there too.
const value_case value_cases[] = {
    {"clean",
     clean,
     {},
     {{"/status", 0},
      {"/verdict", "ok"},
      {"/pixlor", "1.2.0"},
      {"/version", "GIF89a"},
      {"/screen/width", 1},
      {"/screen/height", 1},
      {"/screen/color_resolution", 1},
      {"/screen/background_index", 0},
      {"/screen/aspect_ratio", 0},
      {"/screen/color_table", {{"offset", 13}, {"entries", 2}, {"sorted", false}}},
      {"/blocks/0/type", "image"},
      {"/blocks/0/offset", 19},
      {"/blocks/0/number", 1},
      {"/blocks/0/color_table", nullptr},
      {"/blocks/0/lzw_min_code_size", 2},
      {"/blocks/0/data_bytes", 2},
      {"/blocks/0/sub_blocks", 1},
      {"/blocks/0/pixels", 1},
      {"/blocks/0/pixels_decoded", 1},
      {"/blocks/0/max_index", 0},
      {"/blocks/0/delay_cs", nullptr},
      {"/blocks/0/disposal", nullptr},
      {"/blocks/0/transparent_index", nullptr},
      {"/blocks/1", {{"type", "trailer"}, {"offset", 34}}},
      {"/summary",
       {{"images", 1},
        {"loop_count", nullptr},
        {"duration_cs", 0},
        {"played_ms", 100},
        {"comments", 0},
        {"errors", 0},
        {"warnings", 0}}},
      {"/findings", ordered_json::array()}}},
    {"animation",
     animation,
     {},
     {{"/screen/width", 8},
      {"/screen/color_resolution", 2},
      {"/screen/color_table/entries", 4},
      {"/blocks/0",
       {{"type", "extension"},
        {"offset", 25},
        {"label", 255},
        {"name", "application"},
        {"data_bytes", 14},
        {"sub_blocks", 2},
        {"identifier", "NETSCAPE"},
        {"auth_code", "2.0"},
        {"loop_count", 0}}},
      {"/blocks/1/name", "comment"},
      {"/blocks/1/text", "pixlore"},
      {"/blocks/1/text_truncated", false},
      {"/blocks/2",
       {{"type", "extension"},
        {"offset", 55},
        {"label", 249},
        {"name", "graphic_control"},
        {"data_bytes", 4},
        {"sub_blocks", 1},
        {"delay_cs", 10},
        {"disposal", 1},
        {"user_input", false},
        {"transparent_index", nullptr}}},
      {"/blocks/3/offset", 63},
      {"/blocks/3/delay_cs", 10},
      {"/blocks/3/disposal", 1},
      {"/blocks/3/color_table", {{"offset", 73}, {"entries", 2}, {"sorted", false}}},
      {"/blocks/5/color_table/entries", 4},
      {"/blocks/5/left", 1},
      {"/blocks/5/top", 1},
      {"/blocks/7/color_table/entries", 8},
      {"/blocks/7/interlaced", true},
      {"/blocks/7/number", 3},
      {"/blocks/8/type", "trailer"},
      {"/summary/images", 3},
      {"/summary/loop_count", 0},
      {"/summary/duration_cs", 30},
      {"/summary/played_ms", 300},
      {"/summary/comments", 1}}},
    {"left_and_top_each_their_own",
     gif::screen(8, 8, 0x80) + gif::color_table(2) + lzw_image("\x44\x01"s, 1, 1, 3, 1) + ";",
     {},
     {{"/blocks/0/left", 3}, {"/blocks/0/top", 1}, {"/blocks/0/width", 1}}},
    {"check_mode_too_gives_json", clean, {"-c"}, {{"/status", 0}, {"/version", "GIF89a"}}},
    {"zeros_are_not_null",
     head + control(0x01, 0, 0) + lzw_image("\x2c"s) + ",\0\0\0\0\1\0\1\0\0\0\1\0\0"s + ";",
     {},
     {{"/blocks/0/transparent_index", 0},
      {"/blocks/1/transparent_index", 0},
      {"/blocks/1/pixels_decoded", 0},
      {"/blocks/1/max_index", nullptr},
      {"/blocks/2/lzw_min_code_size", 0},
      // Eight zero bits at code size 0: codes of 1, 2 and 3 bits.
      {"/blocks/2/pixels_decoded", 3},
      {"/blocks/2/max_index", 0}}},
    // Browsers give the control before a plain text block to the image after it.
    {"control_before_plain_text_goes_to_the_image",
     head + control(0x05, 50, 1) + "!\x01\x0c"s + std::string(12, '\0') + "\x02hi\x00"s + pixel +
         ";",
     {},
     {{"/blocks/1/name", "plain_text"},
      {"/blocks/2/type", "image"},
      {"/blocks/2/delay_cs", 50},
      {"/blocks/2/disposal", 1},
      {"/blocks/2/transparent_index", 1},
      {"/summary/duration_cs", 50}}},
    // Too short to hold its fields: none of them is known, for it or its image.
    {"short_control_has_no_fields",
     head + "!\xf9\x03\x0b\x01\x00\x00"s + pixel + ";",
     {},
     {{"/blocks/0/delay_cs", nullptr},
      {"/blocks/0/disposal", nullptr},
      {"/blocks/0/user_input", nullptr},
      {"/blocks/0/transparent_index", nullptr},
      {"/blocks/1/delay_cs", nullptr},
      {"/blocks/1/transparent_index", nullptr}}},
    {"control_fields_and_browser_delays",
     head + control(0x0B, 1, 1) + pixel + control(0x00, 0) + pixel + control(0x08, 7) + pixel +
         pixel + ";",
     {},
     {{"/blocks/0/delay_cs", 1},
      {"/blocks/0/disposal", 2},
      {"/blocks/0/user_input", true},
      {"/blocks/0/transparent_index", 1},
      {"/blocks/1/transparent_index", 1},
      {"/blocks/1/delay_cs", 1},
      {"/blocks/3/delay_cs", 0},
      {"/blocks/3/transparent_index", nullptr},
      {"/blocks/5/delay_cs", 7},
      {"/blocks/6/delay_cs", nullptr},
      {"/blocks/6/disposal", nullptr},
      {"/summary/images", 4},
      {"/summary/duration_cs", 8},
      // 1 and 0 play as 100 ms, 7 as 70, no control as 100.
      {"/summary/played_ms", 370},
      {"/status", 0}}},
    {"loop_count_of_the_first_loop_block",
     head + application("ANIMEXTS1.0", "\x01\x05\x00"s) +
         application("NETSCAPE2.0", "\x01\x07\x00"s) + ";",
     {},
     {{"/blocks/0/identifier", "ANIMEXTS"},
      {"/blocks/0/auth_code", "1.0"},
      {"/blocks/0/loop_count", 5},
      {"/blocks/1/loop_count", 7},
      {"/summary/loop_count", 5}}},
    // Its second byte of the count is not in the file.
    {"loop_count_cut_by_the_end_is_unknown",
     head + "!\xff\x0bNETSCAPE2.0\x03\x01\x05"s,
     {},
     {{"/status", 2}, {"/blocks/0/loop_count", nullptr}, {"/summary/loop_count", nullptr}}},
    {"malformed_loop_block_has_no_count",
     head + application("NETSCAPE2.0", "\x02\x05\x00"s) + ";",
     {},
     {{"/blocks/0/loop_count", nullptr}, {"/summary/loop_count", nullptr}}},
    {"identifier_shorter_than_8_bytes",
     head +
         "!\xff\x03"
         "abc\0"s +
         ";",
     {},
     {{"/blocks/0/identifier", "abc"}, {"/blocks/0/auth_code", ""}}},
    {"other_extensions",
     head + "!\x01\x0c"s + std::string(12, 'p') + "\x02hi\0"s + "!\x33\x01z\0"s +
         application("XMP DataXMP", "") + ";",
     {},
     {{"/blocks/0/name", "plain_text"},
      {"/blocks/0/label", 1},
      {"/blocks/0/data_bytes", 14},
      {"/blocks/0/sub_blocks", 2},
      {"/blocks/1/name", "unknown"},
      {"/blocks/1/label", 0x33},
      {"/blocks/2/identifier", "XMP Data"},
      {"/blocks/2/auth_code", "XMP"}}},
    {"long_comment_is_cut_at_1024_bytes",
     head + comment(std::string(1023, 'a') + "bc") + comment(std::string(1024, 'x')) + ";",
     {},
     {{"/blocks/0/text", std::string(1023, 'a') + "b"},
      {"/blocks/0/text_truncated", true},
      {"/blocks/0/data_bytes", 1025},
      {"/blocks/0/sub_blocks", 5},
      {"/blocks/1/text_truncated", false},
      {"/summary/comments", 2}}},
    {"colour_resolution_of_8_bits",
     gif::screen(1, 1, 0xF0) + gif::color_table(2) + pixel + ";",
     {},
     {{"/screen/color_resolution", 8}}},
    {"sort_flags_in_89a",
     gif::screen(1, 1, 0x88) + gif::color_table(2) + lzw_image("\x44\x01"s, 1, 1, 0, 0, 0xA0) + ";",
     {},
     {{"/screen/color_table/sorted", true},
      {"/blocks/0/color_table/sorted", true},
      {"/blocks/0/color_table/offset", 29},
      {"/status", 0}}},
    {"sort_flags_reserved_in_87a",
     gif87a(gif::screen(1, 1, 0x88) + gif::color_table(2) +
            lzw_image("\x44\x01"s, 1, 1, 0, 0, 0xA0) + ";"),
     {},
     {{"/version", "GIF87a"},
      {"/screen/color_table/sorted", false},
      {"/blocks/0/color_table/sorted", false}}},
    {"stray_and_trailing_bytes",
     head + "xyz" + pixel + ";" + "tail",
     {},
     {{"/blocks/0", {{"type", "stray"}, {"offset", 19}, {"bytes", 3}}},
      {"/blocks/1/offset", 22},
      {"/blocks/2", {{"type", "trailer"}, {"offset", 37}}},
      {"/blocks/3", {{"type", "trailing_data"}, {"offset", 38}, {"bytes", 4}}}}},
    {"no_trailer",
     head + pixel,
     {},
     {{"/blocks/0/type", "image"},
      {"/findings/0/id", "no-trailer"},
      {"/findings/0/severity", "warning"},
      {"/summary/warnings", 1},
      {"/status", 0},
      {"/verdict", "ok"}}},
    {"strict_fails_a_warning",
     head + pixel,
     {"--strict"},
     {{"/findings/0/severity", "warning"}, {"/status", 4}, {"/verdict", "flagged"}}},
    {"ignored_ids_leave_findings_and_counts",
     head + "!\x02\0"s + pixel,
     {"--ignore=no-trailer"},
     {{"/findings/0/id", "unknown-extension"}, {"/summary/warnings", 1}}},
    {"no_global_table_and_a_local_one",
     gif::screen(3, 2, 0x00, 0, 49) + lzw_image("\x44\x01"s, 1, 1, 0, 0, 0x81) + ";",
     {},
     {{"/screen/color_table", nullptr},
      {"/screen/aspect_ratio", 49},
      {"/screen/width", 3},
      {"/screen/height", 2},
      {"/blocks/0/color_table/entries", 4},
      {"/status", 0}}},
    {"undecoded_image_data",
     head + ",\0\0\0\0\1\0\1\0\0\x0c\x01\0\0"s + ";",
     {},
     {{"/blocks/0/lzw_min_code_size", 12},
      {"/blocks/0/pixels_decoded", nullptr},
      {"/blocks/0/max_index", nullptr}}},
    {"hexadecimal_lists_colors",
     head + lzw_image("\x44\x01"s, 1, 1, 0, 0, 0x80) + ";",
     {"-h"},
     {{"/screen/color_table/colors", {{0, 255, 0}, {1, 254, 0}}},
      {"/blocks/0/color_table/colors", {{0, 255, 0}, {1, 254, 0}}}}},
    {"local_colors_apart_from_the_global_ones",
     head + ",\0\0\0\0\1\0\1\0\x80\x64\x9b\0\x65\x9a\0\x02\x02\x44\x01\0"s + ";",
     {"-h"},
     {{"/screen/color_table/colors", {{0, 255, 0}, {1, 254, 0}}},
      {"/blocks/0/color_table/colors", {{100, 155, 0}, {101, 154, 0}}}}},
    {"decimal_lists_colors",
     clean,
     {"-d"},
     {{"/screen/color_table/colors", {{0, 255, 0}, {1, 254, 0}}}}},
    {"percent_lists_colors_as_bytes",
     gif::screen(1, 1, 0x81) + gif::color_table(4) + pixel + ";",
     {"-p"},
     {{"/screen/color_table/colors", {{0, 255, 0}, {1, 254, 0}, {2, 253, 1}, {3, 252, 1}}}}},
    {"not_a_gif",
     "PNG\r\n"s,
     {},
     {{"/status", 1},
      {"/bytes", 5},
      {"/verdict", "rejected"},
      {"/version", nullptr},
      {"/screen", nullptr},
      {"/blocks", ordered_json::array()},
      {"/findings/0/id", "not-gif"}}},
    {"empty_file", "", {}, {{"/status", 1}, {"/version", nullptr}, {"/findings/0/id", "not-gif"}}},
    {"cut_in_the_screen_descriptor",
     head.substr(0, 9),
     {},
     {{"/status", 3},
      {"/verdict", "truncated"},
      {"/version", "GIF89a"},
      {"/screen", nullptr},
      {"/findings/0/id", "truncated"},
      {"/findings/0/offset", 9}}},
    {"cut_in_the_global_table",
     head.substr(0, 15),
     {},
     {{"/status", 3}, {"/screen/width", 1}, {"/screen/color_table/entries", 2}}},
    {"colours_past_the_end_of_the_file_are_null",
     head.substr(0, 17),
     {"-d"},
     {{"/status", 3}, {"/screen/color_table/colors", {{0, 255, 0}, {1, nullptr, nullptr}}}}},
    {"cut_in_image_data",
     head + pixel.substr(0, 13),
     {},
     {{"/status", 2},
      {"/blocks/0/type", "image"},
      {"/blocks/0/data_bytes", 1},
      {"/findings/0/id", "truncated"},
      {"/findings/0/offset", 32}}},
    {"hostile_version_bytes",
     "GIF\xff\x00\x1b"s + head.substr(6) + ";",
     {},
     {{"/version", "GIF\u00ff\u0000\u001b"s}, {"/findings/0/id", "unknown-version"}}},
    {"application_identifier_bytes_as_code_points",
     head + application("\x01\x7f\x80\xff\"\\\n\x00\xe9\xc3\xa9"s, "") + ";",
     {},
     {{"/blocks/0/identifier", "\u0001\u007f\u0080\u00ff\"\\\n\u0000"s},
      {"/blocks/0/auth_code", "\u00e9\u00c3\u00a9"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, JsonValues, testing::ValuesIn(value_cases),
                         [](const testing::TestParamInfo<value_case>& param_info) {
                           // GoogleTest takes just letters, digits and underscores in such a name,
                           // and each name must be unique in its table.
                           return param_info.param.name;
                         });

// ---- every finding ----

struct expected_finding {
  // The name as the output spells it, for example "lzw-short".
  const char* id;
  const char* severity;
  // A byte position counted from the start of the file. Depending on the finding it is the start
  // of the block or the very byte in question, such as the flags.
  std::int64_t offset;
};

struct finding_case {
  const char* name;
  std::string input;
  // Expected of the exit status and of the line. In these rows 0 goes with warnings alone or no
  // findings, 4 with errors in a file that is not cut, 3 with a cut outside sub-block data, 2 with
  // a cut after a data sub-block's length has been read, and 1 with a file that is no GIF.
  int status;
  std::vector<expected_finding> findings;  // all of them, in order
};

void PrintTo(const finding_case& c, std::ostream* os) { *os << c.name; }

// "id severity offset" per finding, for messages that show both sides.
std::string finding_text(const ordered_json& line) {
  // Turning the list into text lets one comparison cover ids, severities, offsets, their number
  // and their order, and a failure then shows both lists in full.
  std::string text;
  for (const ordered_json& f : line["findings"]) {
    text += f["id"].get<std::string>() + " " + f["severity"].get<std::string>() + " " +
            std::to_string(f["offset"].get<std::int64_t>()) + "\n";
  }
  return text;
}

// Must write the same form as the overload above, character for character, because the results of
// the two are compared as strings. check_of builds that form as well.
std::string finding_text(const std::vector<expected_finding>& findings) {
  std::string text;
  for (const expected_finding& f : findings) {
    // Both id and severity are plain character pointers, so the s suffix is what makes this string
    // addition.
    text += f.id + " "s + f.severity + " " + std::to_string(f.offset) + "\n";
  }
  return text;
}

// The fixture of two tables, the general one and the one for hidden content; they are told apart
// by the prefix of their instantiations.
class JsonFindings : public testing::TestWithParam<finding_case> {};

TEST_P(JsonFindings, IdSeverityOffsetAndStatus) {
  const finding_case& c = GetParam();
  const json_run got = json_of(c.input);
  expect_contract_shape(got.line, false);
  // The process and its line are each held to the row, so that a failure tells which of them is
  // off.
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.line["status"], c.status);
  EXPECT_EQ(finding_text(got.line), finding_text(c.findings));
  std::int64_t errors = 0;
  // The suffix matters here too: without it the comparison would be between two pointers and not
  // between their texts.
  for (const expected_finding& f : c.findings) errors += f.severity == "error"s ? 1 : 0;
  // The summary's counts are derived from the row and not written out in it. What is no error is a
  // warning, so the second count is the size of the list less the first.
  EXPECT_EQ(got.line["summary"]["errors"], errors);
  EXPECT_EQ(got.line["summary"]["warnings"], static_cast<std::int64_t>(c.findings.size()) - errors);
}

const std::string gce = control(0x00, 5);  // 8 bytes
// Two pixels wide but 19 bytes long like `head`, so the offsets of what follows are the same with
// either.
const std::string wide_head = gif::screen(2, 1, 0x80) + gif::color_table(2);

// Each row lists all the findings of its file, so an input has to be valid in all other respects.
// To derive an offset, add up what comes before: in the row for the image and the control, the
// control is at 19 with its flags at 22, the image starts at 27 and its flags are nine bytes
// further, at 36. In the code-size row the images are 14 bytes long, so their size bytes are at 29
// and 43.
const finding_case finding_cases[] = {
    {"signature_only", "GIF", 3, {{"truncated", "error", 3}}},
    {"not_gif_signature", "GIT89a"s + head.substr(6) + ";", 1, {{"not-gif", "error", 0}}},
    {"unknown_version",
     "GIF90a"s + head.substr(6) + pixel + ";",
     4,
     {{"unknown-version", "error", 3}}},
    {"truncated_in_data",
     head + pixel.substr(0, 12),
     2,
     {{"lzw-short", "error", 19}, {"truncated", "error", 31}}},
    {"truncated_at_a_label", head + "!", 3, {{"truncated", "error", 20}}},
    // The image is cut too: lzw-short tells how much of it shows.
    {"truncated_at_a_length",
     head + pixel.substr(0, 11),
     3,
     {{"lzw-short", "error", 19}, {"truncated", "error", 30}}},
    {"no_trailer", head + pixel, 0, {{"no-trailer", "warning", 34}}},
    {"trailing_data", clean + "\0\0"s, 0, {{"trailing-data", "warning", 35}}},
    {"stray_data_before_an_image", head + "??" + pixel + ";", 4, {{"stray-data", "error", 19}}},
    {"stray_data_after_the_images", head + pixel + "??" + ";", 0, {{"stray-data", "warning", 34}}},
    {"reserved_bits_87a_screen",
     gif87a(gif::screen(1, 1, 0x88, 0, 7) + gif::color_table(2) + pixel + ";"),
     0,
     {{"reserved-bits", "warning", 10}, {"reserved-bits", "warning", 12}}},
    {"reserved_bits_image_and_control",
     head + control(0x20, 0) + lzw_image("\x44\x01"s, 1, 1, 0, 0, 0x18) + ";",
     0,
     {{"reserved-bits", "warning", 22}, {"reserved-bits", "warning", 36}}},
    {"reserved_bits_87a_image",
     gif87a(head + lzw_image("\x44\x01"s, 1, 1, 0, 0, 0x20) + ";"),
     0,
     {{"reserved-bits", "warning", 28}}},
    {"code_size",
     head + ",\0\0\0\0\1\0\1\0\0\x09\x01\0\0"s + ",\0\0\0\0\1\0\1\0\0\x01\x01\x0d\0"s + ";",
     4,
     {{"code-size", "error", 29}, {"code-size", "error", 43}}},
    {"no_color_table", gif::screen(1, 1, 0x00) + pixel + ";", 4, {{"no-color-table", "error", 13}}},
    {"background_index",
     gif::screen(1, 1, 0x80, 2) + gif::color_table(2) + pixel + ";",
     0,
     {{"background-index", "warning", 11}}},
    {"empty_frame",
     head + lzw_image("\x44\x01"s, 0, 1) + ";",
     0,
     {{"empty-frame", "warning", 19}, {"lzw-extra", "warning", 19}}},
    {"frame_outside_screen",
     head + lzw_image("\x44\x01"s, 1, 1, 1, 0) + lzw_image("\x44\x01"s, 1, 1, 0, 1) + ";",
     0,
     {{"frame-outside-screen", "warning", 19}, {"frame-outside-screen", "warning", 34}}},
    {"unknown_extension",
     head + "!\x02\0"s + pixel + ";",
     0,
     {{"unknown-extension", "warning", 19}}},
    {"extension_in_87a",
     gif87a(head + comment("hi") + pixel + ";"),
     0,
     {{"extension-in-87a", "warning", 19}}},
    // Browsers refuse the file at the first; the second they never read.
    {"gce_size",
     head + "!\xf9\x03\0\0\0\0"s + pixel + "!\xf9\x04\0\0\0\0\x01z\0"s + pixel + ";",
     4,
     {{"gce-size", "error", 19}, {"gce-size", "warning", 41}}},
    {"gce_size_after_the_last_image",
     head + pixel + "!\xf9\x03\0\0\0\0"s + ";",
     0,
     {{"gce-size", "warning", 34}}},
    {"gce_duplicate", head + gce + gce + pixel + ";", 0, {{"gce-duplicate", "warning", 27}}},
    {"gce_unused", head + pixel + gce + ";", 0, {{"gce-unused", "warning", 34}}},
    {"gce_unused_before_a_comment_then_cut_clean",
     head + gce + comment("a") + pixel + gce,
     0,
     {{"gce-unused", "warning", 47}, {"no-trailer", "warning", 55}}},
    // Held while the control waits for its image, told before the end.
    {"held_findings_before_a_cut",
     head + gce + "!\x02\0"s + "!",
     3,
     {{"unknown-extension", "warning", 27}, {"truncated", "error", 31}}},
    {"disposal_reserved",
     head + control(0x1C, 0) + pixel + ";",
     0,
     {{"disposal-reserved", "warning", 19}}},
    {"transparent_index",
     head + control(0x01, 0, 2) + pixel + ";",
     0,
     {{"transparent-index", "warning", 19}}},
    {"app_size",
     head + "!\xff\x0aNETSCAPE2.\x03\x01\0\0\0"s + pixel + ";",
     0,
     {{"app-size", "warning", 19}}},
    {"loop_extension",
     head + application("NETSCAPE2.0", "\x01\0\0\0"s) + application("NETSCAPE2.0", "\x01\0\0"s) +
         pixel + ";",
     0,
     {{"loop-extension", "warning", 19}, {"loop-extension", "warning", 39}}},
    {"plain_text_size",
     head + "!\x01\x0b"s + std::string(11, 't') + "\0"s + pixel + ";",
     0,
     {{"plain-text-size", "warning", 19}}},
    // Cut before the sub-block a size finding judges: only the cut is told,
    // unless the bytes seen already prove the size wrong.
    {"app_size_cut_before_its_sub_block", head + "!\xff"s, 3, {{"truncated", "error", 21}}},
    {"plain_text_size_cut_before_its_sub_block", head + "!\x01"s, 3, {{"truncated", "error", 21}}},
    {"loop_extension_cut_before_its_sub_block",
     head + "!\xff\x0bNETSCAPE2.0"s,
     3,
     {{"truncated", "error", 33}}},
    {"loop_extension_cut_after_its_length",
     head + "!\xff\x0bNETSCAPE2.0\x03"s,
     2,
     {{"truncated", "error", 34}}},
    {"loop_extension_cut_inside_its_sub_block",
     head + "!\xff\x0bNETSCAPE2.0\x03\x01"s,
     2,
     {{"truncated", "error", 35}}},
    {"loop_extension_cut_after_a_wrong_first_byte",
     head + "!\xff\x0bNETSCAPE2.0\x03\x02"s,
     2,
     {{"loop-extension", "warning", 19}, {"truncated", "error", 35}}},
    // Clear, end-of-information: nothing shows.
    {"lzw_short", head + lzw_image("\x2c"s) + ";", 4, {{"lzw-short", "error", 19}}},
    // Clear, 0, then 7 where 6 is the next free entry.
    {"lzw_bad_code",
     wide_head + lzw_image("\xc4\x01"s, 2, 1) + ";",
     4,
     {{"lzw-bad-code", "error", 31}}},
    // Clear, 0 and no end code.
    {"lzw_no_end", head + lzw_image("\x04"s) + ";", 0, {{"lzw-no-end", "warning", 19}}},
    // Clear, 0, 0, end: two pixels for one.
    {"lzw_extra_pixels", head + lzw_image("\x04\x0a"s) + ";", 0, {{"lzw-extra", "warning", 19}}},
    {"lzw_extra_bytes", head + lzw_image("\x44\x01\x00"s) + ";", 0, {{"lzw-extra", "warning", 19}}},
    // Clear, 3, end: index 3 in a 2-colour table.
    {"lzw_index", head + lzw_image("\x5c\x01"s) + ";", 0, {{"lzw-index", "warning", 19}}},
    // Clear, 0, then 3 past the only pixel.
    {"lzw_index_past_the_last_pixel",
     head + lzw_image("\xc4\x0a"s) + ";",
     0,
     {{"lzw-extra", "warning", 19}}},
    // Cut inside its data: how much shows, but no end-code or extra finding.
    {"lzw_cut_image",
     wide_head + lzw_image("\x04\x00\x00"s, 2, 1).substr(0, 13),
     2,
     {{"lzw-short", "error", 19}, {"truncated", "error", 32}}},
    {"no_image", head + comment("x") + ";", 4, {{"no-image", "error", 24}}},
    // The canvas is the screen grown to hold the first image.
    {"empty_screen",
     gif::screen(0, 7, 0x80) + gif::color_table(2) + lzw_image("\x2c"s, 0, 0) + ";",
     4,
     {{"empty-screen", "error", 6}, {"empty-frame", "warning", 19}}},
    {"empty_screen_with_no_image",
     gif::screen(7, 0, 0x80) + gif::color_table(2) + ";",
     4,
     {{"empty-screen", "error", 6}, {"no-image", "error", 19}}},
    {"screen_too_large",
     gif::screen(23170, 23170, 0x80) + gif::color_table(2) +
         lzw_image("\x44\x01"s, 1, 1, 0, 23170) + ";",
     4,
     {{"screen-too-large", "error", 19}, {"frame-outside-screen", "warning", 19}}},
    // A local table of 2 meets index 3; a local table of 8 holds index 5.
    {"transparent_index_in_the_local_table",
     gif::screen(1, 1, 0x81) + gif::color_table(4) + control(0x01, 0, 3) +
         lzw_image("\x44\x01"s, 1, 1, 0, 0, 0x80) + control(0x01, 0, 5) +
         lzw_image("\x44\x01"s, 1, 1, 0, 0, 0x82) + ";",
     0,
     {{"transparent-index", "warning", 25}}},
};

INSTANTIATE_TEST_SUITE_P(Table, JsonFindings, testing::ValuesIn(finding_cases),
                         [](const testing::TestParamInfo<finding_case>& param_info) {
                           return param_info.param.name;
                         });

// A polyglot: another file's start, `payload`, in each place that can hold
// one. The image ends at 33; what follows starts at 34.
std::string with_payload_after_trailer(const std::string& payload) { return clean + payload; }
// The extension starts at 34 and has two bytes and a length before its text, so the payload begins
// at 37. Text over 255 bytes is split by comment(), which moves what lies past the first piece.
std::string in_comment(const std::string& payload) { return head + pixel + comment(payload) + ";"; }
// The payload begins at 49: 34, then three bytes of introducer, label and length, eleven of
// identifier, and the payload's own length byte. It has to fit one sub-block of 255 bytes.
std::string in_application(const std::string& payload) {
  return head + pixel + application("XMPIMAGE1.0", payload) + ";";
}
// Twelve zero bytes stand for the fixed part of the block, so that its size is right and
// plain-text-size is not found. The payload begins at 34 + 3 + 12 + 1 = 50.
std::string in_plain_text(const std::string& payload) {
  return head + pixel + "!\x01\x0c"s + std::string(12, '\0') + static_cast<char>(payload.size()) +
         payload + '\0' + ";";
}
// Here the payload is the first sub-block, directly after its length byte, and begins at 37. The
// label is one that is not known, so unknown-extension is found as well, at 34.
std::string in_unknown_extension(const std::string& payload) {
  return head + pixel + "!\x7b"s + static_cast<char>(payload.size()) + payload + '\0' + ";";
}

// The offset of hidden-content is where the signature begins and not where its place does:
// "padding " is eight bytes long, so the archive after it is at 35 + 8 = 43. A place yields one
// such finding at most in these rows, the first kind met. Rows with an empty list, or without
// hidden-content, hold the search to what it must not report.
const finding_case hidden_cases[] = {
    {"zip_after_trailer",
     with_payload_after_trailer("PK\x03\x04\x14\x00\x00\x00"s),
     0,
     {{"trailing-data", "warning", 35}, {"hidden-content", "warning", 35}}},
    {"jar_after_trailer_behind_text",
     with_payload_after_trailer("padding PK\x03\x04\x14\x00\x08\x00META-INF/MANIFEST.MF"s),
     0,
     {{"trailing-data", "warning", 35}, {"hidden-content", "warning", 43}}},
    {"zip_end_record_after_trailer",
     with_payload_after_trailer(std::string(300, 'z') + "PK\x05\x06"s + std::string(18, '\0')),
     0,
     {{"trailing-data", "warning", 35}, {"hidden-content", "warning", 335}}},
    {"pdf_in_a_comment", in_comment("%PDF-1.7\n"), 0, {{"hidden-content", "warning", 37}}},
    {"html_in_a_comment", in_comment("<!DOCTYPE html><p>"), 0, {{"hidden-content", "warning", 37}}},
    {"script_in_a_comment",
     in_comment("x<SCRIPT>alert(1)</script>"),
     0,
     {{"hidden-content", "warning", 38}}},
    {"php_in_a_comment",
     in_comment("GIF comment <?PHP system($_GET[c]); ?>"),
     0,
     {{"hidden-content", "warning", 49}}},
    // Split over two sub-blocks: "<?p" ends the first, "hp" starts the
    // second; the PDF after it is not the first kind.
    {"php_across_sub_blocks",
     head + pixel +
         "!\xfe\x05"
         "ab<?p\x0a"
         "hp x %PDF-\x00;"s,
     0,
     {{"hidden-content", "warning", 39}}},
    {"shell_script_in_a_comment",
     in_comment("#!/bin/sh\nrm -rf /\n"),
     0,
     {{"hidden-content", "warning", 37}}},
    {"elf_in_application_data",
     in_application("\x7f"
                    "ELF\x02\x01\x01"s),
     0,
     {{"hidden-content", "warning", 49}}},
    {"pe_after_trailer",
     with_payload_after_trailer("MZ\x90\x00"s + std::string(60, '\0')),
     0,
     {{"trailing-data", "warning", 35}, {"hidden-content", "warning", 35}}},
    {"gzip_after_trailer",
     with_payload_after_trailer("\x1f\x8b\x08\x00"s),
     0,
     {{"trailing-data", "warning", 35}, {"hidden-content", "warning", 35}}},
    {"rar_in_plain_text",
     in_plain_text("Rar!\x1a\x07\x01\x00"s),
     0,
     {{"hidden-content", "warning", 50}}},
    {"seven_zip_in_an_unknown_extension",
     in_unknown_extension("7z\xbc\xaf\x27\x1c\x00\x04"s),
     0,
     {{"unknown-extension", "warning", 34}, {"hidden-content", "warning", 37}}},
    // Stray runs end at the bytes that begin blocks: each run is a place.
    {"php_in_stray_data",
     head + pixel + "<?php echo 1 ?>" + ";",
     0,
     {{"stray-data", "warning", 34}, {"hidden-content", "warning", 34}}},
    {"zip_in_stray_data_before_an_image",
     head + "PK\x03\x04\x14\x00"s + pixel + ";",
     4,
     {{"stray-data", "error", 19}, {"hidden-content", "warning", 19}}},
    {"script_in_the_second_stray_run",
     head + pixel + "ab!" + "\x99\x00"s + "x<script>" + ";",
     0,
     {{"stray-data", "warning", 34},
      {"unknown-extension", "warning", 36},
      {"stray-data", "warning", 39},
      {"hidden-content", "warning", 40}}},
    // Short signatures count only as a place's first bytes; text and
    // metadata that look alike are no other file.
    {"pe_letters_inside_a_comment", in_comment("made by MZ and #!/ fans"), 0, {}},
    {"gzip_bytes_inside_trailing_data",
     with_payload_after_trailer("x\x1f\x8b\x08"s),
     0,
     {{"trailing-data", "warning", 35}}},
    {"xmp_packet", in_application("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"), 0, {}},
    {"a_signature_cut_by_the_end",
     with_payload_after_trailer("PK\x03"s),
     0,
     {{"trailing-data", "warning", 35}}},
};

// The suite is instantiated a second time, so the prefix must differ from the one above.
INSTANTIATE_TEST_SUITE_P(Hidden, JsonFindings, testing::ValuesIn(hidden_cases),
                         [](const testing::TestParamInfo<finding_case>& param_info) {
                           return param_info.param.name;
                         });

// The message names the kind and the range, from its first byte to the
// place's last.
TEST(HiddenContent, MessageNamesTheKindAndTheBytes) {
  // The payload is 38 characters long and lies at 37 to 74. Twelve of them come before the PHP
  // tag, which gives 49 as the first byte of the range.
  const json_run got =
      json_of(in_comment("GIF comment <?PHP system($_GET[c]); ?>"), {"--error=hidden-content"});
  // --error turns the warning into an error, and an error makes the status 4; the same file passes
  // with 0 in the table above.
  EXPECT_EQ(got.status, 4);
  // Fatal, because the lines below index the first finding.
  ASSERT_EQ(got.line["findings"].size(), 1u);
  EXPECT_EQ(got.line["findings"][0]["severity"], "error");
  EXPECT_EQ(got.line["findings"][0]["message"],
            "PHP code in a comment, bytes 49 to 74: the file is also another file");
  const json_run after = json_of(with_payload_after_trailer("%PDF-1.4"));
  // Index 1, since the finding for the trailing data themselves comes first. Eight bytes from 35
  // on end at 42.
  EXPECT_EQ(after.line["findings"][1]["message"],
            "a PDF document after the trailer, bytes 35 to 42: the file is also another file");
}

// The limits and --error: what passes a limit is over-limit at the block
// or byte that passes it, nothing after it is read (no block, no
// truncation, no finding that the rest would settle), and the file is
// flagged.
struct option_case {
  const char* name;
  std::string input;
  std::vector<std::string> options;
  int status;
  std::vector<expected_finding> findings;
  // Just the blocks that the line still gives: one whose header passed a limit is left out, while
  // one whose data were cut by --max-bytes is kept.
  std::size_t blocks;  // in the line
  // The "bytes" of the line. When a limit stops the reading this is how far it came, not the size
  // of the file.
  std::int64_t bytes;
};

void PrintTo(const option_case& c, std::ostream* os) { *os << c.name; }

class JsonLimits : public testing::TestWithParam<option_case> {};

// The shape is checked for a full line without colours, so rows must not use --brief or the
// options that list colours.
TEST_P(JsonLimits, StopAtTheLimitAndFlagTheFile) {
  const option_case& c = GetParam();
  const json_run got = json_of(c.input, c.options);
  expect_contract_shape(got.line, false);
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(finding_text(got.line), finding_text(c.findings));
  EXPECT_EQ(got.line["blocks"].size(), c.blocks);
  EXPECT_EQ(got.line["bytes"], c.bytes);
}

// A 20,000 x 20,000 canvas, 400,000,000 pixels: under the browsers' bound,
// the decompression bomb an upload service refuses.
const std::string bomb_head = gif::screen(20000, 20000, 0x80) + gif::color_table(2);
// Two images of one pixel each: the second at 34, the trailer at 49.
const std::string two_images = wide_head + pixel + pixel + ";";
// One image of two pixels (clear, 0, 0, end) at 19, its data at 31 and 32,
// the trailer at 34.
const std::string two_pixels = wide_head + lzw_image("\x04\x0a"s, 2, 1) + ";";

// Where reading stops shows in `bytes`. A canvas that is too large is found at 6, and the run ends
// at 19 with the table read. An image that passes a limit is found at its start and ends the run
// after its 10-byte descriptor: 19 + 10 = 29, or 34 + 10 = 44. Rows come in pairs where possible,
// one at the limit that passes and one beyond it. The PNG keeps its full size of 108, since it is
// refused before the limit counts.
const option_case limit_cases[] = {
    {"canvas_with_no_limit", bomb_head + pixel + ";", {}, 0, {}, 2, 35},
    {"canvas_over_max_pixels",
     bomb_head + pixel + ";",
     {"--max-pixels=1000000"},
     4,
     {{"over-limit", "error", 6}},
     0,
     19},
    {"canvas_at_max_pixels", bomb_head + pixel + ";", {"--max-pixels=400000000"}, 0, {}, 2, 35},
    // A 1x1 screen that the first image, 2x1, grows.
    {"canvas_grown_over_max_pixels",
     head + lzw_image("\x04\x0a"s, 2, 1) + ";",
     {"--max-pixels=1"},
     4,
     {{"over-limit", "error", 19}},
     0,
     29},
    // The second image alone is larger than the limit.
    {"image_over_max_pixels",
     wide_head + pixel + lzw_image("\x44\x01"s, 2, 2) + ";",
     {"--max-pixels=2"},
     4,
     {{"over-limit", "error", 34}},
     1,
     44},
    {"image_over_max_frames",
     two_images,
     {"--max-frames=1"},
     4,
     {{"over-limit", "error", 34}},
     1,
     44},
    {"images_at_max_frames", two_images, {"--max-frames=2"}, 0, {}, 3, 50},
    // Cut inside the image's data: no truncation, no lzw-short.
    {"file_over_max_bytes_in_data",
     two_pixels,
     {"--max-bytes=32"},
     4,
     {{"over-limit", "error", 32}},
     1,
     32},
    // Only the trailer is left out: no no-trailer.
    {"file_over_max_bytes_by_its_trailer",
     two_pixels,
     {"--max-bytes=34"},
     4,
     {{"over-limit", "error", 34}},
     1,
     34},
    {"file_at_max_bytes", two_pixels, {"--max-bytes=35"}, 0, {}, 2, 35},
    // What ends before the limit is judged as without it: an image whose
    // data run out before their terminator is short, a PNG is no GIF.
    {"short_image_before_max_bytes",
     head + lzw_image("\x2c"s) + ";" + "xxxxxxxx",
     {"--max-bytes=36"},
     4,
     {{"lzw-short", "error", 19}, {"trailing-data", "warning", 34}, {"over-limit", "error", 36}},
     3,
     36},
    {"png_over_max_bytes",
     "\x89PNG\r\n\x1a\n"s + std::string(100, '\0'),
     {"--max-bytes=20"},
     1,
     {{"not-gif", "error", 0}},
     0,
     108},
    {"trailing_data_over_max_bytes",
     two_pixels + "PK\x03\x04"s,
     {"--max-bytes=37"},
     4,
     {{"trailing-data", "warning", 35}, {"over-limit", "error", 37}},
     3,
     37},
    {"warning_counted_as_error",
     two_pixels + "x",
     {"--error=trailing-data,no-trailer"},
     4,
     {{"trailing-data", "error", 35}},
     3,
     36},
    {"other_warnings_stay_warnings",
     two_pixels + "x",
     {"--error=no-trailer"},
     0,
     {{"trailing-data", "warning", 35}},
     3,
     36},
};

INSTANTIATE_TEST_SUITE_P(Table, JsonLimits, testing::ValuesIn(limit_cases),
                         [](const testing::TestParamInfo<option_case>& param_info) {
                           return param_info.param.name;
                         });

// A limit is read from standard input as from a file: a stream that never
// ends is read no further than the limit.
TEST(JsonLimits, StandardInputStopsAtMaxBytes) {
  // The first 32 bytes end inside the image's data, and about a million more follow. A reader that
  // went past the limit would report another size or further findings.
  const std::string endless = two_pixels.substr(0, 32) + std::string(1 << 20, '\x01');
  run_options on_stdin;
  on_stdin.input_on_stdin = true;
  // The "-" names standard input. --brief is passed as well, so the line has no "blocks" and is
  // not given to expect_contract_shape here.
  const run_result got = run_pixlor({"-j", "--brief", "--max-bytes=32", "-"}, endless, on_stdin);
  EXPECT_EQ(got.status, 4);
  const std::vector<ordered_json> lines = parse_lines(got.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["bytes"], 32);
  // The whole list: the stop inside the data brings no truncation and no finding about the short
  // image.
  EXPECT_EQ(finding_text(lines[0]), "over-limit error 32\n");
}

// The values are an empty number, a negative one, one with a letter behind it, and a list in which
// one id is known and the other is not.
TEST(JsonLimits, BadValuesAreUsageErrors) {
  for (const char* option :
       {"--max-bytes=", "--max-bytes=-1", "--max-frames=2x", "--error=lzw-extra,nope"}) {
    const run_result got = run_pixlor({"-j", option, "{}"}, two_pixels);
    // A rejected file gives the same status 1. What tells a usage error apart is that nothing is
    // printed on standard output and a message on standard error.
    EXPECT_EQ(got.status, 1) << option;
    EXPECT_EQ(got.out, "") << option;
    EXPECT_NE(got.err, "") << option;
  }
}

// Every finding id has a row above and its entry in the man page, whose
// words in parentheses name its usual severity. Those that no file's
// bytes make alone have tests of their own.
TEST(JsonFindingIds, EachHasARowAndAManPageEntry) {
  // These two are covered by the JsonUnreadable tests. An id added to this set by hand passes the
  // row check below without a row, so it needs a test of its own.
  std::set<std::string> with_rows = {"cannot-open", "read-error"};
  for (const option_case& c : limit_cases) {
    for (const expected_finding& f : c.findings) with_rows.insert(f.id);
  }
  for (const finding_case& c : hidden_cases) {
    for (const expected_finding& f : c.findings) with_rows.insert(f.id);
  }
  for (const finding_case& c : finding_cases) {
    for (const expected_finding& f : c.findings) with_rows.insert(f.id);
  }
  const std::string page = man_page();
  // Walks the ids by number, which relies on the enumerators running from 0 to finding_id_count -
  // 1 without a gap.
  for (std::size_t i = 0; i < pixlore::finding_id_count; ++i) {
    const auto id = static_cast<pixlore::finding_id>(i);
    const std::string name = pixlore::finding_name(id);
    EXPECT_TRUE(with_rows.contains(name)) << name << " has no row";
    std::string entry = ".BR ";
    // The man page source writes a hyphen in a name as \-, so lzw-short is searched as lzw\-short.
    for (const char c : name) entry += c == '-' ? "\\-"s : std::string(1, c);
    // With the opening quote and parenthesis the search meets the entry itself and not a mention
    // of the name elsewhere, nor a longer name that begins the same way.
    entry += " \" ("s;
    const std::size_t at = page.find(entry);
    ASSERT_NE(at, std::string::npos) << entry << " is not in the man page";
    // The text between the parentheses: `at + entry.size()` is the first character after the
    // opening one, and the length runs up to the next closing one.
    const std::string words =
        page.substr(at + entry.size(), page.find(')', at) - at - entry.size());
    const char* level =
        pixlore::default_severity(id) == pixlore::severity::error ? "error" : "warning";
    // A search inside the words, so that the page may say more there than the severity alone.
    EXPECT_NE(words.find(level), std::string::npos) << name << ": (" << words << ")";
  }
}

TEST(JsonUnreadable, FileThatCannotBeOpenedGetsItsLine) {
  const scratch_dir dir;
  const std::string missing = dir.path + "/missing.gif";
  // Two paths that fail for different reasons: one does not exist, the other is a directory.
  // Neither stops the run, so two lines are expected.
  const run_result got = run_pixlor({"-j", missing, dir.path});
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 1);
  const std::vector<ordered_json> lines = parse_lines(got.out);
  ASSERT_EQ(lines.size(), 2u);
  for (const ordered_json& line : lines) {
    // "bytes" is null in these lines, which the shape allows because the first finding is
    // cannot-open.
    expect_contract_shape(line, false);
    EXPECT_EQ(line["status"], 1);
    EXPECT_EQ(line["verdict"], "rejected");
    EXPECT_EQ(line["version"], nullptr);
    EXPECT_EQ(line["screen"], nullptr);
    EXPECT_EQ(line["blocks"], ordered_json::array());
    EXPECT_EQ(finding_text(line), "cannot-open error 0\n");
    EXPECT_EQ(line["summary"]["errors"], 1);
  }
  EXPECT_EQ(lines[0]["file"], missing);
  // The message has to give the reason and not only the id, so that a script's user can tell the
  // two cases apart.
  EXPECT_NE(lines[0]["findings"][0]["message"].get<std::string>().find("No such file"),
            std::string::npos);
  EXPECT_NE(lines[1]["findings"][0]["message"].get<std::string>().find("directory"),
            std::string::npos);
}

TEST(JsonUnreadable, ReadFailureKeepsWhatWasRead) {
  const std::string input = gif::joined(gif::animation_blocks());
  // Per row: how many bytes can be read before the failure, and what of the file must then be in
  // the line. The version needs its six bytes, so it is null after 4 and given after 8; the screen
  // is given once its descriptor is complete at 13, even if its table is not.
  const struct {
    long after;
    ordered_json version;
    bool screen;
    std::size_t blocks;
  } cases[] = {
      {0, nullptr, false, 0},
      {4, nullptr, false, 0},
      {8, "GIF89a", false, 0},  // inside the screen descriptor
      {16, "GIF89a", true, 0},  // inside the global table
      {60, "GIF89a", true, 3},  // inside the first frame's descriptor
      {static_cast<long>(input.size()), "GIF89a", true,
       9},  // only the read after the trailer fails
  };
  for (const auto& c : cases) {
    const run_result got = run_pixlor({"-j", "{}"}, input, failing_reads(c.after));
    EXPECT_EQ(got.err, "");
    // A failed read has a status of its own, so that it is not taken for a cut file, which would
    // give 2 or 3.
    EXPECT_EQ(got.status, 5) << c.after;
    const std::vector<ordered_json> lines = parse_lines(got.out);
    ASSERT_EQ(lines.size(), 1u);
    const ordered_json& line = lines[0];
    expect_contract_shape(line, false);
    EXPECT_EQ(line["verdict"], "unreadable");
    // The number of bytes that were read before the failure, which is also the offset of the
    // finding below.
    EXPECT_EQ(line["bytes"], c.after);
    EXPECT_EQ(line["version"], c.version) << c.after;
    EXPECT_EQ(line["screen"].is_object(), c.screen) << c.after;
    EXPECT_EQ(line["blocks"].size(), c.blocks) << c.after;
    // Fatal, because back() on an empty array would be undefined.
    ASSERT_FALSE(line["findings"].empty());
    // The last finding is looked at, and others before it are allowed: what had been read may have
    // findings of its own.
    const ordered_json& last = line["findings"].back();
    EXPECT_EQ(last["id"], "read-error");
    EXPECT_EQ(last["severity"], "error");
    EXPECT_EQ(last["offset"], c.after);
  }
}

// ---- check mode agrees ----

struct check_run {
  // What check mode prints as text, taken apart so that it can be compared with the values of a
  // JSON line.
  std::string verdict;
  std::string findings;  // "id severity offset" lines
  std::int64_t errors = 0;
  std::int64_t warnings = 0;
  int status;
};

check_run check_of(const std::string& input) {
  const run_result got = run_pixlor({"-c", "{}"}, input);
  // The groups are the offset, the severity and the id in that order. The path must be that of the
  // temporary input, so a line with anything in front of it does not match. The expressions are
  // static because the function runs once per fixture and per cut, and compiling them each time is
  // slow.
  static const std::regex finding_line(
      R"(^/tmp/pixlore-input-\w+:(\d+): (error|warning): .* \[([a-z0-9-]+)\]$)");
  static const std::regex summary_line(R"(^/tmp/pixlore-input-\w+: (\w+):.*$)");
  // Matches pieces such as "2 errors," or "1 warning" at the end of the line. The comma or line
  // end is required so that a number and word inside other text are less likely to count.
  static const std::regex count(R"((\d+) (error|warning)s?(,|$))");
  // The counts begin at 0, which stands when the last line does not mention errors or warnings.
  check_run run{"", "", 0, 0, got.status};
  std::istringstream stream(got.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  EXPECT_FALSE(lines.empty());
  // The expectation above is not fatal, and lines.back() below needs at least one line.
  if (lines.empty()) return run;
  std::smatch match;
  // All lines but the last are findings; the last one is the verdict. The condition adds 1 on the
  // left because size() - 1 would wrap around on an empty vector.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], match, finding_line)) << lines[i];
    // The groups are put in the order of finding_text, id first, so that the two strings can be
    // compared directly.
    run.findings += match[3].str() + " " + match[2].str() + " " + match[1].str() + "\n";
  }
  EXPECT_TRUE(std::regex_match(lines.back(), match, summary_line)) << lines.back();
  run.verdict = match[1];
  // Goes through the matches in the last line and stores each number in the count that its word
  // names.
  for (auto it = std::sregex_iterator(lines.back().begin(), lines.back().end(), count);
       it != std::sregex_iterator(); ++it) {
    ((*it)[2] == "error" ? run.errors : run.warnings) = std::stoll((*it)[1]);
  }
  return run;
}

// Runs the program twice on the same bytes, once in each mode, and compares status, verdict,
// findings and counts. `name` is there to tell in a failure which input it was.
void expect_check_agrees(const std::string& input, const std::string& name) {
  const json_run json = json_of(input);
  const check_run check = check_of(input);
  EXPECT_EQ(check.status, json.status) << name;
  EXPECT_EQ(check.verdict, json.line["verdict"]) << name;
  EXPECT_EQ(check.findings, finding_text(json.line)) << name;
  EXPECT_EQ(check.errors, json.line["summary"]["errors"]) << name;
  EXPECT_EQ(check.warnings, json.line["summary"]["warnings"]) << name;
}

TEST(CheckAndJson, SameFindingsAndStatusOnEveryFixture) {
  for (const value_case& c : value_cases) {
    // Rows with options are passed over, since expect_check_agrees runs both modes without any and
    // the row's expectations would not apply.
    if (c.options.empty()) expect_check_agrees(c.input, c.name);
  }
  for (const finding_case& c : finding_cases) expect_check_agrees(c.input, c.name);
}

// Every prefix of a file with every kind of block: one valid line, the
// length as its size, and a truncation exactly when the status says so.
TEST(CheckAndJson, EveryCutOfAFile) {
  // The last byte, the trailer, is taken off the animation so that a plain text block and a second
  // comment can follow, and a new trailer closes the file.
  const std::string input = animation.substr(0, animation.size() - 1) + "!\x01\x0c"s +
                            std::string(12, 'p') + "\0"s + comment("x") + ";";
  // Begins with the empty file and ends one byte short of the whole one. Each length makes three
  // runs of the program, so a longer input makes this test slower in two ways.
  for (std::size_t length = 0; length < input.size(); ++length) {
    const std::string cut = input.substr(0, length);
    const json_run got = json_of(cut);
    expect_contract_shape(got.line, false);
    EXPECT_EQ(got.line["bytes"], length);
    const bool truncated = finding_text(got.line).find("truncated error " +
                                                       std::to_string(length)) != std::string::npos;
    // An equality of two truths: it fails for a status of 2 or 3 without a truncation at the end
    // of the cut, and just as well for such a finding under another status.
    EXPECT_EQ(truncated, got.status == 2 || got.status == 3) << length;
    EXPECT_NE(got.status, 0) << length;
    expect_check_agrees(cut, "cut at " + std::to_string(length));
  }
}

// ---- hostile input ----

TEST(JsonText, HostileFileNamesAreValidUtf8) {
  const scratch_dir dir;
  // The invalid names are chosen by what a careless decoder would make of them: C0 AF would be a
  // slash in two bytes, ED A0 80 the surrogate D800, and F4 90 80 80 the value 110000, one past
  // the highest code point. Each of their bytes gives its own U+FFFD, so three bad bytes make
  // three. The valid neighbours in the same rows must come through unchanged.
  const struct {
    std::string name;
    std::string expected;  // as the line must give it
  } cases[] = {
      {"quote\"d.gif", "quote\"d.gif"},
      {"back\\slash.gif", "back\\slash.gif"},
      {"new\nline\ttab\x01.gif", "new\nline\ttab\x01.gif"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e.gif",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9e.gif"},
      // Each byte that is not part of valid UTF-8 is one U+FFFD.
      {"latin1 caf\xe9.gif", "latin1 caf\uFFFD.gif"},
      {"cut \xe2\x82.gif", "cut \uFFFD\uFFFD.gif"},
      {"overlong \xc0\xaf.gif", "overlong \uFFFD\uFFFD.gif"},
      {"surrogate \xed\xa0\x80.gif", "surrogate \uFFFD\uFFFD\uFFFD.gif"},
      {"too high \xf4\x90\x80\x80.gif", "too high \uFFFD\uFFFD\uFFFD\uFFFD.gif"},
      {"highest \xf4\x8f\xbf\xbf.gif", "highest \U0010FFFF.gif"},
      // The smallest code point of each length, and one less in that length.
      {"three \xe0\xa0\x80 \xe0\x9f\xbf.gif", "three \u0800 \uFFFD\uFFFD\uFFFD.gif"},
      {"four \xf0\x90\x80\x80 \xf0\x8f\xbf\xbf.gif",
       "four \U00010000 \uFFFD\uFFFD\uFFFD\uFFFD.gif"},
      {"around surrogates \xed\x9f\xbf \xee\x80\x80.gif", "around surrogates \uD7FF \uE000.gif"},
      {"last surrogate \xed\xbf\xbf.gif", "last surrogate \uFFFD\uFFFD\uFFFD.gif"},
      // Leads of the 5- and 6-byte forms that UTF-8 no longer has.
      {"lead \xf8\x88\x80\x80\x80.gif", "lead \uFFFD\uFFFD\uFFFD\uFFFD\uFFFD.gif"},
      {"lead \xfc\x80\x80\x80.gif", "lead \uFFFD\uFFFD\uFFFD\uFFFD.gif"},
      {"lone \x80\xbf\xfe\xff.gif", "lone \uFFFD\uFFFD\uFFFD\uFFFD.gif"},
  };
  std::vector<std::string> args = {"-j"};
  for (const auto& c : cases) {
    // Each name is used twice, for a file that exists and for one that does not, because a line
    // for a file that cannot be opened has to encode its name just as well.
    args.push_back(dir.file(c.name, clean));
    args.push_back(dir.path + "/missing " + c.name);
  }
  const run_result got = run_pixlor(args);
  // The missing files decide the status of the whole run, although half of the files are fine.
  EXPECT_EQ(got.status, 1);
  const std::vector<ordered_json> lines = parse_lines(got.out);
  ASSERT_EQ(lines.size(), 2 * std::size(cases));
  // Lines come in the order of the arguments, so case i has its existing file at 2 * i and its
  // missing one at 2 * i + 1.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string& expected = cases[i].expected;
    EXPECT_EQ(lines[2 * i]["file"], dir.path + "/" + expected);
    EXPECT_EQ(lines[2 * i]["status"], 0) << expected;
    EXPECT_EQ(lines[2 * i + 1]["file"], dir.path + "/missing " + expected);
    EXPECT_EQ(lines[2 * i + 1]["status"], 1) << expected;
  }
}

TEST(JsonText, EveryCommentByteIsTheCodePointOfItsValue) {
  std::string bytes;
  // The counter is an int because a char could not reach 256 to end the loop. The byte 0 is among
  // the values, so the text must not be handled as a C string.
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  // The 512 bytes are split into sub-blocks of 255, 255 and 2, so the text has to be joined over
  // their ends. They stay below the 1024 at which text is cut.
  const json_run got = json_of(head + comment(bytes + bytes) + ";");
  expect_contract_shape(got.line, false);
  const ordered_json& block = got.line["blocks"][0];
  EXPECT_EQ(block["data_bytes"], 512);
  EXPECT_EQ(block["text_truncated"], false);
  std::vector<std::uint32_t> expected;
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t value = 0; value < 256; ++value) expected.push_back(value);
  }
  // A byte from 0x80 up takes two bytes of UTF-8 in the output, so the text is compared by code
  // points and not by its length or raw bytes.
  EXPECT_EQ(code_points(block["text"].get<std::string>()), expected);
}

// ---- several files, many findings, many blocks ----

TEST(JsonRun, OneLinePerFileAndTheWorstStatus) {
  const scratch_dir dir;
  const std::string ok = dir.file("ok.gif", clean);
  // Five files, one for each of the statuses 0 to 4, and below them a path that does not exist,
  // which gives 1 like a rejected file.
  const std::string flagged = dir.file("flagged.gif", head + lzw_image("\x2c"s) + ";");
  const std::string cut_elsewhere = dir.file("cut3.gif", head + "!");
  const std::string cut_in_data = dir.file("cut2.gif", head + pixel.substr(0, 12));
  const std::string rejected = dir.file("rejected.gif", "PNG");
  const std::string missing = dir.path + "/missing.gif";
  // The ranking these rows hold is 1 before 2 before 3 before 4 before 0, so it is not the largest
  // number that wins. The worst file stands at different places in the lists, so neither the first
  // nor the last status alone would pass.
  const struct {
    std::vector<std::string> files;
    std::vector<int> statuses;
    int status;
  } cases[] = {
      {{ok, flagged, ok}, {0, 4, 0}, 4},
      {{flagged, cut_elsewhere, ok}, {4, 3, 0}, 3},
      {{cut_elsewhere, cut_in_data, flagged}, {3, 2, 4}, 2},
      {{cut_in_data, rejected, cut_elsewhere}, {2, 1, 3}, 1},
      {{ok, missing, cut_in_data, ok}, {0, 1, 2, 0}, 1},
      {{ok, ok}, {0, 0}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-j"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    const run_result got = run_pixlor(args);
    EXPECT_EQ(got.status, c.status);
    const std::vector<ordered_json> lines = parse_lines(got.out);
    ASSERT_EQ(lines.size(), c.files.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The lines have to follow the order of the arguments, and a file that is given twice gets
      // two lines.
      EXPECT_EQ(lines[i]["file"], c.files[i]);
      EXPECT_EQ(lines[i]["status"], c.statuses[i]) << c.files[i];
    }
  }
  // A read failure outranks everything; the shim counts the bytes of all
  // the files, so the failing one comes last, and one job reads them in
  // order.
  const run_result got = run_pixlor({"-j", "-P1", rejected, ok, missing}, "",
                                    failing_reads(static_cast<long>(3 + clean.size() - 1)));
  // The three bytes of the rejected file and all but the last of the 35 in the next one can be
  // read, 37 in total, so the failure falls into the second file. The missing file after it is
  // never read and still gets its own line with status 1.
  EXPECT_EQ(got.status, 5);
  const std::vector<ordered_json> lines = parse_lines(got.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["status"], 1);
  EXPECT_EQ(lines[1]["status"], 5);
  EXPECT_EQ(lines[2]["status"], 1);
}

TEST(JsonRun, PastAThousandFindingsTheRestAreCounted) {
  std::string input = head;
  // Three bytes each, the s suffix keeping the final zero, and one unknown-extension warning for
  // each of them.
  for (int i = 0; i < 1500; ++i) input += "!\x02\0"s;
  input += pixel + ";";
  const json_run got = json_of(input);
  expect_contract_shape(got.line, false);
  ASSERT_EQ(got.line["findings"].size(), 1000u);
  // The line keeps the first 1000 of the 1500 findings and gives the number of the others here.
  EXPECT_EQ(got.line["findings_omitted"], 500);
  // The last finding that is kept is the thousandth from the start, at 19 + 2997 = 3016; this
  // shows that the first ones are kept and not the last.
  EXPECT_EQ(got.line["findings"][999]["offset"], 19 + 3 * 999);
  // The summary counts all the findings, also those that are not listed, and the limit does not
  // touch the blocks: 1500 extensions, the image and the trailer make 1502.
  EXPECT_EQ(got.line["summary"]["warnings"], 1500);
  EXPECT_EQ(got.line["blocks"].size(), 1502u);
  const run_result check = run_pixlor({"-c", "--all", "{}"}, input);
  // One line for each of the 1500 findings and one for the verdict.
  EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), 1501);
}

// --brief leaves out the blocks and nothing else.
TEST(JsonRun, BriefLeavesOutTheBlocks) {
  // Made to have something in many parts of the line: stray bytes before an image, which are an
  // error and give status 4, a control with a delay and a transparent index outside the table, two
  // images and a trailer. That makes the five blocks counted below.
  const std::string input = head + "ab" + control(0x01, 3, 7) + pixel + pixel + ";";
  ordered_json whole = json_of(input).line;
  json_run brief = json_of(input, {"--brief"});
  expect_contract_shape(brief.line, false, true);
  EXPECT_EQ(brief.status, 4);
  ASSERT_EQ(whole["blocks"].size(), 5u);
  // Each run has its own temporary file.
  for (ordered_json* line : {&whole, &brief.line}) line->erase("file");
  // Done after the blocks were counted. What remains must equal the brief line, so a key that
  // --brief changed or dropped by mistake shows up here.
  whole.erase("blocks");
  EXPECT_EQ(brief.line, whole);
}

// A file that is no GIF is read no further than its first bytes: a device
// that never ends is checked at once, and has no size.
TEST(JsonRun, NotGifDeviceIsNotReadToItsEnd) {
  // A program that tried to find the end of this device would never return, so the test would hang
  // instead of failing.
  const run_result got = run_pixlor({"-j", "/dev/zero"});
  EXPECT_EQ(got.status, 1);
  const std::vector<ordered_json> lines = parse_lines(got.out);
  ASSERT_EQ(lines.size(), 1u);
  expect_contract_shape(lines[0], false);
  // Null and not 0: the size of something that is no regular file is not known without reading it
  // to the end.
  EXPECT_EQ(lines[0]["bytes"], nullptr);
  EXPECT_EQ(finding_text(lines[0]), "not-gif error 0\n");
}

TEST(JsonRun, BlocksBeyondTheMemoryLimitStayWholeAndInOrder) {
  // About 8 MiB of block text: past the 1 MiB kept in memory.
  constexpr int frames = 20000;
  std::string input = head;
  // A control of 8 bytes and an image of 15, so the frames are 23 bytes apart.
  const std::string frame = control(0x00, 3) + pixel;
  for (int i = 0; i < frames; ++i) input += frame;
  const json_run got = json_of(input + ";");
  EXPECT_EQ(got.status, 0);
  const ordered_json& blocks = got.line["blocks"];
  // Two blocks for each frame and the trailer, 40001 in all. Fatal, because the loop below indexes
  // that many.
  ASSERT_EQ(blocks.size(), 2u * frames + 1);
  for (int i = 0; i < frames; ++i) {
    const auto at = static_cast<std::size_t>(2 * i);
    // The control of frame i starts at 19 + 23 * i and its image 8 bytes later; for the last
    // frame, i = 19999, that is 459996. Checking each offset finds a block that was lost, doubled
    // or moved where the text goes from memory to its other store.
    const std::int64_t offset = 19 + static_cast<std::int64_t>(frame.size()) * i;
    // Fatal assertions, so that one shifted block gives one message and not tens of thousands.
    ASSERT_EQ(blocks[at]["offset"], offset) << i;
    ASSERT_EQ(blocks[at + 1]["offset"], offset + 8) << i;
    ASSERT_EQ(blocks[at + 1]["number"], i + 1) << i;
    ASSERT_EQ(blocks[at + 1]["delay_cs"], 3) << i;
  }
  EXPECT_EQ(blocks.back()["type"], "trailer");
  EXPECT_EQ(got.line["summary"]["images"], frames);
  // Counted over all the frames, 3 * 20000 = 60000.
  EXPECT_EQ(got.line["summary"]["duration_cs"], 3 * frames);
}

}  // namespace
