/*
 * Turns a JSON line into Python objects in two passes. parse_line records the line as a flat list
 * of events and touches no Python object, so pool workers run it without the GIL; value_maker then
 * replays the events with the GIL held, keeping a stack of open containers and a table of key
 * strings that later lines use again. Text events are offsets into line.text, which the parser
 * decodes in place, so that text must stay unchanged between the passes.
 */
#include "python_values.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstring>
#include <string_view>
#include <utility>

namespace py = pybind11;

namespace pixlore_python {

namespace {

// RapidJSON's reader handler: records each event.
class recorder {
 public:
  explicit recorder(parsed_line& line) : line_(line) {}

  bool Null() { return add(json_kind::null); }
  bool Bool(bool value) {
    json_event& event = add_event(json_kind::boolean);
    event.boolean = value;
    return true;
  }
  bool Int(int value) { return Int64(value); }
  bool Uint(unsigned value) { return Int64(value); }
  bool Int64(std::int64_t value) {
    add_event(json_kind::integer).integer = value;
    return true;
  }
  bool Uint64(std::uint64_t value) {
    // Positive numbers too large for 32 bits arrive here even when they fit a signed 64-bit
    // integer: 4294967296 is recorded as integer, 9223372036854775808 as unsigned_integer.
    if (value <= static_cast<std::uint64_t>(INT64_MAX))
      return Int64(static_cast<std::int64_t>(value));
    add_event(json_kind::unsigned_integer).unsigned_integer = value;
    return true;
  }
  bool Double(double value) {
    add_event(json_kind::real).real = value;
    return true;
  }
  // The reader calls this only when told to keep numbers as text, a flag parse_line does not set;
  // false would end the parse with an error.
  bool RawNumber(const char* /*text*/, rapidjson::SizeType /*length*/, bool /*copy*/) {
    return false;
  }
  bool String(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    add_text(json_kind::string, text, length);
    return true;
  }
  bool Key(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    // Hashed during the parse, so that value_maker::key() need not do it under the GIL.
    add_text(json_kind::key, text, length).hash = std::hash<std::string_view>()({text, length});
    return true;
  }
  bool StartObject() {
    // An index, not a pointer: events may move in memory as more are added.
    open_objects_.push_back(line_.events.size());
    return add(json_kind::start_object);
  }
  bool EndObject(rapidjson::SizeType members) {
    // The member count is known only at the end, but is needed when the dict is made, so it goes
    // back into the start event. In {"a":{"b":1}} the starts are events 0 and 2, and the first end
    // writes 1 into event 2.
    line_.events[open_objects_.back()].members = members;
    open_objects_.pop_back();
    return add(json_kind::end_object);
  }
  bool StartArray() { return add(json_kind::start_array); }
  bool EndArray(rapidjson::SizeType /*elements*/) { return add(json_kind::end_array); }

 private:
  // The reference holds only until the next event is added.
  json_event& add_event(json_kind kind) {
    json_event& event = line_.events.emplace_back();
    event.kind = kind;
    return event;
  }

  bool add(json_kind kind) {
    add_event(kind);
    return true;
  }

  json_event& add_text(json_kind kind, const char* text, rapidjson::SizeType length) {
    json_event& event = add_event(kind);
    // In-situ parsing makes `text` point into line_.text. An offset stays right when the
    // parsed_line is moved, where a pointer into a short string would not.
    event.offset = static_cast<std::size_t>(text - line_.text.data());
    event.size = length;
    return event;
  }

  parsed_line& line_;
  std::vector<std::size_t> open_objects_;  // where each open object's event is
};

// Keys are short: compared here, a call to memcmp for each would cost more
// than the comparison.
bool same_text(const std::string& known, std::string_view text) {
  if (known.size() != text.size()) return false;
  std::size_t at = 0;
  // An 11-byte key takes one 8-byte step, then three single bytes; memcpy allows unaligned reads.
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, known.data() + at, 8);
    std::memcpy(&b, text.data() + at, 8);
    if (a != b) return false;
  }
  for (; at < text.size(); ++at) {
    if (known[at] != text[at]) return false;
  }
  return true;
}

// Strings decoded from the line's UTF-8.
PyObject* text_object(const parsed_line& line, const json_event& event) {
  // Without an error handler the decoding is strict: invalid UTF-8 gives null with a Python error
  // set, which the callers throw.
  return PyUnicode_DecodeUTF8(line.text.data() + event.offset, static_cast<Py_ssize_t>(event.size),
                              nullptr);
}

}  // namespace

// Overwrites line.text with decoded strings, so a text can be parsed only once. A failure is kept
// in line.error and raised later by value_maker, since no Python exception can be made here
// without the GIL.
void parse_line(parsed_line& line) {
  line.events.clear();
  line.error = nullptr;
  // A line of a small file holds about a hundred values.
  line.events.reserve(128);
  recorder events(line);
  rapidjson::InsituStringStream in(line.text.data());
  rapidjson::Reader reader;
  // Parsing stops after the root value, so whatever follows it, such as a newline, is not an
  // error.
  const rapidjson::ParseResult parsed =
      reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseFullPrecisionFlag |
                   rapidjson::kParseStopWhenDoneFlag>(in, events);
  if (parsed.IsError()) line.error = rapidjson::GetParseError_En(parsed.Code());
}

