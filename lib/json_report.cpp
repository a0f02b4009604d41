#include "lib/json_report.h"

#include <pixlore/pixlore.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lib/check/gif_check.h"
#include "lib/line_words.h"
#include "lib/walk/scanner.h"

namespace pixlore {

namespace {

// Bytes taken one for one as the code points U+0000 to U+00FF, in UTF-8.
std::string latin1_as_utf8(const char* bytes, std::size_t size) {
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      text.push_back(static_cast<char>(byte));
    } else {
      text.push_back(static_cast<char>(0xC0 | byte >> 6));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

// A file name as UTF-8: valid sequences as they are, every other byte as
// U+FFFD.
std::string name_as_utf8(const char* name) {
  std::string text;
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  while (*p != 0) {
    const unsigned char lead = *p;
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    bool valid = length != 0;
    std::uint32_t code = length == 1   ? lead
                         : length == 2 ? lead & 0x1Fu
                         : length == 3 ? lead & 0x0Fu
                                       : lead & 0x07u;
    for (int i = 1; valid && i < length; ++i) {
      valid = (p[i] & 0xC0) == 0x80;
      code = code << 6 | (p[i] & 0x3Fu);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid &&
        (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)) {
      valid = false;
    }
    if (valid) {
      text.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
      p += length;
    } else {
      text.append("\xEF\xBF\xBD");
      ++p;
    }
  }
  return text;
}

// The JSON text: RapidJSON's writer, with the methods the line is written
// by. A key, a plain word, goes in whole, quoted: keys make most of every
// line, and the escaping a string needs, character by character, would be
// wasted on them.
class json_writer : public rapidjson::Writer<rapidjson::StringBuffer> {
 public:
  explicit json_writer(rapidjson::StringBuffer& buffer) : Writer(buffer) {}

  // Inlined, so that each key's text and length are constants at its call.
  [[gnu::always_inline]] void key(word w) {
    const std::string_view name = word_text(w);
    Prefix(rapidjson::kStringType);
    char* at = os_->Push(name.size() + 2);
    at[0] = '"';
    std::memcpy(at + 1, name.data(), name.size());
    at[name.size() + 1] = '"';
  }
  void null() { Null(); }
  void boolean(bool value) { Bool(value); }
  // Most numbers of a line are small and positive, which the 32-bit
  // conversion writes faster.
  [[gnu::always_inline]] void integer(std::int64_t value) {
    if (value >= 0 && value <= std::int64_t{UINT32_MAX})
      Uint(static_cast<unsigned>(value));
    else
      Int64(value);
  }
  void text(const std::string& value) {
    String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  }
  void text(const char* value) { String(value); }
  [[gnu::always_inline]] void constant(word w) {
    const std::string_view name = word_text(w);
    String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
  }
  void finding_name(finding_id id) { String(pixlore::finding_name(id)); }
  void start_object() { StartObject(); }
  void end_object() { EndObject(); }
  void start_array() { StartArray(); }
  void end_array() { EndArray(); }
};

// The line as JSON text: the line's writer, and the blocks', which writes
// each block apart, as a value of its own, into the same buffer.
class json_format {
 public:
  json_writer& line() { return line_writer_; }
  json_writer& block() { return block_writer_; }
  void start_block(bool first) {
    if (!first) text_.Put(',');
    block_writer_.Reset(text_);
  }
  void start_blocks() { line_writer_.RawValue("[", 1, rapidjson::kArrayType); }
  void end_blocks() { text_.Put(']'); }
  void end_line() { text_.Put('\n'); }
  [[nodiscard]] const char* data() const { return text_.GetString(); }
  [[nodiscard]] std::size_t size() const { return text_.GetSize(); }
  void clear() { text_.Clear(); }

 private:
  rapidjson::StringBuffer text_;  // the piece being written
  json_writer line_writer_{text_};
  json_writer block_writer_{text_};
};

// The line as pixlore.h's record: a token per value, its words by number.
class record_format {
 public:
  record_format() { bytes_.reserve(1024); }

  record_format& line() { return *this; }
  record_format& block() { return *this; }
  void start_block(bool /*first*/) {}
  void start_blocks() { token(PIXLORE_TOKEN_ARRAY); }
  void end_blocks() { token(PIXLORE_TOKEN_END); }
  void end_line() {}
  [[nodiscard]] const char* data() const { return bytes_.data(); }
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }
  void clear() { bytes_.clear(); }

  void key(word w) { numbered(PIXLORE_TOKEN_KEY, static_cast<std::uint8_t>(w)); }
  void null() { token(PIXLORE_TOKEN_NULL); }
  void boolean(bool value) { token(value ? PIXLORE_TOKEN_TRUE : PIXLORE_TOKEN_FALSE); }
  void integer(std::int64_t value) {
    token(PIXLORE_TOKEN_INTEGER);
    little_endian(static_cast<std::uint64_t>(value), 8);
  }
  void text(const std::string& value) { text(value.data(), value.size()); }
  void text(const char* value) { text(value, std::strlen(value)); }
  void constant(word w) { numbered(PIXLORE_TOKEN_WORD, static_cast<std::uint8_t>(w)); }
  void finding_name(finding_id id) {
    numbered(PIXLORE_TOKEN_FINDING_ID, static_cast<std::uint8_t>(id));
  }
  void start_object() { token(PIXLORE_TOKEN_OBJECT); }
  void end_object() { token(PIXLORE_TOKEN_END); }
  void start_array() { token(PIXLORE_TOKEN_ARRAY); }
  void end_array() { token(PIXLORE_TOKEN_END); }

 private:
  void token(pixlore_token t) { bytes_.push_back(static_cast<char>(t)); }
  void numbered(pixlore_token t, std::uint8_t number) {
    token(t);
    bytes_.push_back(static_cast<char>(number));
  }
  void little_endian(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  }
  void text(const char* value, std::size_t size) {
    token(PIXLORE_TOKEN_STRING);
    // A comment's text is at most comment_text_limit bytes, a message a
    // line, a name a path: none is near 4 GiB.
    little_endian(size, 4);
    bytes_.append(value, size);
  }

  std::string bytes_;  // the piece being written
};

static_assert(finding_id_count <= 256, "the record gives a finding's number in one byte");

template <typename Writer>
void write_table(Writer& w, const table_facts& table, bool with_colors) {
  if (!table.present) {
    w.null();
    return;
  }
  w.start_object();
  w.key(word::offset);
  w.integer(table.offset);
  w.key(word::entries);
  w.integer(table.entries);
  w.key(word::sorted);
  w.boolean(table.sorted);
  if (with_colors && table.colors != nullptr) {
    w.key(word::colors);
    w.start_array();
    for (int i = 0; i < table.entries; ++i) {
      w.start_array();
      for (int c = 0; c < 3; ++c) {
        const int at = 3 * i + c;
        // A component past the end of the file is not known.
        if (at < table.color_bytes_read)
          w.integer(table.colors[static_cast<std::size_t>(at)]);
        else
          w.null();
      }
      w.end_array();
    }
    w.end_array();
  }
  w.end_object();
}

template <typename Writer>
void write_optional(Writer& w, bool present, std::int64_t value) {
  if (present)
    w.integer(value);
  else
    w.null();
}

// A graphic control extension's fields, null where there is none; the
// extension's own block adds whether it waits for user input.
template <typename Writer>
void write_control(Writer& w, const graphic_control& c, bool with_user_input) {
  w.key(word::delay_cs);
  write_optional(w, c.present, c.delay_cs);
  w.key(word::disposal);
  write_optional(w, c.present, c.disposal);
  if (with_user_input) {
    w.key(word::user_input);
    if (c.present)
      w.boolean(c.user_input);
    else
      w.null();
  }
  w.key(word::transparent_index);
  write_optional(w, c.present && c.transparent_index >= 0, c.transparent_index);
}

word extension_name(std::int16_t label) {
  switch (label) {
    case graphic_control_label: return word::graphic_control;
    case comment_label: return word::comment;
    case application_label: return word::application;
    case plain_text_label: return word::plain_text;
    default: return word::unknown;
  }
}

// The line goes out as the file is read: its start when the first block is
// known, each block as it comes, and what only the end tells, last. So
// memory stays flat whatever the number of blocks. `Format` makes it JSON
// text or a record.
template <typename Format>
struct json_line final : check_sink {
  const char* name;
  report_output& out;
  bool with_colors;
  bool brief;  // no blocks, which a file of many frames makes long
  screen_facts screen_info;
  bool screen_seen = false;
  Format format;
  bool started = false;
  bool first_block = true;
  std::vector<finding> listed;
  std::int64_t omitted = 0;

