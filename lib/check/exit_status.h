#ifndef PIXLORE_EXIT_STATUS_H
#define PIXLORE_EXIT_STATUS_H

namespace pixlore {

// Every way a run can end. The scanner's operations return `ok` to let the
// scan carry on and any other value to end the run with that status.
enum class exit_status : int {
  ok = 0,                     // usage printed, or a scan that flagged nothing
  rejected = 1,               // bad option, no file name, unopenable file, not a GIF
  end_inside_data = 2,        // the file ends inside a data sub-block
  end_before_terminator = 3,  // the file ends where a sub-block length belongs
  flagged = 4,                // a completed scan that printed a "? --" line
  io_error = 5,               // reading the file or writing the report failed
};

// The worse of two statuses, ranked 5, 1, 2, 3, 4, 0 from worst to best:
// a run's status is the worst of its files'.
inline exit_status worse(exit_status a, exit_status b) {
  constexpr int ranks[] = {0, 4, 3, 2, 1, 5};
  return ranks[static_cast<int>(b)] > ranks[static_cast<int>(a)] ? b : a;
}

}  // namespace pixlore

#endif  // PIXLORE_EXIT_STATUS_H