// The table's size must stay a power of two, since key() and grow_keys() use size - 1 as a mask.
value_maker::value_maker() : keys_(128) {}

// Puts `made` (a new reference; null when making it failed) into the
// innermost open container, under `key` in a dict, or makes it the root.
void value_maker::put(PyObject* made, PyObject* key, py::object& root) {
  // Owned from here on, so a throw below releases it; the dict or list takes a reference of its
  // own.
  auto value = py::reinterpret_steal<py::object>(made);
  if (!value) throw py::error_already_set();
  if (open_.empty()) {
    root = std::move(value);
    return;
  }
  const open_container& into = open_.back();
  const int failed = into.is_dict ? PyDict_SetItem(into.object.ptr(), key, made)
                                  : PyList_Append(into.object.ptr(), made);
  if (failed != 0) throw py::error_already_set();
}

py::object value_maker::operator()(const parsed_line& line) {
  if (line.error != nullptr) throw py::value_error(std::string("not a JSON line: ") + line.error);
  // Every object is owned by a py::object, so that an error at any point
  // leaks nothing.
  open_.clear();
  // Inside a list it may be left over from an earlier key, which is harmless: put() ignores the
  // key there.
  PyObject* pending_key = nullptr;  // borrowed from keys_
  py::object root;
  for (const json_event& event : line.events) {
    switch (event.kind) {
      case json_kind::null: put(Py_NewRef(Py_None), pending_key, root); break;
      case json_kind::boolean:
        put(PyBool_FromLong(event.boolean ? 1 : 0), pending_key, root);
        break;
      case json_kind::integer: put(PyLong_FromLongLong(event.integer), pending_key, root); break;
      case json_kind::unsigned_integer:
        put(PyLong_FromUnsignedLongLong(event.unsigned_integer), pending_key, root);
        break;
      case json_kind::real: put(PyFloat_FromDouble(event.real), pending_key, root); break;
      case json_kind::string: put(text_object(line, event), pending_key, root); break;
      case json_kind::key: pending_key = key(line, event); break;
      case json_kind::start_object:
      case json_kind::start_array: {
        const bool is_dict = event.kind == json_kind::start_object;
        // Made at their size, dicts never grow as their keys go in.
        auto made = py::reinterpret_steal<py::object>(
            is_dict ? _PyDict_NewPresized(static_cast<Py_ssize_t>(event.members)) : PyList_New(0));
        if (!made) throw py::error_already_set();
        // The container keeps the key it will be stored under, because keys inside it overwrite
        // pending_key. In {"a":{"b":1}}, "a" is saved here and restored at the inner end.
        open_.push_back({std::move(made), pending_key, is_dict});
        break;
      }
      case json_kind::end_object:
      case json_kind::end_array: {
        // Popped before put(), so that the value goes into its parent, or becomes the root when
        // none is open.
        open_container done = std::move(open_.back());
        open_.pop_back();
        pending_key = done.key;
        put(done.object.release().ptr(), pending_key, root);
        break;
      }
    }
  }
  return root;
}

// Finds or adds a key by linear probing and returns a reference borrowed from the table. With 128
// slots, hash 300 starts at slot 44 and moves on until it meets the key or an empty slot.
PyObject* value_maker::key(const parsed_line& line, const json_event& event) {
  const std::string_view text(line.text.data() + event.offset, event.size);
  const std::size_t mask = keys_.size() - 1;
  std::size_t at = event.hash & mask;
  while (keys_[at].object) {
    if (keys_[at].hash == event.hash && same_text(keys_[at].text, text))
      return keys_[at].object.ptr();
    at = (at + 1) & mask;
  }
  auto made = py::reinterpret_steal<py::object>(text_object(line, event));
  if (!made) throw py::error_already_set();
  // Interning may swap the pointer for an equal string that already exists, so ownership is given
  // up before the call and taken back after it.
  PyObject* interned = made.release().ptr();
  PyUnicode_InternInPlace(&interned);
  keys_[at] = {event.hash, std::string(text), py::reinterpret_steal<py::object>(interned)};
  // At most half the slots stay filled, so each probe ends at an empty one: the 65th key doubles
  // 128 slots to 256. The object returned survives this, as only its slot moves.
  if (2 * ++keys_used_ > keys_.size()) grow_keys();
  return interned;
}

void value_maker::grow_keys() {
  std::vector<key_slot> old = std::exchange(keys_, std::vector<key_slot>(2 * keys_.size()));
  const std::size_t mask = keys_.size() - 1;
  for (key_slot& slot : old) {
    if (!slot.object) continue;
    // The wider mask can change a key's place: hash 200 goes from slot 72 to 200. The keys are
    // already distinct, so no text is compared.
    std::size_t at = slot.hash & mask;
    while (keys_[at].object) at = (at + 1) & mask;
    keys_[at] = std::move(slot);
  }
}

}  // namespace pixlore_python