  static constexpr std::size_t findings_limit = 1000;

  json_line(const char* file_name, report_output& output, const json_options& options)
      : name(file_name), out(output), with_colors(options.with_colors), brief(options.brief) {
    wants_colors = with_colors;
  }

  void send() {
    append_text(out, format.data(), format.size());
    format.clear();
    halted = out.write_error != 0;
  }

  void write_screen() {
    auto& w = format.line();
    if (!screen_seen || !screen_info.screen_read) {
      w.null();
      return;
    }
    w.start_object();
    w.key(word::width);
    w.integer(screen_info.width);
    w.key(word::height);
    w.integer(screen_info.height);
    w.key(word::color_resolution);
    w.integer(screen_info.color_resolution);
    w.key(word::background_index);
    w.integer(screen_info.background_index);
    w.key(word::aspect_ratio);
    w.integer(screen_info.aspect_ratio);
    w.key(word::color_table);
    write_table(w, screen_info.global_table, with_colors);
    w.end_object();
  }

  // The line up to the opening of its blocks: all of it is known before
  // the first block.
  void start_line() {
    if (started) return;
    started = true;
    auto& w = format.line();
    w.start_object();
    w.key(word::file);
    w.text(name_as_utf8(name));
    w.key(word::version);
    if (screen_info.version_read)
      w.text(latin1_as_utf8(screen_info.version, 6));
    else
      w.null();
    w.key(word::screen);
    write_screen();
    if (brief) return;
    w.key(word::blocks);
    format.start_blocks();
  }

