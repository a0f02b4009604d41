#include "cli/getopt.h"

#include <unistd.h>

#include <cstring>
#include <string_view>

namespace pixlore {

int optind = 1;
int optpos = 1;
int opterr = 1;
int optopt = 0;
char* optarg = nullptr;

namespace {

// Raw writes to descriptor 2, so that a diagnostic is never held in a buffer:
// the invocation name, the message, then the option letter and a newline.
void complain(const char* program, const char* message, char option) {
  if (opterr == 0) return;
  const char tail[] = {option, '\n'};
  const std::string_view pieces[] = {
      program != nullptr ? program : "", message, {tail, sizeof tail}};
  for (const std::string_view piece : pieces) {
    // A standard error that cannot be written to leaves nothing to tell.
    if (::write(2, piece.data(), piece.size()) < 0) return;
  }
}

// Steps to the next option character, or to the next argument at the end of this one.
void advance(char* const argv[]) {
  if (argv[optind][++optpos] == '\0') {
    ++optind;
    optpos = 1;
  }
}

}  // namespace

int getopt(int argc, char* const argv[], const char* optstring) {
  if (optpos == 1) {
    if (optind >= argc || argv[optind][0] != '-' || argv[optind][1] == '\0') return -1;
    if (std::strcmp(argv[optind], "--") == 0) {
      ++optind;
      return -1;
    }
  }
  const char* argument = argv[optind];
  optopt = static_cast<unsigned char>(argument[optpos]);
  const char* known = optopt == ':' ? nullptr : std::strchr(optstring, optopt);
  if (known == nullptr) {
    complain(argv[0], ": illegal option -- ", argument[optpos]);
    advance(argv);
    return '?';
  }
  if (known[1] == ':') {
    if (argument[optpos + 1] != '\0') {
      optarg = const_cast<char*>(&argument[optpos + 1]);
      ++optind;
    } else if (++optind >= argc) {
      complain(argv[0], ": option requires an argument -- ", argument[optpos]);
      optpos = 1;
      return '?';
    } else {
      optarg = argv[optind++];
    }
    optpos = 1;
    return optopt;
  }
  advance(argv);
  optarg = nullptr;
  return optopt;
}

}  // namespace pixlore
