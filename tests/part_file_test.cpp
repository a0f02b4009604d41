// Files that appear whole or not at all, never written through a link.

#include "frames/part_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_runs.h"

namespace {

namespace fs = std::filesystem;
using pixlore::part_file;

// Writes `text` into a new file that is to be `path`, and keeps it.
bool write_new(pixlore::part_file_names& names, const std::string& path, const std::string& text,
               int& error) {
  part_file file;
  if (!pixlore::create_part_file(names, path, file, error)) return false;
  std::fputs(text.c_str(), file.stream);
  const bool counted = pixlore::part_file_size(file) == text.size();
  return pixlore::keep_part_file(file, error) && counted;
}

// A link where the file goes is replaced, not followed; links and files
// where the temporary names go are passed over, and so are left as they
// were with what they point to.
TEST(PartFile, NeverWritesThroughALinkNorIntoAFileThere) {
  scratch_dir dir;
  const fs::path out = dir.path + "/out";
  fs::create_directory(out);
  const std::string outside = dir.file("outside", "kept");
  fs::create_symlink(outside, out / "a.png");
  pixlore::part_file_names names;
  pixlore::start_part_file_names(names, out.string());
  const std::string first = names.prefix + "0.part";
  const std::string second = names.prefix + "1.part";
  fs::create_symlink(outside, first);
  std::ofstream(second) << "placed";

  int error = 0;
  ASSERT_TRUE(write_new(names, (out / "a.png").string(), "picture", error)) << error;
  EXPECT_EQ(file_bytes(outside), "kept");
  EXPECT_FALSE(fs::is_symlink(out / "a.png"));
  EXPECT_EQ(file_bytes(out / "a.png"), "picture");
  EXPECT_TRUE(fs::is_symlink(first));
  EXPECT_EQ(file_bytes(second), "placed");
  fs::remove(first);
  fs::remove(second);
  EXPECT_EQ(names_in(out.string()), std::vector<std::string>{"a.png"});
}

// A file that cannot be written whole leaves nothing, under its final
// name or another, and one there before it stays as it was; so does one
// never kept.
TEST(PartFile, AFileNotWrittenWholeLeavesNothing) {
  scratch_dir dir;
  const fs::path out = dir.path + "/out";
  fs::create_directory(out);
  std::ofstream(out / "a.png") << "before";
  pixlore::part_file_names names;
  pixlore::start_part_file_names(names, out.string());
  int error = 0;
  {
    const resource_limit limit(RLIMIT_FSIZE, 8);
    EXPECT_FALSE(write_new(names, (out / "a.png").string(), std::string(9000, 'x'), error));
  }
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(file_bytes(out / "a.png"), "before");
  {
    part_file dropped;
    ASSERT_TRUE(pixlore::create_part_file(names, (out / "b.png").string(), dropped, error));
    std::fputs("half", dropped.stream);
  }
  EXPECT_EQ(names_in(out.string()), std::vector<std::string>{"a.png"});
}

}  // namespace