  auto& start_block(word type, std::int64_t offset) {
    start_line();
    format.start_block(first_block);
    first_block = false;
    auto& w = format.block();
    w.start_object();
    w.key(word::type);
    w.constant(type);
    w.key(word::offset);
    w.integer(offset);
    return w;
  }

  void end_block() {
    format.block().end_object();
    send();
  }

  void screen(const screen_facts& s) override {
    screen_info = s;
    screen_seen = true;
  }

  [[gnu::flatten]] void image(const image_facts& image) override {
    if (brief) return;
    auto& w = start_block(word::image, image.offset);
    w.key(word::number);
    w.integer(image.number);
    w.key(word::left);
    w.integer(image.left);
    w.key(word::top);
    w.integer(image.top);
    w.key(word::width);
    w.integer(image.width);
    w.key(word::height);
    w.integer(image.height);
    w.key(word::interlaced);
    w.boolean(image.interlaced);
    w.key(word::color_table);
    write_table(w, image.local_table, with_colors);
    w.key(word::lzw_min_code_size);
    write_optional(w, image.lzw_min_code_size >= 0, image.lzw_min_code_size);
    w.key(word::data_bytes);
    w.integer(image.data_bytes);
    w.key(word::sub_blocks);
    w.integer(image.sub_blocks);
    w.key(word::pixels);
    // At most 65535 x 65535.
    w.integer(static_cast<std::int64_t>(std::uint64_t{image.width} * image.height));
    w.key(word::pixels_decoded);
    write_optional(w, image.pixels_decoded >= 0, image.pixels_decoded);
    w.key(word::max_index);
    write_optional(w, image.max_index >= 0, image.max_index);
    write_control(w, image.control, false);
    end_block();
  }

