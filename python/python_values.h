// Python objects from a file's record (pixlore.h's PIXLORE_TOKEN_...),
// equal to what json.loads makes of its JSON line. Made with the GIL, by
// the thread that every other file's dict waits on: no text is parsed, and
// each word's string is made once.
#ifndef PIXLORE_PYTHON_VALUES_H
#define PIXLORE_PYTHON_VALUES_H

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>

namespace pixlore_python {

class value_maker {
 public:
  value_maker() = default;
  value_maker(const value_maker&) = delete;
  value_maker& operator=(const value_maker&) = delete;
  ~value_maker();

  // The object `record` holds; ValueError when it is no record.
  pybind11::object operator()(const std::string& record);

 private:
  // The string of the word or finding id numbered `index`, borrowed.
  PyObject* word(std::size_t index) {
    if (index < words_.size() && words_[index]) [[likely]]
      return words_[index].ptr();
    return first_word(index);
  }
  PyObject* finding_id(std::size_t index) {
    if (index < finding_ids_.size() && finding_ids_[index]) [[likely]]
      return finding_ids_[index].ptr();
    return first_finding_id(index);
  }
  PyObject* first_word(std::size_t index);
  PyObject* first_finding_id(std::size_t index);
  // `made` is a new reference, null when making it failed.
  void push(PyObject* made) {
    if (made == nullptr) [[unlikely]]
      throw pybind11::error_already_set();
    values_.push_back(made);
  }
  void close();
  void drop_values();

  // The words' and finding ids' strings, interned, made as they are first
  // met and kept: the same few dozen make every record.
  std::vector<pybind11::object> words_;
  std::vector<pybind11::object> finding_ids_;
  // The values made and not yet put into their container (new references;
  // an object's keys and values in turn), and where each open container's
  // begin, with whether it is a dict. Kept from record to record, with
  // their room.
  std::vector<PyObject*> values_;
  struct open_container {
    std::size_t first;
    bool is_dict;
  };
  std::vector<open_container> open_;
};

}  // namespace pixlore_python

#endif  // PIXLORE_PYTHON_VALUES_H
