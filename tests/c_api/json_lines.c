/* Writes each named file's JSON line through libpixlore, to be compared
 * with what `pixlor -j` prints for the same files:
 *
 *   json_lines stream|buffer FILE...
 *
 * "stream" reads each file through a read callback; "buffer" reads it into
 * memory first, and also checks it with pixlore_check_buffer, whose
 * findings and summary must agree with the JSON's. Exits 0 when every call
 * succeeded and agreed, 1 otherwise (with the reason on standard error). */
#include <errno.h>
#include <pixlore/pixlore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int64_t read_file(void *source, void *buffer, size_t capacity) {
  FILE *file = source;
  size_t got = fread(buffer, 1, capacity, file);
  if (got == 0 && ferror(file)) return -1;
  return (int64_t)got;
}

static int write_stdout(void *sink, const char *data, size_t size) {
  (void)sink;
  return fwrite(data, 1, size, stdout) == size ? 0 : 1;
}

/* Whether a file's findings come in file order, and how many there were. */
struct findings_seen {
  int64_t count;
  int64_t errors;
  int64_t last_offset;
  int in_order;
};

static int count_finding(void *user, const pixlore_finding *finding) {
  struct findings_seen *seen = user;
  if (finding->offset < seen->last_offset) seen->in_order = 0;
  seen->last_offset = finding->offset;
  seen->count += 1;
  if (finding->severity == PIXLORE_SEVERITY_ERROR) seen->errors += 1;
  return 0;
}

/* The whole file, or null with errno set. */
static unsigned char *slurp(FILE *file, size_t *size) {
  size_t capacity = 1 << 16;
  unsigned char *bytes = malloc(capacity);
  *size = 0;
  while (bytes != NULL) {
    size_t got = fread(bytes + *size, 1, capacity - *size, file);
    *size += got;
    if (got == 0) return ferror(file) ? NULL : bytes;
    if (*size == capacity) {
      unsigned char *larger = realloc(bytes, capacity * 2);
      if (larger == NULL) free(bytes);
      bytes = larger;
      capacity *= 2;
    }
  }
  return NULL;
}

static int json_of_buffer(const char *name, FILE *file) {
  size_t size;
  unsigned char *bytes = slurp(file, &size);
  pixlore_summary json_summary, check_summary;
  struct findings_seen seen = {0, 0, 0, 1};
  int status, checked;
  if (bytes == NULL) {
    fprintf(stderr, "%s: %s\n", name, strerror(errno));
    return 0;
  }
  status = pixlore_json_buffer(bytes, size, name, NULL, write_stdout, NULL, &json_summary);
  checked = pixlore_check_buffer(bytes, size, NULL, count_finding, &seen, &check_summary);
  free(bytes);
  if (status < 0 || checked != status) {
    fprintf(stderr, "%s: JSON gave %d (%s), the check %d\n", name, status,
            pixlore_result_text(status), checked);
    return 0;
  }
  if (check_summary.status != status || strcmp(check_summary.verdict, json_summary.verdict) != 0 ||
      check_summary.errors != json_summary.errors ||
      check_summary.warnings != json_summary.warnings ||
      seen.count != check_summary.errors + check_summary.warnings ||
      seen.errors != check_summary.errors || !seen.in_order) {
    fprintf(stderr, "%s: the findings told do not agree with the summaries\n", name);
    return 0;
  }
  return 1;
}

static int json_of_stream(const char *name, FILE *file) {
  int status = pixlore_json_stream(read_file, file, name, NULL, write_stdout, NULL, NULL);
  if (status < 0) fprintf(stderr, "%s: %s\n", name, pixlore_result_text(status));
  return status >= 0;
}

int main(int argc, char **argv) {
  int all_agree = 1;
  int i;
  if (argc < 2 || (strcmp(argv[1], "stream") != 0 && strcmp(argv[1], "buffer") != 0)) {
    fputs("usage: json_lines stream|buffer FILE...\n", stderr);
    return 1;
  }
  for (i = 2; i < argc; ++i) {
    FILE *file = fopen(argv[i], "rb");
    if (file == NULL) {
      fprintf(stderr, "%s: %s\n", argv[i], strerror(errno));
      all_agree = 0;
      continue;
    }
    if (!(argv[1][0] == 's' ? json_of_stream(argv[i], file) : json_of_buffer(argv[i], file)))
      all_agree = 0;
    fclose(file);
  }
  return all_agree && fflush(stdout) == 0 ? 0 : 1;
}