  [[gnu::flatten]] void extension(const extension_facts& e) override {
    if (brief) return;
    auto& w = start_block(word::extension, e.offset);
    w.key(word::label);
    w.integer(e.label);
    w.key(word::name);
    w.constant(extension_name(e.label));
    w.key(word::data_bytes);
    w.integer(e.data_bytes);
    w.key(word::sub_blocks);
    w.integer(e.sub_blocks);
    switch (e.label) {
      case graphic_control_label: write_control(w, e.control, true); break;
      case application_label:
        w.key(word::identifier);
        w.text(latin1_as_utf8(e.identifier.data(), e.identifier_length));
        w.key(word::auth_code);
        w.text(latin1_as_utf8(e.auth_code.data(), e.auth_code_length));
        if (e.loop_block) {
          w.key(word::loop_count);
          write_optional(w, e.loop_count >= 0, e.loop_count);
        }
        break;
      case comment_label:
        w.key(word::text);
        w.text(latin1_as_utf8(e.text, e.text_length));
        w.key(word::text_truncated);
        w.boolean(e.text_truncated);
        break;
      default: break;
    }
    end_block();
  }

  void run_of_bytes(word type, std::int64_t offset, std::int64_t count) {
    if (brief) return;
    auto& w = start_block(type, offset);
    w.key(word::bytes);
    w.integer(count);
    end_block();
  }

  void stray(std::int64_t offset, std::int64_t count) override {
    run_of_bytes(word::stray, offset, count);
  }

  void trailing_data(std::int64_t offset, std::int64_t count) override {
    run_of_bytes(word::trailing_data, offset, count);
  }

  void trailer(std::int64_t offset) override {
    if (brief) return;
    start_block(word::trailer, offset);
    end_block();
  }

  void found(const finding& f) override {
    if (listed.size() < findings_limit)
      listed.push_back(f);
    else
      ++omitted;
  }

  void write_summary(const file_summary& s) {
    auto& w = format.line();
    w.key(word::summary);
    w.start_object();
    w.key(word::images);
    w.integer(s.images);
    w.key(word::loop_count);
    write_optional(w, s.loop_count >= 0, s.loop_count);
    w.key(word::duration_cs);
    w.integer(s.duration_cs);
    w.key(word::played_ms);
    w.integer(s.played_ms);
    w.key(word::comments);
    w.integer(s.comments);
    w.key(word::errors);
    w.integer(s.errors);
    w.key(word::warnings);
    w.integer(s.warnings);
    w.end_object();
  }

  void write_findings() {
    auto& w = format.line();
    w.key(word::findings);
    w.start_array();
    for (const finding& f : listed) {
      w.start_object();
      w.key(word::id);
      w.finding_name(f.id);
      w.key(word::severity);
      w.constant(f.level == severity::error ? word::error : word::warning);
      w.key(word::offset);
      w.integer(f.offset);
      w.key(word::message);
      w.text(f.message);
      w.end_object();
    }
    w.end_array();
    if (omitted != 0) {
      w.key(word::findings_omitted);
      w.integer(omitted);
    }
  }

  // What only the end of the file tells: the line's last keys.
  void finished(exit_status status, const file_summary& s) override {
    start_line();
    if (!brief) format.end_blocks();
    write_summary(s);
    write_findings();
    auto& w = format.line();
    w.key(word::status);
    w.integer(static_cast<int>(status));
    w.key(word::verdict);
    w.constant(verdict_word(status));
    w.key(word::bytes);
    write_optional(w, s.bytes >= 0, s.bytes);
    // Which rules judged the file, for an archive of lines.
    w.key(word::pixlor);
    w.constant(word::library_version);
    w.end_object();
    format.end_line();
    send();
  }
};

}  // namespace

std::unique_ptr<check_sink> make_json_line(const char* name, report_output& out,
                                           const json_options& options) {
  return std::make_unique<json_line<json_format>>(name, out, options);
}

std::unique_ptr<check_sink> make_record_line(const char* name, report_output& out,
                                             const json_options& options) {
  return std::make_unique<json_line<record_format>>(name, out, options);
}

}  // namespace pixlore
