// Python objects from a JSON line, equal to what json.loads makes of it,
// in two steps: the parse, which any thread can do without the GIL, and the
// objects, made with it.
#ifndef PIXLORE_PYTHON_VALUES_H
#define PIXLORE_PYTHON_VALUES_H

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pixlore_python {

enum class json_kind : std::uint8_t {
  null,
  boolean,
  integer,           // fits an int64_t
  unsigned_integer,  // past INT64_MAX
  real,
  string,
  key,
  start_object,
  end_object,
  start_array,
  end_array,
};

// One value or bracket, as the parser met it. A string's or key's text is
// at [offset, offset + size) in the line; a key's hash is kept, so that the
// thread holding the GIL does not compute it.
struct json_event {
  json_kind kind;
  union {
    bool boolean;
    std::int64_t integer;
    std::uint64_t unsigned_integer;
    double real;
    std::size_t hash;     // of a key
    std::size_t members;  // of an object, set at its end
  };
  std::size_t offset;
  std::size_t size;
};

// A line parsed in place: its strings are unescaped inside `text`.
struct parsed_line {
  std::string text;
  std::vector<json_event> events;
  const char* error = nullptr;  // why the text is not JSON, or null
};

// Parses line.text in place, its events into line.events (in the room it
// already has).
void parse_line(parsed_line& line);

// Makes the objects of parsed lines, with the GIL held. The keys, the same
// few dozen in every line, are made once and kept: this runs for every file
// while the checks of others wait on it.
class value_maker {
 public:
  value_maker();

  // The object `line` holds; ValueError when it is not JSON.
  pybind11::object operator()(const parsed_line& line);

 private:
  PyObject* key(const parsed_line& line, const json_event& event);
  void grow_keys();

  // A dict or list being filled, and the key it goes under in the dict
  // above it.
  struct open_container {
    pybind11::object object;
    PyObject* key;
    bool is_dict;
  };
  void put(PyObject* made, PyObject* key, pybind11::object& root);
  std::vector<open_container> open_;  // kept from line to line, with its room

  struct key_slot {
    std::size_t hash = 0;
    std::string text;
    pybind11::object object;  // null for a free slot
  };
  // Open addressing: keys are few and never removed. Kept at most half full.
  std::vector<key_slot> keys_;
  std::size_t keys_used_ = 0;
};

}  // namespace pixlore_python

#endif  // PIXLORE_PYTHON_VALUES_H
