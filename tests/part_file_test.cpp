// Files that appear whole or not at all, never written through a link.

#include "frames/part_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
               int& error, const pixlore::part_file_options& options = {}) {
  part_file file;
  if (!pixlore::create_part_file(names, path, file, error, options)) return false;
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

// Fix mode's copy: its original's permission bits whatever the umask,
// where frames mode's files take 0666 less the umask.
TEST(PartFile, PermissionBitsGivenPassTheUmask) {
  scratch_dir dir;
  pixlore::part_file_names names;
  pixlore::start_part_file_names(names, dir.path);
  const ::mode_t umask_before = ::umask(027);
  int error = 0;
  const bool given = write_new(names, dir.path + "/given", "x", error, {0604, true, true});
  const bool masked = write_new(names, dir.path + "/masked", "x", error);
  ::umask(umask_before);
  ASSERT_TRUE(given && masked) << error;
  struct stat status {};
  ASSERT_EQ(::stat((dir.path + "/given").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604U);
  ASSERT_EQ(::stat((dir.path + "/masked").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640U);
}

// Without replace, a name taken (by a file or by a link, which is not
// followed) is EEXIST, and what has it stays as it was; the temporary
// names beside the file pass over one placed where they go.
TEST(PartFile, KeptWithoutReplacingLeavesWhatIsThere) {
  scratch_dir dir;
  const fs::path out = dir.path + "/out";
  fs::create_directory(out);
  const std::string outside = dir.file("outside", "kept");
  fs::create_symlink(outside, out / "link.gif");
  std::ofstream(out / "file.gif") << "before";
  const pixlore::part_file_options no_replace{std::nullopt, true, false};
  for (const char* taken : {"link.gif", "file.gif"}) {
    const std::string path = (out / taken).string();
    pixlore::part_file_names names;
    pixlore::start_part_file_names_beside(names, path);
    int error = 0;
    EXPECT_FALSE(write_new(names, path, "copy", error, no_replace)) << taken;
    EXPECT_EQ(error, EEXIST) << taken;
  }
  EXPECT_TRUE(fs::is_symlink(out / "link.gif"));
  EXPECT_EQ(file_bytes(outside), "kept");
  EXPECT_EQ(file_bytes(out / "file.gif"), "before");

  const std::string path = (out / "new.gif").string();
  pixlore::part_file_names names;
  pixlore::start_part_file_names_beside(names, path);
  const std::string first = names.prefix + "0.part";
  EXPECT_EQ(fs::path(first).parent_path(), out);
  fs::create_symlink(outside, first);
  int error = 0;
  ASSERT_TRUE(write_new(names, path, "copy", error, no_replace)) << error;
  EXPECT_EQ(file_bytes(path), "copy");
  EXPECT_EQ(file_bytes(outside), "kept");
  fs::remove(first);
  EXPECT_EQ(names_in(out.string()), (std::vector<std::string>{"file.gif", "link.gif", "new.gif"}));
}

// Fix mode's writes come after what the stream holds, and one that fails
// says so at once, with its errno.
TEST(PartFile, DirectWritesFollowTheStreamAndFailAtOnce) {
  scratch_dir dir;
  pixlore::part_file_names names;
  pixlore::start_part_file_names(names, dir.path);
  const std::string path = dir.path + "/a.gif";
  int error = 0;
  part_file file;
  ASSERT_TRUE(pixlore::create_part_file(names, path, file, error));
  std::fputs("GIF", file.stream);
  const std::string rest = "89a";
  ASSERT_TRUE(pixlore::write_part_file(file, reinterpret_cast<const std::uint8_t*>(rest.data()),
                                       rest.size()));
  {
    const resource_limit limit(RLIMIT_FSIZE, 8);
    const std::string big(100, 'x');
    EXPECT_FALSE(pixlore::write_part_file(file, reinterpret_cast<const std::uint8_t*>(big.data()),
                                          big.size()));
  }
  EXPECT_EQ(file.write_error, EFBIG);
  EXPECT_EQ(file_bytes(file.temporary).substr(0, 6), "GIF89a");
  EXPECT_FALSE(pixlore::keep_part_file(file, error));
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(names_in(dir.path), std::vector<std::string>{});
}

}  // namespace
