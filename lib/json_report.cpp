#include "lib/json_report.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/check/gif_check.h"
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

// RapidJSON's writer with one addition: a key that is a plain word, given
// already quoted, goes in whole. Keys make most of every line, and the
// escaping a string needs, character by character, would be wasted on them.
class json_writer : public rapidjson::Writer<rapidjson::StringBuffer> {
 public:
  explicit json_writer(rapidjson::StringBuffer& buffer) : Writer(buffer) {}

  template <std::size_t size>
  void key(const char (&quoted)[size]) {
    Prefix(rapidjson::kStringType);
    std::memcpy(os_->Push(size - 1), quoted, size - 1);
  }
};

template <typename Writer>
void write_string(Writer& w, const std::string& text) {
  w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

template <typename Writer>
void write_table(Writer& w, const table_facts& table, bool with_colors) {
  if (!table.present) {
    w.Null();
    return;
  }
  w.StartObject();
  w.key("\"offset\"");
  w.Int64(table.offset);
  w.key("\"entries\"");
  w.Int(table.entries);
  w.key("\"sorted\"");
  w.Bool(table.sorted);
  if (with_colors && table.colors != nullptr) {
    w.key("\"colors\"");
    w.StartArray();
    for (int i = 0; i < table.entries; ++i) {
      w.StartArray();
      for (int c = 0; c < 3; ++c) {
        const int at = 3 * i + c;
        // A component past the end of the file is not known.
        if (at < table.color_bytes_read)
          w.Uint(table.colors[static_cast<std::size_t>(at)]);
        else
          w.Null();
      }
      w.EndArray();
    }
    w.EndArray();
  }
  w.EndObject();
}

template <typename Writer>
void write_optional(Writer& w, bool present, std::int64_t value) {
  if (present)
    w.Int64(value);
  else
    w.Null();
}

// A graphic control extension's fields, null where there is none; the
// extension's own block adds whether it waits for user input.
template <typename Writer>
void write_control(Writer& w, const graphic_control& c, bool with_user_input) {
  w.key("\"delay_cs\"");
  write_optional(w, c.present, c.delay_cs);
  w.key("\"disposal\"");
  write_optional(w, c.present, c.disposal);
  if (with_user_input) {
    w.key("\"user_input\"");
    if (c.present)
      w.Bool(c.user_input);
    else
      w.Null();
  }
  w.key("\"transparent_index\"");
  write_optional(w, c.present && c.transparent_index >= 0, c.transparent_index);
}

const char* extension_name(std::int16_t label) {
  switch (label) {
    case graphic_control_label: return "graphic_control";
    case comment_label: return "comment";
    case application_label: return "application";
    case plain_text_label: return "plain_text";
    default: return "unknown";
  }
}

// The line goes out as the file is read: its start when the first block is
// known, each block as it comes, and what only the end tells, last. So
// memory stays flat whatever the number of blocks.
struct json_line final : check_sink {
  const char* name;
  report_output& out;
  bool with_colors;
  bool brief;  // no blocks, which a file of many frames makes long
  screen_facts screen_info;
  bool screen_seen = false;
  rapidjson::StringBuffer text;  // the piece being written, then appended to `out`
  json_writer line_writer{text};
  json_writer block_writer{text};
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
    append_text(out, text.GetString(), text.GetSize());
    text.Clear();
    halted = out.write_error != 0;
  }

  void write_screen() {
    auto& w = line_writer;
    if (!screen_seen || !screen_info.screen_read) {
      w.Null();
      return;
    }
    w.StartObject();
    w.key("\"width\"");
    w.Uint(screen_info.width);
    w.key("\"height\"");
    w.Uint(screen_info.height);
    w.key("\"color_resolution\"");
    w.Uint(screen_info.color_resolution);
    w.key("\"background_index\"");
    w.Uint(screen_info.background_index);
    w.key("\"aspect_ratio\"");
    w.Uint(screen_info.aspect_ratio);
    w.key("\"color_table\"");
    write_table(w, screen_info.global_table, with_colors);
    w.EndObject();
  }

  // The line up to the opening of its blocks: all of it is known before
  // the first block.
  void start_line() {
    if (started) return;
    started = true;
    auto& w = line_writer;
    w.StartObject();
    w.key("\"file\"");
    write_string(w, name_as_utf8(name));
    w.key("\"version\"");
    if (screen_info.version_read)
      write_string(w, latin1_as_utf8(screen_info.version, 6));
    else
      w.Null();
    w.key("\"screen\"");
    write_screen();
    if (brief) return;
    w.key("\"blocks\"");
    // The blocks are written apart, each as a value of its own.
    w.RawValue("[", 1, rapidjson::kArrayType);
  }

  json_writer& start_block(const char* type, std::int64_t offset) {
    start_line();
    if (!first_block) text.Put(',');
    first_block = false;
    block_writer.Reset(text);
    block_writer.StartObject();
    block_writer.key("\"type\"");
    block_writer.String(type);
    block_writer.key("\"offset\"");
    block_writer.Int64(offset);
    return block_writer;
  }

  void end_block() {
    block_writer.EndObject();
    send();
  }

  void screen(const screen_facts& s) override {
    screen_info = s;
    screen_seen = true;
  }

  void image(const image_facts& image) override {
    if (brief) return;
    auto& w = start_block("image", image.offset);
    w.key("\"number\"");
    w.Int64(image.number);
    w.key("\"left\"");
    w.Uint(image.left);
    w.key("\"top\"");
    w.Uint(image.top);
    w.key("\"width\"");
    w.Uint(image.width);
    w.key("\"height\"");
    w.Uint(image.height);
    w.key("\"interlaced\"");
    w.Bool(image.interlaced);
    w.key("\"color_table\"");
    write_table(w, image.local_table, with_colors);
    w.key("\"lzw_min_code_size\"");
    write_optional(w, image.lzw_min_code_size >= 0, image.lzw_min_code_size);
    w.key("\"data_bytes\"");
    w.Int64(image.data_bytes);
    w.key("\"sub_blocks\"");
    w.Int64(image.sub_blocks);
    w.key("\"pixels\"");
    w.Uint64(std::uint64_t{image.width} * image.height);
    w.key("\"pixels_decoded\"");
    write_optional(w, image.pixels_decoded >= 0, image.pixels_decoded);
    w.key("\"max_index\"");
    write_optional(w, image.max_index >= 0, image.max_index);
    write_control(w, image.control, false);
    end_block();
  }

  void extension(const extension_facts& e) override {
    if (brief) return;
    auto& w = start_block("extension", e.offset);
    w.key("\"label\"");
    w.Int(e.label);
    w.key("\"name\"");
    w.String(extension_name(e.label));
    w.key("\"data_bytes\"");
    w.Int64(e.data_bytes);
    w.key("\"sub_blocks\"");
    w.Int64(e.sub_blocks);
    switch (e.label) {
      case graphic_control_label: write_control(w, e.control, true); break;
      case application_label:
        w.key("\"identifier\"");
        write_string(w, latin1_as_utf8(e.identifier.data(), e.identifier_length));
        w.key("\"auth_code\"");
        write_string(w, latin1_as_utf8(e.auth_code.data(), e.auth_code_length));
        if (e.loop_block) {
          w.key("\"loop_count\"");
          write_optional(w, e.loop_count >= 0, e.loop_count);
        }
        break;
      case comment_label:
        w.key("\"text\"");
        write_string(w, latin1_as_utf8(e.text, e.text_length));
        w.key("\"text_truncated\"");
        w.Bool(e.text_truncated);
        break;
      default: break;
    }
    end_block();
  }

  void run_of_bytes(const char* type, std::int64_t offset, std::int64_t count) {
    if (brief) return;
    auto& w = start_block(type, offset);
    w.key("\"bytes\"");
    w.Int64(count);
    end_block();
  }

  void stray(std::int64_t offset, std::int64_t count) override {
    run_of_bytes("stray", offset, count);
  }

  void trailing_data(std::int64_t offset, std::int64_t count) override {
    run_of_bytes("trailing_data", offset, count);
  }

  void trailer(std::int64_t offset) override {
    if (brief) return;
    start_block("trailer", offset);
    end_block();
  }

  void found(const finding& f) override {
    if (listed.size() < findings_limit)
      listed.push_back(f);
    else
      ++omitted;
  }

  void write_summary(const file_summary& s) {
    auto& w = line_writer;
    w.key("\"summary\"");
    w.StartObject();
    w.key("\"images\"");
    w.Int64(s.images);
    w.key("\"loop_count\"");
    write_optional(w, s.loop_count >= 0, s.loop_count);
    w.key("\"duration_cs\"");
    w.Int64(s.duration_cs);
    w.key("\"played_ms\"");
    w.Int64(s.played_ms);
    w.key("\"comments\"");
    w.Int64(s.comments);
    w.key("\"errors\"");
    w.Int64(s.errors);
    w.key("\"warnings\"");
    w.Int64(s.warnings);
    w.EndObject();
  }

  void write_findings() {
    auto& w = line_writer;
    w.key("\"findings\"");
    w.StartArray();
    for (const finding& f : listed) {
      w.StartObject();
      w.key("\"id\"");
      w.String(finding_name(f.id));
      w.key("\"severity\"");
      w.String(f.level == severity::error ? "error" : "warning");
      w.key("\"offset\"");
      w.Int64(f.offset);
      w.key("\"message\"");
      w.String(f.message);
      w.EndObject();
    }
    w.EndArray();
    if (omitted != 0) {
      w.key("\"findings_omitted\"");
      w.Int64(omitted);
    }
  }

  // What only the end of the file tells: the line's last keys.
  void finished(exit_status status, const file_summary& s) override {
    start_line();
    if (!brief) text.Put(']');
    write_summary(s);
    write_findings();
    auto& w = line_writer;
    w.key("\"status\"");
    w.Int(static_cast<int>(status));
    w.key("\"verdict\"");
    w.String(verdict(status));
    w.key("\"bytes\"");
    write_optional(w, s.bytes >= 0, s.bytes);
    // Which rules judged the file, for an archive of lines.
    w.key("\"pixlor\"");
    w.String(PIXLORE_VERSION);
    w.EndObject();
    text.Put('\n');
    send();
  }
};

}  // namespace

std::unique_ptr<check_sink> make_json_line(const char* name, report_output& out,
                                           const json_options& options) {
  return std::make_unique<json_line>(name, out, options);
}

}  // namespace pixlore
