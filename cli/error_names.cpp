/*
 * Writes nothing while a file is checked; the final status alone decides whether its name goes
 * out.
 */
#include "cli/error_names.h"

#include <cstring>

namespace pixlore {

namespace {

class error_name final : public check_sink {
 public:
  error_name(const char* name, report_output& out, char terminator)
      : name_(name), out_(out), terminator_(terminator) {}

  void finished(exit_status status, const file_summary&) override {
    if (status == exit_status::ok) return;
    append_text(out_, name_, std::strlen(name_));
    // Written by length, not as a string, so that a '\0' terminator goes out too.
    append_text(out_, &terminator_, 1);
  }

 private:
  // Not copied: the caller's string must outlive the view.
  const char* name_;
  report_output& out_;
  const char terminator_;
};

}  // namespace

std::unique_ptr<check_sink> make_error_name(const char* name, report_output& out, char terminator) {
  return std::make_unique<error_name>(name, out, terminator);
}

}  // namespace pixlore
