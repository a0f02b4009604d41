/*
 * Turns a record's bytes into one Python object without recursion, using a stack of values.
 * operator() reads token by token: a scalar or string goes onto values_, while an opening token
 * only notes in open_ where its container's values will start. close() folds those values into a
 * list or dict, which takes their place as a value of the container around it. Strings of numbered
 * words and ids come from tables filled on first use. The GIL must be held throughout.
 */
#include "python_values.h"

#include <pixlore/pixlore.h>

#include <cstdint>
#include <utility>

namespace py = pybind11;

namespace pixlore_python {

namespace {

[[noreturn]] void not_a_record() { throw py::value_error("not a record of pixlore.h"); }

// Reads a little-endian number of `size` bytes at `at`, which moves past
// it; ValueError when the record ends first.
std::uint64_t little_endian(const std::uint8_t*& at, const std::uint8_t* end, int size) {
  if (end - at < size) not_a_record();
  std::uint64_t value = 0;
  // Widened before the shift, which reaches 56 bits for an 8-byte number. Bytes 2C 01 00 00 give
  // 0x2C + (0x01 << 8) = 300.
  for (int i = 0; i < size; ++i) value |= std::uint64_t{at[i]} << (8 * i);
  at += size;
  return value;
}

std::size_t number_byte(const std::uint8_t*& at, const std::uint8_t* end) {
  if (at == end) not_a_record();
  return *at++;
}

// A string of a table the library numbers, interned, made once.
PyObject* table_string(std::vector<py::object>& made, std::size_t count, std::size_t index,
                       const char* (*text)(std::size_t)) {
  // Sized once, at the first miss; until then the inline lookups find an empty table and come
  // here.
  if (made.empty()) made.resize(count);
  if (index >= made.size()) not_a_record();
  py::object& slot = made[index];
  if (!slot) {
    PyObject* interned = PyUnicode_InternFromString(text(index));
    if (interned == nullptr) throw py::error_already_set();
    slot = py::reinterpret_steal<py::object>(interned);
  }
  // Borrowed: the slot keeps the reference, so a caller that stores the string takes its own.
  return slot.ptr();
}

}  // namespace

value_maker::~value_maker() { drop_values(); }

PyObject* value_maker::first_word(std::size_t index) {
  return table_string(words_, pixlore_word_count(), index, pixlore_word);
}

PyObject* value_maker::first_finding_id(std::size_t index) {
  return table_string(finding_ids_, pixlore_finding_count(), index, pixlore_finding_id);
}

void value_maker::drop_values() {
  for (PyObject* value : values_) Py_DECREF(value);
  values_.clear();
  open_.clear();
}

// Makes the innermost open container of the values pushed since it opened.
void value_maker::close() {
  if (open_.empty()) not_a_record();
  const open_container done = open_.back();
  open_.pop_back();
  // For {"a": [1, 2]} the array opens at 2, after the key and the dict's own start at 0. Its end
  // finds 4 - 2 = 2 values, and the list lands in slot 2 as the key's value.
  const std::size_t count = values_.size() - done.first;
  PyObject** first = values_.data() + done.first;
  if (!done.is_dict) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(count));
    if (list == nullptr) throw py::error_already_set();
    // The list takes the values' references.
    for (std::size_t i = 0; i < count; ++i)
      PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), first[i]);
    // Shrinks without a Py_DECREF, since the list now owns these references.
    values_.resize(done.first);
    values_.push_back(list);
    return;
  }
  if (count % 2 != 0) not_a_record();
  // Made at its size, a dict never grows as its keys go in.
  auto dict =
      py::reinterpret_steal<py::object>(_PyDict_NewPresized(static_cast<Py_ssize_t>(count / 2)));
  if (!dict) throw py::error_already_set();
  for (std::size_t i = 0; i < count; i += 2) {
    if (PyDict_SetItem(dict.ptr(), first[i], first[i + 1]) != 0) throw py::error_already_set();
  }
  // PyDict_SetItem took references of its own, so the stack's are given up here. Until then they
  // stay in values_, where a failed insert leaves them for drop_values().
  for (std::size_t i = 0; i < count; ++i) Py_DECREF(first[i]);
  values_.resize(done.first);
  values_.push_back(dict.release().ptr());
}

py::object value_maker::operator()(const std::string& record) {
  drop_values();
  const auto* at = reinterpret_cast<const std::uint8_t*>(record.data());
  const std::uint8_t* const end = at + record.size();
  try {
    while (at != end) {
      const std::uint8_t token = *at++;
      // Past the record's one value, nothing may follow.
      if (open_.empty() && !values_.empty()) not_a_record();
      switch (token) {
        case PIXLORE_TOKEN_NULL: push(Py_NewRef(Py_None)); break;
        case PIXLORE_TOKEN_FALSE: push(Py_NewRef(Py_False)); break;
        case PIXLORE_TOKEN_TRUE: push(Py_NewRef(Py_True)); break;
        case PIXLORE_TOKEN_INTEGER:
          // The cast keeps the sign: eight FF bytes give -1.
          push(PyLong_FromLongLong(static_cast<long long>(little_endian(at, end, 8))));
          break;
        case PIXLORE_TOKEN_STRING: {
          const auto size = static_cast<std::size_t>(little_endian(at, end, 4));
          if (static_cast<std::size_t>(end - at) < size) not_a_record();
          // Decoding is strict: malformed UTF-8 gives null, which push() throws as the Python
          // error.
          push(PyUnicode_DecodeUTF8(reinterpret_cast<const char*>(at),
                                    static_cast<Py_ssize_t>(size), nullptr));
          at += size;
          break;
        }
        case PIXLORE_TOKEN_WORD:
        case PIXLORE_TOKEN_KEY: push(Py_NewRef(word(number_byte(at, end)))); break;
        case PIXLORE_TOKEN_FINDING_ID: push(Py_NewRef(finding_id(number_byte(at, end)))); break;
        case PIXLORE_TOKEN_OBJECT:
        case PIXLORE_TOKEN_ARRAY:
          open_.push_back({values_.size(), token == PIXLORE_TOKEN_OBJECT});
          break;
        case PIXLORE_TOKEN_END: close(); break;
        default: not_a_record();
      }
    }
    // Refuses an empty record and one that ends inside a container.
    if (!open_.empty() || values_.size() != 1) not_a_record();
  } catch (...) {
    drop_values();
    throw;
  }
  auto made = py::reinterpret_steal<py::object>(values_.back());
  // The returned object has taken over the last reference, so the stack is emptied without
  // releasing it.
  values_.clear();
  return made;
}

}  // namespace pixlore_python
