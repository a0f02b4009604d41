// The options' table against the man page: each entry of its OPTIONS
// section shows the forms of one option, and every option has an entry.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_runs.h"

namespace {

using forms = std::set<std::string>;

// The tag lines of the OPTIONS section: each line after a .TP.
std::vector<std::string> option_tags(const std::string& page) {
  const std::size_t start = page.find("\n.SH OPTIONS\n");
  if (start == std::string::npos) return {};
  std::istringstream section(page.substr(start + 1, page.find("\n.SH ", start + 1) - start));
  std::vector<std::string> tags;
  bool after_tp = false;
  for (std::string line; std::getline(section, line);) {
    if (after_tp) tags.push_back(line);
    after_tp = line == ".TP";
  }
  return tags;
}

bool in_name(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; }

// The options a tag shows: "-P", and "--jobs=" for a long one with a value.
forms forms_in(const std::string& source) {
  std::string tag;  // with groff's minus, "\\-", as a dash
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source.compare(i, 2, "\\-") != 0) tag += source[i];
  }
  forms found;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (tag[i] != '-' || (i > 0 && in_name(tag[i - 1]))) continue;
    std::size_t end = i + 1;
    while (end < tag.size() && in_name(tag[end])) ++end;
    if (end < tag.size() && tag[end] == '=') ++end;
    found.insert(tag.substr(i, end - i));
    i = end;
  }
  return found;
}

forms forms_of(const pixlore::program_option& option) {
  forms shown;
  if (option.letter != '\0') shown.insert(std::string{'-', option.letter});
  if (!option.name.empty()) {
    shown.insert("--" + std::string(option.name) +
                 (option.argument == pixlore::option_argument::required ? "=" : ""));
  }
  return shown;
}

TEST(ManPage, HasAnEntryForEachOptionOfTheTable) {
  std::vector<forms> entries;
  for (const std::string& tag : option_tags(man_page())) entries.push_back(forms_in(tag));
  std::vector<forms> options;
  for (const pixlore::program_option& option : pixlore::program_options()) {
    options.push_back(forms_of(option));
  }
  std::sort(entries.begin(), entries.end());
  std::sort(options.begin(), options.end());
  EXPECT_EQ(entries, options);
}

}  // namespace
