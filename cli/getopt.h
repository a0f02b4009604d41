#ifndef PIXLORE_GETOPT_H
#define PIXLORE_GETOPT_H

namespace pixlore {

// The option scanner's state between calls.
extern int optind;    // index of the next argument to examine
extern int optpos;    // position of the next option character in that argument
extern int opterr;    // non-zero: write diagnostics to standard error
extern int optopt;    // the option character last examined
extern char* optarg;  // the argument of the option last returned, or null

// Returns the next option character of argv, '?' for one not in optstring
// or lacking its argument, and -1 once the options are exhausted. A letter
// followed by ':' in optstring takes an argument.
int getopt(int argc, char* const argv[], const char* optstring);

}  // namespace pixlore

#endif  // PIXLORE_GETOPT_H
