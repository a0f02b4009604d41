// The files under a directory given with -r: walked depth first, each
// directory's entries in name order (bytes compared, as `ls` sorts in the C
// locale), symbolic links inside never followed, and only the files that
// look like GIFs kept.
#ifndef PIXLORE_TREE_WALK_H
#define PIXLORE_TREE_WALK_H

#include <string>
#include <vector>

namespace pixlore {

// An entry of a directory, with its type as the listing tells it
// (readdir's d_type; DT_UNKNOWN where the file system does not say).
struct tree_entry {
  std::string path;
  unsigned char type;
};

struct tree_walk {
  // The entries still to visit, each directory's last first, so that the
  // next one is at the back.
  std::vector<tree_entry> pending;
};

// Whether `path` names a directory (following a symbolic link: an operand
// is taken as given).
bool is_directory(const std::string& path);

// Adds the entries of the directory `path` to the walk, before the rest;
// false when it cannot be listed, which is then to be named as a file,
// whose opening fails with the system's reason.
bool enter_directory(tree_walk& walk, const std::string& path);

// Puts the next regular file of the walk that ends in ".gif" (any case) or
// whose first bytes are "GIF8" in `name`, entering the directories met on
// the way; false once the walk is over.
bool next_in_tree(tree_walk& walk, std::string& name);

}  // namespace pixlore

#endif  // PIXLORE_TREE_WALK_H
