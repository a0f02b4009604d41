#!/usr/bin/env bash
# Mutation check: applies single faults to the sources (lib/, cli/, frames/, python/), one at a time, in scratch
# copies of the tree, builds each and runs the test suite, then prints which
# faults the suite caught (killed), which it missed (survived) and which no
# longer apply because the code they aim at has changed (n/a).
#
#   tools/mutation-check.sh [-w WORKERS] [-j JOBS] [-x REGEX] [-k] [-n] [NAME...]
#
# -w: scratch copies built and tested side by side (default 2). -j: jobs of
# each copy's build and tests (default 4 / WORKERS). -x: leave out the tests
# whose names match (ctest -E), such as tests that fail on the unchanged tree:
# one of them would kill every mutant. -k: keep the scratch copies in $TMPDIR.
# -n: only tell which mutations still apply, building nothing. Names pick
# mutations from the list (default: all). A killed mutant's note names the
# tests that failed. The copies are tested over the corpus the tree's own
# build uses. Exit status 0 when every mutation that applies was killed or is
# listed as equivalent, 1 otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec python3 - "$root" "$@" <<'PYTHON'
import concurrent.futures, getopt, os, pathlib, re, shutil, subprocess, sys, tempfile, threading

root = pathlib.Path(sys.argv[1])
options, names = getopt.getopt(sys.argv[2:], "w:j:x:kn")
workers = int(dict(options).get("-w", 2))
keep = "-k" in dict(options)
jobs = int(dict(options).get("-j", max(1, 4 // workers)))
left_out = ["-E", dict(options)["-x"]] if "-x" in dict(options) else []
# The default of tests/CMakeLists.txt, found from the tree itself, not from its copy.
corpus = root.parent / "shared" / "corpus"

# (name, file name in lib/, cli/, frames/ or python/, text, replacement, why it is equivalent or "").
# The text is matched with any layout of white space, so that reformatting
# the sources leaves the list applicable.
# An equivalent mutation changes no behaviour a test could see; it is kept
# in the list so that the reason stays written down.
M = [
    # ---- the classic report: the survivors of the first review ----
    ("stray-between-trailers-worded-after", "classic_report.cpp",
     "if (stray_count != 0) report_stray(STRAY_BEFORE_TRAILER);",
     "if (stray_count != 0) report_stray(trailer_seen ? STRAY_AFTER_TRAILER : STRAY_BEFORE_TRAILER);", ""),
    ("code-size-1-accepted", "classic_report.cpp",
     "    if (!valid_lzw_code_size(size)) {", "    if (size != 1 && !valid_lzw_code_size(size)) {", ""),
    ("version-nul-printed-as-space", "screen_header.h",
     "for (int i = 1; i < walk_detail::version_length; ++i)\n    screen.version[i] = static_cast<char>(read_byte(in));",
     "for (int i = 1; i < walk_detail::version_length; ++i) { const std::int16_t b = read_byte(in); screen.version[i] = static_cast<char>(b == 0 ? ' ' : b); }", ""),
    ("quiet-hides-extension-total", "classic_report.cpp",
     "if (data.end == sub_blocks_end::terminator || data.end == sub_blocks_end::at_length) {\n      char* at = reserve_room(out, line_room);\n      commit_room(out, put_extension_total_line(",
     "if (!options.quiet && (data.end == sub_blocks_end::terminator || data.end == sub_blocks_end::at_length)) {\n      char* at = reserve_room(out, line_room);\n      commit_room(out, put_extension_total_line(", ""),
    ("quiet-hides-local-bits-per-pixel", "classic_report.cpp",
     "    if (has_local_table) {\n      image_bpp = table_depth(image.flags);\n      at = reserve_room(out, line_room);\n      commit_room(out, put_local_depth_line(at, image_bpp, 1 << image_bpp));\n    }",
     "    if (has_local_table) {\n      image_bpp = table_depth(image.flags);\n      if (!options.quiet) {\n        at = reserve_room(out, line_room);\n        commit_room(out, put_local_depth_line(at, image_bpp, 1 << image_bpp));\n      }\n    }", ""),
    ("image-reserved-bit-0x08-unflagged", "classic_report.cpp",
     "if ((image.flags & image_reserved_87a) != 0) {", "if ((image.flags & image_reserved_87a & 0x30) != 0) {", ""),
    ("no-flush-before-read-error", "file_modes.cpp",
     "    if (!at_line_start(out)) print(out, \"\\n\");\n    flush_before_stderr(out);",
     "    if (!at_line_start(out)) print(out, \"\\n\");", ""),
    ("read-error-always-eio", "counted_input.cpp",
     "in.read_error = errno != 0 ? errno : EIO;", "in.read_error = EIO;", ""),
    ("walk-goes-on-after-write-error", "block_walk.h",
     "    if (walk.view.halted) return walk_end::halted;\n", "", ""),
    # ---- the classic report ----
    ("stray-at-end-wording-swapped", "classic_report.cpp",
     "trailer_seen ? STRAY_AFTER_TRAILER : STRAY_AT_END", "trailer_seen ? STRAY_AT_END : STRAY_AFTER_TRAILER", ""),
    ("percentage-over-256", "classic_report.cpp", "return product / 255;", "return product / 256;", ""),
    ("entries-wrap-one-early", "classic_report.cpp",
     "if ((index + 1) % entries_per_line == 0)", "if (index % entries_per_line == 0)", ""),
    ("hex-heading-reworded", "classic_report.cpp",
     "Color definitions in hexidecimal    (index", "Color definitions in hexadecimal    (index", ""),
    ("extension-position-off-by-one", "classic_report.cpp",
     "put_extension_line(at, label, offset + 2)", "put_extension_line(at, label, offset + 1)", ""),
    ("possible-size-by-bits", "classic_report.cpp",
     "return pixels / pixels_per_byte;", "return pixels * static_cast<std::uint64_t>(bpp) / 8;", ""),
    ("global-table-cut-not-a-cut", "classic_report.cpp",
     " || result.first_cut == walk_end::in_global_table) {", ") {", ""),
    ("screen-reserved-bit-ignored", "classic_report.cpp",
     "    if ((s.flags & screen_sort_flag) != 0) {\n      diagnostic(", "    if (false) {\n      diagnostic(", ""),
    ("aspect-byte-not-flagged", "classic_report.cpp", "    if (s.aspect != 0) {\n      // GIF89a",
     "    if (s.aspect == 256) {\n      // GIF89a", ""),
    ("record-sizes-listed-for-extensions", "classic_report.cpp",
     "wants_image_sub_blocks = !options.quiet;",
     "wants_image_sub_blocks = !options.quiet;\n    wants_extension_sub_blocks = !options.quiet;", ""),
    ("local-depth-kept-for-next-image", "classic_report.cpp", "    image_bpp = global_bpp;\n", "", ""),
    ("flag-dropped-from-diagnostics", "classic_report.cpp", "    flagged = true;\n    std::va_list args;", "    std::va_list args;", ""),
    ("flag-dropped-from-stray-data", "classic_report.cpp", "    report_stray_data(out, stray_count, position);\n    flagged = true;", "    report_stray_data(out, stray_count, position);", ""),
    # ---- the walk ----
    ("stray-run-one-short", "block_walk.h",
     "walk.view.stray(offset, 1 + static_cast<std::int64_t>(rest));",
     "walk.view.stray(offset, static_cast<std::int64_t>(rest));", ""),
    ("zero-length-not-a-terminator", "walk_pieces.h", "    if (length == 0) return summary;\n", "    if (length == 0) continue;\n", ""),
    ("fields-past-end-counted-short", "walk_pieces.h",
     "walk.fields_past_end += size - (input_offset(walk.in) - start);",
     "walk.fields_past_end += size - 1 - (input_offset(walk.in) - start);", ""),
    ("first-letter-checked-against-I", "screen_header.h",
     "if (screen.version[0] != walk_detail::signature[0])",
     "if (screen.version[0] != walk_detail::signature[1])", ""),
    ("global-table-half-size", "screen_header.h",
     "walk_color_table(walk, {input_offset(in), table_entries(screen.flags), true})",
     "walk_color_table(walk, {input_offset(in), table_entries(screen.flags) / 2, true})", ""),
    ("screen-size-group-not-counted", "screen_header.h", "  screen.fields_read = 2;\n", "", ""),
    ("viewer-version-groups-off-by-one", "screen_header.h",
     "{4, 5, 6, 7}", "{4, 5, 6, 8}",
     "the groups are counted only when the file ended inside them, so at most 6 bytes came"),
    ("missing-table-entries-uncounted", "color_table.h",
     "  count_fixed_field(walk, table.offset, static_cast<std::int64_t>(table_bytes));\n", "", ""),
    ("colours-told-after-a-failed-read", "color_table.h",
     "      if (input_failed(in)) return walk_end::read_failed;\n      walk.view.color(",
     "      walk.view.color(", ""),
    ("extension-cut-at-length-as-inside-data", "extension_block.h",
     "case sub_blocks_end::at_length: return walk_end::at_extension_length;",
     "case sub_blocks_end::at_length: return walk_end::in_extension_data;", ""),
    ("missing-label-read-on-in-viewer-rules", "extension_block.h",
     "  if (ended_inside(walk, walk_end::at_label)) return walk_end::at_label;\n",
     "  ended_inside(walk, walk_end::at_label);\n", ""),
    ("local-table-flag-inverted", "image_block.h",
     "if (has_color_table(image.flags)) {", "if (!has_color_table(image.flags)) {", ""),
    ("image-size-group-not-counted", "image_block.h", "  image.fields_read = 2;\n", "", ""),
    ("image-cut-at-length-as-inside-data", "image_block.h",
     "case sub_blocks_end::at_length: return walk_end::at_image_length;",
     "case sub_blocks_end::at_length: return walk_end::in_image_data;", ""),
    # ---- the reader ----
    ("word-big-endian", "counted_input.cpp", "return (high << 8) | low;", "return (low << 8) | high;", ""),
    ("offset-reset-at-refill", "counted_input.cpp",
     "in.start_offset += in.next - in.start;", "in.start_offset = in.next - in.start;", ""),
    ("skip-ignores-what-was-skipped", "counted_input.cpp",
     "std::min(available, count - skipped);", "std::min(available, count);", ""),
    ("stray-search-window-of-one", "counted_input.h",
     "constexpr std::size_t window = 4096;", "constexpr std::size_t window = 1;",
     "the window only bounds each memchr; any size finds the same first stop byte, and the spans handed on are split at every window and refill already"),
    ("missing-label-uncounted", "extension_block.h", "  count_fixed_field(walk, offset + 1, 1);\n", "", ""),
    ("failure-never-seen", "counted_input.h",
     "inline bool input_failed(const input_stream& in) { return in.read_error != 0; }",
     "inline bool input_failed(const input_stream& in) { return in.read_error < 0; }", ""),
    # ---- the output ----
    ("ten-printed-as-one-digit", "line_writer.h", "  if (value >= 10) {\n", "  if (value > 10) {\n", ""),
    ("negative-sign-dropped", "report_output.cpp", "  if (value < 0) *--first = '-';\n", "", ""),
    ("zero-flag-taken-as-width", "report_output.cpp",
     "    if (*directive == '0' && c.width == 0) return false;\n", "", ""),
    ("line-start-inverted", "report_output.cpp",
     "return (out.used == 0 ? out.last_written : out.buffer[out.used - 1]) == '\\n';",
     "return (out.used == 0 ? out.last_written : out.buffer[out.used - 1]) != '\\n';", ""),
    ("last-written-not-kept", "report_output.cpp",
     "  if (size != 0) out.last_written = out.buffer[size - 1];\n", "", ""),
    ("write-error-always-eio", "report_output.cpp",
     "if (step <= 0) return step < 0 && errno != 0 ? errno : EIO;", "if (step <= 0) return EIO;", ""),
    ("lines-flushed-anywhere", "report_output.cpp",
     "const void* last = out.used == 0 ? nullptr : ::memrchr(out.buffer, '\\n', out.used);",
     "const void* last = nullptr;", ""),
    ("lines-beyond-the-write-limit", "report_output.cpp", "  if (size <= limit) return end;\n", "  return end;\n", ""),
    # ---- many files ----
    ("jobs-held-without-limit", "file_jobs.cpp", "if (j.held.size() + size <= held_limit) {", "if (true) {", ""),
    ("jobs-written-before-due", "file_jobs.cpp", "if (&room.queue.front() == &j) break;", "break;", ""),
    ("jobs-room-told-only-when-it-was-full", "file_jobs.cpp",
     "  room.turn_passed.notify_all();\n  if (!queue_full(room)) room.room_freed.notify_all();",
     "  room.turn_passed.notify_all();\n  if (room.queue.size() + 1 == max_queued) room.room_freed.notify_all();",
     "the thread that passes the turn on takes the next file itself, and those that wait are woken by the next held output written: fewer threads work for a while, only time is lost (the test of a queue that fills behind slow files hangs when both wake-ups are missed)"),
    ("jobs-last-status-wins", "file_jobs.cpp", "room.status = worse(room.status, status);", "room.status = status;", ""),
    ("names-last-without-nul-dropped", "name_list.cpp",
     "return names.read_error == 0 && !name.empty();", "return false;", ""),
    ("stdin-read-by-every-dash", "file_loop.cpp", "if (index != stdin_file.first_reader) {", "if (false) {", ""),
    ("listed-fifo-read", "file_loop.cpp", "  if (listed) {\n    ::close(fd);", "  if (false) {\n    ::close(fd);", ""),
    ("open-waits-for-a-fifo", "descriptors.cpp",
     "::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK)", "::open(name, O_RDONLY | O_CLOEXEC)", ""),
    ("stream-read-before-its-writer", "descriptors.cpp",
     "if (source.stream && !wait_for_data(source)) {", "if (false) {", ""),
    ("output-before-a-stream-held", "file_loop.cpp", "  if (stream) write_earlier_output(out);\n", "", ""),
    ("stream-due-output-not-written-at-its-turn", "file_jobs.cpp",
     "if (!room.queue.empty() && room.queue.front().may_wait) flush_with_lock(room);", "", ""),
    ("stream-holding-the-turn-writes-nothing", "file_jobs.cpp",
     "if (&w.room.queue.front() == w.current) flush_with_lock(w.room);", "", ""),
    ("jobs-held-bytes-not-returned", "file_jobs.cpp", "room.held_bytes -= j.held.size();", "", ""),
    ("jobs-write-through-ignored", "file_jobs.cpp", "if (room.work.write_through) flush_report(room.out);", "", ""),
    ("jobs-spare-swapped-over-held-output", "file_jobs.cpp",
     "if (j.held.empty() && !room.spare.empty()) {", "if (!room.spare.empty()) {", ""),
    ("jobs-spare-buffer-not-emptied", "file_jobs.cpp",
     "  j.held.clear();\n  if (j.held.capacity() <= spare_buffer_size", "  if (j.held.capacity() <= spare_buffer_size", ""),
    ("jobs-spare-never-taken", "file_jobs.cpp",
     "if (j.held.empty() && !room.spare.empty()) {", "if (j.held.capacity() == 0 && !room.spare.empty()) {",
     "no string has a capacity of 0, so the spares are never taken: each file allocates its own buffer, as before the spares; only time is lost"),
    ("names-refill-keeps-position", "name_list.cpp",
     "names.next = 0;\n      names.end = static_cast<std::size_t>(got);", "names.end = static_cast<std::size_t>(got);", ""),
    ("names-cut-name-kept-after-read-error", "name_list.cpp",
     "return names.read_error == 0 && !name.empty();", "return !name.empty();", ""),
    # ---- the entry and its options ----
    ("statuses-2-and-3-ranked-the-other-way", "exit_status.h",
     "constexpr int ranks[] = {0, 4, 3, 2, 1, 5};", "constexpr int ranks[] = {0, 4, 2, 3, 1, 5};", ""),
    ("run-goes-on-after-write-error", "file_jobs.cpp",
     "out.write_error == 0 && work.next_name(name);", "work.next_name(name);", ""),
    ("no-line-end-before-read-error", "file_modes.cpp",
     "    if (!at_line_start(out)) print(out, \"\\n\");\n", "", ""),
    ("sigpipe-left-as-inherited", "pixlor.cpp", "  std::signal(SIGPIPE, SIG_DFL);\n", "", ""),
    ("directory-opened", "descriptors.cpp", "  else if (S_ISDIR(status.st_mode))", "  else if (false)", ""),
    ("double-dash-kept-as-operand", "getopt.cpp",
     "    if (std::strcmp(argv[optind], \"--\") == 0) {\n      ++optind;\n",
     "    if (std::strcmp(argv[optind], \"--\") == 0) {\n", ""),
    ("lone-dash-taken-as-option", "getopt.cpp", " || argv[optind][1] == '\\0') return -1;", ") return -1;", ""),
    ("long-option-prefix-not-taken", "options.cpp",
     "!option.name.starts_with(name)) continue;", "option.name != name) continue;", ""),
    ("ambiguous-prefix-takes-the-last", "options.cpp",
     "if (names.size() == 1) return found;", "if (!names.empty()) return found;", ""),
    ("long-value-apart-refused", "options.cpp",
     "if (option->argument == required && equals == nullptr && optind == argc) wrong = \"requires\";",
     "if (option->argument == required && equals == nullptr) wrong = \"requires\";", ""),
    ("swap-counted-as-two-edits", "options.cpp",
     "      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])\n        row[j] = std::min(row[j], before_last[j - 2] + 1);\n",
     "", ""),
    ("short-slip-near-anything", "options.cpp",
     " && distance < name.size();", ";", ""),
    ("misfit-named-by-its-long-form", "options.cpp",
     "given.add(*option, as_letter);", "given.add(*option, option->name.empty());", ""),
    ("version-refused-with-check-options", "options.cpp",
     "  if (options.mode == run_mode::classic && (options.help || options.version)) return true;\n", "", ""),
    ("every-mode-takes-jobs", "options.cpp",
     "parallel_modes, no_mode, set_jobs},",
     "every_mode, no_mode, set_jobs},", ""),
    ("help-text-a-column-later", "options.cpp",
     "constexpr std::size_t help_column = 17;", "constexpr std::size_t help_column = 18;", ""),
    ("status-flagged-renumbered", "exit_status.h", "  flagged = 4, ", "  flagged = 6, ", ""),
    # ---- check and JSON modes ----
    ("check-code-size-1-walked", "gif_check.cpp", "if (!valid_lzw_code_size(size)) add(", "if (size != 1 && !valid_lzw_code_size(size)) add(", ""),
    ("check-stray-before-an-image-a-warning", "finding_words.cpp", "  if (image_follows) f.level = severity::error;\n", "", ""),
    ("check-transparent-index-against-the-global-table", "gif_check.cpp",
     "const std::int16_t entries = has_local ? image.local_table.entries",
     "const std::int16_t entries = false ? image.local_table.entries", ""),
    ("check-canvas-limit-doubled", "gif_check.h",
     "inline constexpr std::uint64_t largest_canvas = std::uint64_t{1} << 29;",
     "inline constexpr std::uint64_t largest_canvas = std::uint64_t{1} << 30;", ""),
    ("check-strict-ignored", "file_status.cpp", "(rules.strict ? summary.warnings : 0)", "0", ""),
    ("check-no-end-with-short-data", "gif_check.cpp", "    } else if (complete) {", "    } if (complete) {", ""),
    ("check-89a-reserved-bit-0x08-ignored", "scanner.h",
     "inline constexpr std::int16_t image_reserved_89a = 0x18;", "inline constexpr std::int16_t image_reserved_89a = 0x10;", ""),
    ("check-background-index-off-by-one", "gif_check.cpp", "if (s.background >= entries)", "if (s.background > entries)", ""),
    ("check-gce-duplicate-unflagged", "gif_check.cpp",
     "if (control_pending() && !control_after_text)\n      add(gce_duplicate_finding(",
     "if (false)\n      add(gce_duplicate_finding(", ""),
    ("check-findings-unsorted", "finding_queue.cpp",
     "[](const finding& a, const finding& b) { return a.offset < b.offset; };",
     "[](const finding& a, const finding& b) { return a.offset > b.offset; };", ""),
    ("check-played-default-50ms", "summary_builder.h",
     "static constexpr std::int64_t played_default_ms = 100;", "static constexpr std::int64_t played_default_ms = 50;", ""),
    ("check-escape-keeps-del", "escaping.cpp", "if (byte < 0x20 || byte >= 0x7F)", "if (byte < 0x20 || byte > 0x7F)", ""),
    ("check-thousands-separator-dropped", "findings.cpp", "    if (i != 0 && i % 3 == 0) *to++ = ',';\n", "", ""),
    ("lzw-table-full-at-2048", "lzw_walk.cpp", "constexpr std::uint32_t table_size = 4096;",
     "constexpr std::uint32_t table_size = 2048;", ""),
    ("lzw-end-code-as-bad-code", "lzw_walk.cpp", "    if (code == walk.clear + 1) {", "    if (code == walk.clear + 2) {", ""),
    ("lzw-literals-kept-across-code-sizes", "lzw_walk.cpp", "if (clear != walk.clear) {",
     "if (walk.clear == 0) {", ""),
    ("lzw-seen-marks-kept-between-images", "lzw_walk.cpp",
     "  std::fill(walk.seen, walk.seen + clear, std::uint8_t{0});\n", "", ""),
    ("check-image-data-never-asked", "gif_check.cpp", "    lzw_running = true;\n    wants_image_data = true;",
     "    lzw_running = true;", ""),
    ("check-image-data-asked-after-bad-code-size", "gif_check.cpp",
     "    lzw_running = false;\n    wants_image_data = false;", "    lzw_running = false;",
     "the data then goes to a walk whose counts are never read (lzw_running is false), and the next "
     "image starts it afresh: only time is lost"),
    ("finding-gce-size-a-warning", "findings.cpp", "{\"gce-size\", severity::error},", "{\"gce-size\", severity::warning},", ""),
    ("finding-renamed", "findings.cpp", "{\"lzw-no-end\", severity::warning},", "{\"lzw-noend\", severity::warning},", ""),
    ("check-lines-per-id-off-by-one", "check_report.cpp", "if (told[id] >= lines_per_id && !options.all) {",
     "if (told[id] > lines_per_id && !options.all) {", ""),
    ("check-quiet-hides-flagged-files", "check_report.cpp",
     "if (options.quiet && status == exit_status::ok) return;", "if (options.quiet && status != exit_status::io_error) return;", ""),
    ("check-plural-for-zero", "findings.cpp", "return count == 1 ? one : many;", "return count <= 1 ? one : many;", ""),
    ("check-no-halt-on-write-error", "check_report.cpp", "    halted = out.write_error != 0;\n", "",
     "the walk then reads on to the end of the file, but nothing more is written: only time is lost"),
    ("json-latin1-0x80-kept-raw", "json_report.cpp", "    if (byte < 0x80) {", "    if (byte <= 0x80) {", ""),
    ("json-overlong-accepted", "json_report.cpp", "code < smallest[length] || ", "", ""),
    ("json-colours-without-option", "json_report.cpp",
     "with_colors(options.with_colors)", "with_colors(true)", ""),
    # ---- frames: the decoder, the canvas, the pictures ----
    ("decode-kwkwk-takes-its-own-first", "lzw_decode.cpp",
     "code == entry ? decoder.first[previous] : decoder.first[code]", "decoder.first[code]", ""),
    ("decode-width-grows-one-late", "lzw_decode.cpp",
     "if (decoder.next >= 1U << decoder.width && decoder.width < max_width)",
     "if (decoder.next >= (1U << decoder.width) + 1 && decoder.width < max_width)", ""),
    ("decode-code-of-next-entry-after-clear-accepted", "lzw_decode.cpp",
     "(code == decoder.next && decoder.previous < 0)", "false", ""),
    ("disposal-3-kept", "frame_canvas.cpp", "    case 3:\n    case 4: return disposal::restore;",
     "    case 4: return disposal::restore;", ""),
    ("disposal-2-cleared-under-a-covering-frame", "frame_canvas.cpp",
     "start.clears_pending = composition.pending == disposal::clear && !covered;",
     "start.clears_pending = composition.pending == disposal::clear;", ""),
    ("transparent-index-drawn", "frame_canvas.cpp", "    if (index == transparent) continue;\n", "", ""),
    ("whole-canvas-frame-drawn-over-the-last", "frame_canvas.cpp",
     "if (!see_through && clipped == whole) return true;", "", ""),
    ("first-frame-rows-not-filled-below", "frame_canvas.cpp",
     "start.fills_rows_below = composition.frames == 0 && frame.interlaced;",
     "start.fills_rows_below = false;", ""),
    ("canvas-not-grown-to-the-first-frame", "frame_canvas.cpp",
     "return {0, 0, std::max<std::int64_t>(screen_width, first_image.left + first_image.width),\n          std::max<std::int64_t>(screen_height, first_image.top + first_image.height)};",
     "return {0, 0, screen_width, screen_height};", ""),
    ("damage-hatch-everywhere", "frame_canvas.cpp", "return (x + y) % 4 < 2;", "return true;", ""),
    ("part-row-not-drawn", "frame_composer.cpp",
     "if (decoding_ && buffered_ != 0) {", "if (false) {", ""),
    ("frames-go-on-after-stray-data", "frame_composer.cpp",
     "    stop(\"browsers stop at the stray data at offset \" + std::to_string(offset));\n", "", ""),
    ("frames-go-on-after-a-picture-failed", "frames_report.cpp",
     "return session.write_failed || session.stopped_by != 0;", "return session.stopped_by != 0;", ""),
    ("canvas-limit-off-by-one", "frame_composer.cpp", "if (pixels > max_pixels_) {",
     "if (pixels > max_pixels_ + 1) {", ""),
    ("api-frames-without-damage-maps", "frames_api.cpp",
     "if (frame.damaged()) told.damage = damage_map(frame);", "", ""),
    ("api-refused-canvas-not-rejected", "frames_api.cpp", "    result = PIXLORE_REJECTED;\n", "", ""),
    ("api-pixels-not-passed-to-the-view", "c_api.cpp",
     "wants_pixels = inner != nullptr && inner->wants_pixels;", "", ""),
    ("same-stem-not-told-apart", "frames_report.cpp",
     "for (int n = 2; !session.names_used.insert(stem).second; ++n) stem = base + \"-\" + std::to_string(n);",
     "session.names_used.insert(stem);", ""),
    # ---- frames: the survivors of the third review ----
    ("clip-top-against-width", "frame_canvas.cpp",
     "const std::int64_t top = std::clamp<std::int64_t>(r.top, 0, height);",
     "const std::int64_t top = std::clamp<std::int64_t>(r.top, 0, width);", ""),
    ("composed-needs-no-frames-and-no-base", "frame_canvas.cpp",
     "if (c.frames == 0 || !c.has_base) return true;", "if (c.frames == 0 && !c.has_base) return true;", ""),
    ("base-clear-needs-whole-and-independent", "frame_canvas.cpp",
     "(c.base_rect == whole || c.base_independent))", "(c.base_rect == whole && c.base_independent))", ""),
    ("palette-one-past-the-table", "frame_canvas.cpp",
     "i < static_cast<std::size_t>(f.entries);", "i <= static_cast<std::size_t>(f.entries);", ""),
    ("fill-below-bound-without-top", "frame_canvas.cpp",
     "const std::int64_t last = std::min(y + count, c.top + c.height);",
     "const std::int64_t last = std::min(y + count, c.height);", ""),
    ("decoded-row-pass-3-divisor", "frame_canvas.cpp",
     "if (row % 4 == 2) return passes[0] + passes[1] + row / 4;",
     "if (row % 4 == 2) return passes[0] + passes[1] + row / 2;", ""),
    ("base-only-kept-frames", "frame_canvas.cpp",
     "  if (composition.pending != disposal::restore) {", "  if (composition.pending == disposal::keep) {", ""),
    ("html-keeps-del", "html_page.cpp", "byte < 0x20 || byte == 0x7F ||", "byte < 0x20 ||", ""),
    ("html-quote-raw", "html_page.cpp", "case '\"': out += \"&quot;\"; break;", "", ""),
    ("url-tilde-encoded", "html_page.cpp", "byte == '_' || byte == '~';", "byte == '_';", ""),
    ("url-z-encoded", "html_page.cpp", "(byte >= 'a' && byte <= 'z')", "(byte >= 'a' && byte < 'z')", ""),
    ("page-delay-1-not-played-100", "html_page.cpp", "if (delay_cs <= 1) said +=", "if (delay_cs < 1) said +=", ""),
    ("page-transparent-0-untold", "html_page.cpp",
     "if (f.transparent_index >= 0) text +=", "if (f.transparent_index > 0) text +=", ""),
    ("page-message-utf8-escaped", "html_page.cpp",
     "return escaped_for_html(text, size, true);", "return escaped_for_html(text, size, false);", ""),
    ("page-finding-escaped-as-a-name", "html_page.cpp",
     "html_message(message, std::strlen(message))", "html_text(message, std::strlen(message))", ""),
    ("frames-last-stop-reason-wins", "frame_composer.cpp", "if (stopped_.empty()) stopped_ = reason;", "stopped_ = reason;", ""),
    ("frames-code-size-1-not-decoded", "frame_composer.cpp",
     "image.lzw_min_code_size >= 0 &&", "image.lzw_min_code_size >= 2 &&", ""),
    ("frames-decodes-past-the-frame", "frame_composer.cpp",
     "std::min<std::uint64_t>(row_buffer_.size() - buffered_, pixels_wanted_ - pixels_decoded_)",
     "static_cast<std::uint64_t>(row_buffer_.size() - buffered_)", ""),
    ("frames-no-gce-delay-0", "frames_report.cpp",
     "entry.delay_cs = image.control.present ? image.control.delay_cs : -1;",
     "entry.delay_cs = image.control.delay_cs;", ""),
    ("page-findings-count-kept-between-frames", "frames_report.cpp",
     "findings_in_entry = 0;\n    findings_left_out = 0;", "findings_left_out = 0;", ""),
    ("page-left-out-count-kept-between-frames", "frames_report.cpp",
     "findings_in_entry = 0;\n    findings_left_out = 0;", "findings_in_entry = 0;", ""),
    ("page-findings-cap-21", "frames_report.cpp",
     "} else if (findings_in_entry < page_findings_per_frame) {",
     "} else if (findings_in_entry <= page_findings_per_frame) {", ""),
    ("stem-of-dot-gif", "frames_report.cpp", "if (name.size() > 4 && strcasecmp", "if (name.size() >= 4 && strcasecmp", ""),
    ("frames-damage-maps-uncounted", "frame_composer.cpp", "if (frame.damaged()) ++damaged_frames_;", "", ""),
    ("frames-image-cut-before-data-uncounted", "frame_composer.cpp", "  ++images_cut_before_data_;\n", "", ""),
    ("verbose-plays-time-never-told", "check_report.cpp",
     "if (!c.present || c.delay_cs <= 1) lines += \" (plays 0.10 s)\";", "", ""),
    ("json-no-halt-on-write-error", "json_report.cpp", "    halted = out.write_error != 0;\n", "",
     "the walk then reads on to the end of the file, but nothing more is written: only time is lost"),
    # ---- frames: the break test's faults ----
    ("frames-page-kept-after-a-failed-write", "part_file.cpp",
     "if (file.write_error != 0 ||\n      !(file.options.replace",
     "if (!(file.options.replace", ""),
    ("frames-temporary-through-a-link", "part_file.cpp",
     "O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC", "O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC", ""),
    ("frames-line-not-told-the-write-failed", "frames_report.cpp",
     "case frames_cut::write_failed: return \"write failed\";", "case frames_cut::write_failed: break;", ""),
    ("frames-signals-not-held", "frames_report.cpp", "  hold_stop_signals(session.signals);\n", "", ""),
    ("frames-no-signal-looked-for-between-pictures", "frames_report.cpp",
     "if (cut != frames_cut::none || !no_stop_signal()) return false;",
     "if (cut != frames_cut::none) return false;", ""),
    ("frames-stream-wait-not-stopped", "file_loop.cpp",
     "read_source source{file.fd, stream, loop.rules.stop_fd};", "read_source source{file.fd, stream};", ""),
    ("frames-signal-in-a-wait-told-as-a-read-error", "frames_report.cpp",
     "if (status == exit_status::io_error) no_stop_signal();", "", ""),
    ("frames-restore-copy-not-counted", "frame_composer.cpp",
     "if (copy == 0 || pixels + copy <= max_pixels_) return true;", "return true;", ""),
    ("frames-restore-copy-limit-off-by-one", "frame_composer.cpp",
     "pixels + copy <= max_pixels_", "pixels + copy < max_pixels_", ""),
    ("frames-out-of-memory-rethrown", "frames_report.cpp", "    writer.run_out_of_memory();\n", "    throw;\n", ""),
    ("frames-pictures-limit-off-by-one", "frames_report.cpp",
     "bytes_written + size > limit", "bytes_written + size >= limit", ""),
    ("frames-pictures-bytes-not-added", "frames_report.cpp",
     "  bytes_written += size;\n", "", ""),
    ("frames-frames-unbounded-by-default", "options.cpp",
     "options.frames.rules.max_frames = options.frames.max_frames;", "", ""),
    ("frames-image-past-the-limit-drawn", "gif_check.cpp",
     "if (image_over_limit()) return;\n    relay.descriptor_read();",
     "relay.descriptor_read();\n    if (image_over_limit()) return;", ""),
    ("frames-limit-line-counts-unread-images", "frames_report.cpp",
     "if (read_whole) text +=", "text +=", ""),
    # ---- check, LZW and JSON: the survivors of the second review ----
    ("interlace-pass1-rows-floor", "facts.h",
     "return {(height + 7) / 8, (height + 3) / 8,", "return {height / 8, (height + 3) / 8,", ""),
    ("interlace-pass2-rows-rounded-up", "facts.h",
     "return {(height + 7) / 8, (height + 3) / 8,", "return {(height + 7) / 8, (height + 4) / 8,", ""),
    ("interlace-pass3-rows-floor", "facts.h", "(height + 1) / 4, height / 2}", "height / 4, height / 2}", ""),
    ("interlace-pass4-rows-rounded-up", "facts.h",
     "(height + 1) / 4, height / 2}", "(height + 1) / 4, (height + 1) / 2}", ""),
    ("interlace-pass-boundary-late", "finding_words.cpp",
     "while (pass < 3 && left >= static_cast<std::uint64_t>(passes[pass])) {",
     "while (pass < 3 && left > static_cast<std::uint64_t>(passes[pass])) {", ""),
    ("short-row-of-width", "finding_words.cpp",
     "grouped(rows).text,\n                    grouped(image.height).text,",
     "grouped(rows).text,\n                    grouped(image.width).text,", ""),
    ("lzw-index-off-by-one", "gif_check.cpp",
     "if (entries > 0 && counts.own_max_index >= entries)",
     "if (entries > 0 && counts.own_max_index > entries)", ""),
    ("lzw-index-over-pixels-past-the-last", "gif_check.cpp",
     "if (entries > 0 && counts.own_max_index >= entries)",
     "if (entries > 0 && counts.max_index >= entries)", ""),
    ("lzw-own-replay-ignores-clears", "lzw_walk.cpp",
     "      width = std::bit_width(walk.clear);\n      next = walk.clear + 1;\n      continue;", "      continue;", ""),
    ("lzw-own-search-reads-eight-bytes", "lzw_walk.cpp",
     "for (std::size_t b = (bit + width - 1) / 8 + 1; b-- > bit / 8;)",
     "for (std::size_t b = bit / 8 + 8; b-- > bit / 8;)", ""),
    ("global-table-in-force-over-local", "gif_check.cpp",
     "if (image.local_table.present) return image.local_table.entries;",
     "if (image.local_table.present && !screen_info.global_table.present) return image.local_table.entries;", ""),
    ("image-facts-not-reset", "gif_check.cpp", "    image = image_facts{};\n", "", ""),
    ("empty-frame-height-0-unflagged", "gif_check.cpp",
     "if (image.width == 0 || image.height == 0) add(", "if (image.width == 0) add(", ""),
    ("frame-bottom-against-the-width", "gif_check.cpp",
     "const bool past_bottom = bottom > screen_info.height;", "const bool past_bottom = bottom > screen_info.width;", ""),
    ("frame-screen-size-swapped", "finding_words.cpp",
     "reach,\n                      grouped(screen.width).text, grouped(screen.height).text);",
     "reach,\n                      grouped(screen.height).text, grouped(screen.width).text);", ""),
    ("frame-right-against-the-height", "gif_check.cpp",
     "const bool past_right = right > screen_info.width;", "const bool past_right = right > screen_info.height;", ""),
    ("short-gce-kept-pending", "gif_check.cpp", "    if (!facts.control.present) return;\n", "", ""),
    ("plain-text-leaves-gce-pending", "gif_check.cpp",
     "case plain_text_label: text_used_control(); break;",
     "case plain_text_label: break;", ""),
    ("unknown-version-screen-read-as-87a", "gif_check.cpp",
     "if (version == gif_version::v87a && (s.flags & screen_sort_flag) != 0)",
     "if (version != gif_version::v89a && (s.flags & screen_sort_flag) != 0)", ""),
    ("unknown-version-aspect-read-as-87a", "gif_check.cpp",
     "if (version == gif_version::v87a && s.aspect != 0)", "if (version != gif_version::v89a && s.aspect != 0)", ""),
    ("unknown-version-image-read-as-87a", "gif_check.cpp",
     "(version == gif_version::v87a ? image_reserved_87a : image_reserved_89a)",
     "(version != gif_version::v89a ? image_reserved_87a : image_reserved_89a)", ""),
    ("unknown-version-extensions-flagged", "gif_check.cpp",
     "if (version == gif_version::v87a) add(extension_in_87a_finding(",
     "if (version != gif_version::v89a) add(extension_in_87a_finding(", ""),
    ("extension-data-cut-as-status-3", "file_status.cpp",
     "    case walk_end::in_image_data:\n    case walk_end::in_extension_data:\n",
     "    case walk_end::in_image_data:\n", ""),
    ("signature-cut-boundary", "finding_words.cpp", "length < 6 ?", "length <= 6 ?", ""),
    ("not-gif-length-not-counted", "gif_check.cpp",
     "check.summary.file_length(not_gif_length(in, sizing));", "check.summary.file_length(input_offset(in));", ""),
    ("played-ms-threshold-2", "summary_builder.h", "summary_.played_ms += delay <= 1 ?", "summary_.played_ms += delay <= 2 ?", ""),
    ("lzw-extra-pixels-and-bytes-both", "gif_check.cpp",
     "    else if (counts.bytes_after_end != 0)", "    if (counts.bytes_after_end != 0)", ""),
    ("local-colours-into-global-buffer", "table_colors.h",
     "colors_ = global ? global_.data() : local_.data();", "colors_ = global_.data();", ""),
    ("colour-resolution-of-two-bits", "scanner.h", "((flags & color_resolution_bits) >> 4) + 1", "((flags & 0x30) >> 4) + 1", ""),
    ("escape-takes-space", "escaping.cpp", "if (byte < 0x20 || byte >= 0x7F)", "if (byte <= 0x20 || byte >= 0x7F)", ""),
    ("code-size-0-told-as-1", "finding_words.cpp",
     "  if (size <= max_lzw_code_size)\n    std::snprintf(what, sizeof what,\n                  \"browsers show the pixels counted here",
     "  if (size >= 1 && size <= max_lzw_code_size)\n    std::snprintf(what, sizeof what,\n                  \"browsers show the pixels counted here", ""),
    ("held-findings-cap-10", "finding_queue.h",
     "static constexpr std::size_t held_limit = 1000;", "static constexpr std::size_t held_limit = 10;", ""),
    ("held-findings-cap-2000", "finding_queue.h",
     "static constexpr std::size_t held_limit = 1000;", "static constexpr std::size_t held_limit = 2000;", ""),
    ("colour-bytes-counted-past-the-end", "table_colors.h",
     "table_->color_bytes_read += component >= 0 ? 1 : 0;", "table_->color_bytes_read += 1;", ""),
    ("gce-longer-than-4-unflagged", "extension_contents.cpp",
     "return data.sub_blocks != 1 || c.first_length != control_length;",
     "return data.sub_blocks != 1 || c.first_length < control_length;", ""),
    ("first-sub-block-longer-unflagged", "extension_contents.cpp",
     "c.first_length != length;", "c.first_length < length;", ""),
    ("first-sub-block-size-told-before-its-length", "extension_contents.cpp",
     "return (data.sub_blocks > 0 || data.end == sub_blocks_end::terminator) &&",
     "return (true) &&", ""),
    ("loop-sub-block-told-before-its-length", "extension_contents.cpp",
     "if (data.sub_blocks < 2) return data.end == sub_blocks_end::terminator;",
     "if (data.sub_blocks < 2) return true;", ""),
    ("loop-sub-block-first-byte-unseen-told", "extension_contents.cpp",
     "(c.second_taken > 0 && c.second_bytes[0] != 1)", "(c.second_bytes[0] != 1)", ""),
    ("gce-reserved-bits-told-in-87a", "extension_contents.cpp",
     "if (reserved != 0 && !gif87a)", "if (reserved != 0)", ""),
    ("loop-later-sub-blocks-taken-as-second", "extension_contents.cpp",
     "if (contents.sub_block_index == 2) contents.second_length = length;",
     "if (contents.sub_block_index >= 2) contents.second_length = length;", ""),
    ("loop-count-from-a-cut-sub-block", "extension_contents.cpp",
     "c.second_length == loop_length && c.second_taken == loop_length && ", "c.second_length == loop_length && ", ""),
    ("loop-count-high-byte-dropped", "extension_contents.cpp",
     "facts.loop_count = c.second_bytes[1] | c.second_bytes[2] << 8;", "facts.loop_count = c.second_bytes[1];", ""),
    ("delay-high-byte-dropped", "extension_contents.cpp",
     "control.delay_cs = static_cast<std::uint16_t>(c.first_bytes[1] | c.first_bytes[2] << 8);",
     "control.delay_cs = static_cast<std::uint16_t>(c.first_bytes[1]);", ""),
    ("contents-findings-room-for-two", "extension_contents.h",
     "std::array<finding, 3> items;", "std::array<finding, 2> items;", ""),
    ("contents-findings-unbounded", "extension_contents.cpp",
     "if (found.count < found.items.size()) found.items[found.count++] = f;", "found.items[found.count++] = f;",
     "no extension makes more findings than the array holds (a graphic control extension makes three); the bound keeps a later kind from writing past it"),
    ("lzw-table-full-at-4095", "lzw_walk.cpp",
     "default: return next < table_size ? walk_groups_of<12, false>()",
     "default: return next < table_size - 1 ? walk_groups_of<12, false>()", "groups start only with room for all their codes at the width (next at most 4088 at 12 bits) or with the table full (4096): none starts at 4095"),
    ("lzw-clear-keeps-pending-entry", "lzw_walk.cpp",
     "zero_lengths(walk, walk.clear + 1, walk.next);",
     "zero_lengths(walk, walk.clear + 1, walk.next - 1);", ""),
    ("lzw-restart-keeps-last-pending-entry", "lzw_walk.cpp",
     "zero_lengths(walk, 0, walk.clear == 0 ? table_size : walk.next);",
     "zero_lengths(walk, 0, walk.clear == 0 ? table_size : walk.next - 1);", ""),
    ("lzw-restart-keeps-top-literal", "lzw_walk.cpp",
     "std::fill(walk.seen, walk.seen + clear, std::uint8_t{0});",
     "std::fill(walk.seen, walk.seen + clear - 1, std::uint8_t{0});", ""),
    ("lzw-largest-literal-window-shifted", "lzw_walk.cpp",
     "std::memcpy(&eight, walk.seen + top - 8, sizeof eight);", "std::memcpy(&eight, walk.seen + top - 7, sizeof eight);", ""),
    ("lzw-group-load-one-byte-past", "lzw_walk.cpp",
     "constexpr std::size_t group_reach = lzw_feed_padding;",
     "constexpr std::size_t group_reach = lzw_feed_padding - 1;", ""),
    ("fill-ahead-past-the-buffer", "counted_input.cpp",
     "  if (in.read_some != nullptr) count = std::min(count, in.capacity);\n", "", ""),
    ("fill-ahead-claims-what-is-not-there", "counted_input.cpp",
     "return std::min(count, static_cast<std::size_t>(in.end - in.next));", "return count;", ""),
    ("fill-ahead-keeps-bytes-in-place", "counted_input.cpp",
     "    if (kept != 0) std::memmove(in.buffer, in.next, kept);\n", "",
     "fill_ahead is called before anything is taken, so the unread bytes already start the buffer"),
    ("sub-block-load-one-byte-past", "walk_pieces.h",
     "if (length >= in.end - at) break;", "if (length > in.end - at) break;", ""),
    ("descriptor-load-one-byte-past", "image_block.h",
     "if (in.end - in.next >= descriptor_size) {", "if (in.end - in.next >= descriptor_size - 1) {", ""),
    ("possible-size-depth-unclamped", "classic_report.cpp",
     "8 / std::clamp<std::int16_t>(bpp, 1, 8)", "8 / bpp",
     "every image follows a screen descriptor read whole, whose depth is 1 to 8; a cut one ends the walk first"),
    ("json-transparent-index-0-as-null", "json_report.cpp",
     "write_optional(w, c.present && c.transparent_index >= 0, c.transparent_index);",
     "write_optional(w, c.present && c.transparent_index > 0, c.transparent_index);", ""),
    ("json-code-size-0-as-null", "json_report.cpp",
     "write_optional(w, image.lzw_min_code_size >= 0, image.lzw_min_code_size);",
     "write_optional(w, image.lzw_min_code_size > 0, image.lzw_min_code_size);", ""),
    ("json-pixels-decoded-0-as-null", "json_report.cpp",
     "write_optional(w, image.pixels_decoded >= 0, image.pixels_decoded);",
     "write_optional(w, image.pixels_decoded > 0, image.pixels_decoded);", ""),
    ("json-identifier-always-8-bytes", "json_report.cpp",
     "latin1_as_utf8(e.identifier.data(), e.identifier_length)", "latin1_as_utf8(e.identifier.data(), e.identifier.size())", ""),
    ("json-name-5-and-6-byte-leads-accepted", "json_report.cpp", "(lead >> 3) == 0x1E ? 4", "(lead >> 3) >= 0x1E ? 4", ""),
    ("json-name-last-surrogate-kept", "json_report.cpp", "code <= 0xDFFF", "code < 0xDFFF", ""),
    ("json-name-last-code-point-rejected", "json_report.cpp", "code > 0x10FFFF", "code >= 0x10FFFF", ""),
    ("json-name-3-byte-overlong-accepted", "json_report.cpp",
     "{0, 0, 0x80, 0x800, 0x10000}", "{0, 0, 0x80, 0x7FF, 0x10000}", ""),
    ("json-name-below-surrogates-rejected", "json_report.cpp", "code >= 0xD800", "code >= 0xD7FF", ""),
    ("json-user-input-of-no-control", "json_report.cpp",
     "    if (c.present)\n      w.boolean(c.user_input);\n    else\n      w.null();",
     "    w.boolean(c.user_input);", ""),
    ("json-colours-past-the-end-as-255", "json_report.cpp",
     "if (at < table.color_bytes_read)", "if (at < 3 * table.entries)", ""),
    ("check-loop-count-1-not-told", "check_report.cpp", "else if (s.loop_count > 0)", "else if (s.loop_count > 1)", ""),
    ("check-quiet-shows-only-flagged", "check_report.cpp",
     "if (options.quiet && status == exit_status::ok) return;", "if (options.quiet && status != exit_status::flagged) return;", ""),
    ("finding-read-error-a-warning", "findings.cpp",
     "{\"read-error\", severity::error},", "{\"read-error\", severity::warning},", ""),
    ("check-wins-over-json", "options.h",
     "enum class run_mode : std::uint8_t { classic, check, json, frames, fix };",
     "enum class run_mode : std::uint8_t { classic, json, check, frames, fix };", ""),
    # ---- the C API, check lines, the finding queue, JSON, the walk, the Python module: the second review ----
    ("api-read-errno-not-cleared", "c_api.cpp",
     "errno = 0;\n  const std::int64_t got = stream->read(", "const std::int64_t got = stream->read(", ""),
    ("api-callback-after-stop", "c_api.cpp",
     "if (stopped) return;\n    if (on_finding != nullptr) {", "if (on_finding != nullptr) {", ""),
    ("api-not-gif-stream-not-read-to-end", "gif_check.cpp",
     "if (in.size >= 0 || sizing == not_gif_size::as_told) return in.size;", "return in.size;", ""),
    ("api-size-of-failed-stream-unknown", "gif_check.cpp",
     "  skip_bytes(in, std::numeric_limits<std::uint64_t>::max());\n  return input_offset(in);",
     "  skip_bytes(in, std::numeric_limits<std::uint64_t>::max());\n  return input_failed(in) ? -1 : input_offset(in);", ""),
    ("api-summary-height-from-width", "c_api.cpp",
     "out.height = screen.height;",
     "out.height = screen.width;", ""),
    ("api-summary-filled-when-stopped", "c_api.cpp",
     "if (view.stopped) return PIXLORE_ERROR_STOPPED;\n  if (summary != nullptr) fill_summary(view.status, view.screen_info, view.summary, *summary);",
     "if (summary != nullptr) fill_summary(view.status, view.screen_info, view.summary, *summary);\n  if (view.stopped) return PIXLORE_ERROR_STOPPED;", ""),
    ("api-json-unnamed-empty", "c_api.cpp",
     "make_line(name != nullptr ? name : \"-\", *out, options.json);",
     "make_line(name != nullptr ? name : \"\", *out, options.json);", ""),
    ("ignored-read-error-is-ok", "file_status.cpp",
     "if (end.read_failed) status = exit_status::io_error;",
     "if (end.read_failed) status = rules.ignores(finding_id::read_error) ? exit_status::ok : exit_status::io_error;", ""),
    ("ignored-cannot-open-is-ok", "gif_check.cpp",
     "  sink.finished(exit_status::rejected, summary);\n  return exit_status::rejected;",
     "  const exit_status status = rules.ignores(finding_id::cannot_open) ? exit_status::ok : exit_status::rejected;\n  sink.finished(status, summary);\n  return status;", ""),
    ("trailing-read-failure-unseen", "block_walk.h",
     "if (input_failed(walk.in)) return walk_end::read_failed;\n  if (count != 0)", "if (count != 0)", ""),
    ("descriptor-groups-boundary", "image_block.h", "image.fields_read = obtained >= 8 ? 2 :",
     "image.fields_read = obtained > 8 ? 2 :",
     "fields_read is read by the checks alone, as `< 3`: a descriptor cut after its size gives 1 or 2, both below 3"),
    ("first-cut-overwritten", "walk_pieces.h",
     "if (walk.first_cut == walk_end::between_blocks) walk.first_cut = where;", "walk.first_cut = where;",
     "the viewer rules stop at the first cut; the classic status asks only for a cut in the header or global table, after which the walk ends with none"),
    ("ended-inside-on-read-failure", "walk_pieces.h",
     "if (!walk.in.exhausted || input_failed(walk.in)) return false;", "if (!walk.in.exhausted) return false;",
     "every caller tests input_failed first and returns read_failed, so no failed input reaches this test"),
    ("disposal-3-named-reserved", "check_report.cpp",
     "return disposal < 4 ? names[disposal] : \"reserved\";", "return disposal < 3 ? names[disposal] : \"reserved\";", ""),
    ("verbose-position-swapped", "check_report.cpp", "i.left, i.top);", "i.top, i.left);", ""),
    ("verbose-transparent-0-untold", "check_report.cpp",
     "if (c.transparent_index >= 0) {", "if (c.transparent_index > 0) {", ""),
    ("verbose-decoded-uncapped", "check_report.cpp",
     "grouped(static_cast<std::uint64_t>(std::min(i.pixels_decoded, pixels))).text,",
     "grouped(static_cast<std::uint64_t>(i.pixels_decoded)).text,", ""),
    ("verbose-zero-decoded-as-not-decoded", "check_report.cpp",
     "if (i.pixels_decoded < 0) {", "if (i.pixels_decoded <= 0) {", ""),
    ("notes-in-reverse-order", "check_report.cpp",
     "return omitted[a].first_offset < omitted[b].first_offset;",
     "return omitted[a].first_offset > omitted[b].first_offset;", ""),
    ("name-escapes-space", "escaping.cpp",
     "if (byte < 0x20 || byte == 0x7F) {", "if (byte <= 0x20 || byte == 0x7F) {", ""),
    ("quiet-waiting-lines-dropped", "check_report.cpp",
     "    if (waiting) {\n      // Not ok for a reason no finding told (none that was not ignored).\n      for (const std::string& waiting_line : waiting_lines)\n        append_text(out, waiting_line.data(), waiting_line.size());\n    }\n",
     "", ""),
    ("held-findings-sort-unstable", "finding_queue.cpp",
     "std::stable_sort(held_.begin(), held_.end(), by_offset);", "std::sort(held_.begin(), held_.end(), by_offset);", ""),
    ("json-image-left-from-top", "json_report.cpp",
     "w.key(word::left);\n    w.integer(image.left);",
     "w.key(word::left);\n    w.integer(image.top);", ""),
    ("utf8-3-byte-lead-mask", "json_report.cpp", ": length == 3 ? lead & 0x0Fu", ": length == 3 ? lead & 0x1Fu",
     "a 3-byte lead is 1110xxxx: its bit 4 is 0, so both masks give the same bits"),
    ("python-bytes-file-name-dropped", "sources.cpp",
     "if (PyUnicode_Check(name.ptr()) != 0 || PyBytes_Check(name.ptr()) != 0) return path_bytes(name);",
     "if (PyUnicode_Check(name.ptr()) != 0) return path_bytes(name);", ""),
    ("pool-failure-swallowed", "pixlore_module.cpp",
     "if (mine.failure) std::rethrow_exception(mine.failure);", "", ""),
    ("python-iterator-turn-not-waited-for", "pixlore_module.cpp",
     "    if (!turn.owns_lock()) {\n      const py::gil_scoped_release unlocked;\n      turn.lock();\n    }\n", "", ""),
    ("python-iterator-reentry-not-refused", "pixlore_module.cpp",
     "    if (taker_ == me) throw py::value_error(\"check_many() iterator already executing\");\n", "", ""),
    ("python-values-leaked", "python_values.cpp",
     "auto made = py::reinterpret_steal<py::object>(values_.back());",
     "auto made = py::reinterpret_borrow<py::object>(values_.back());", ""),
]

def pattern(text):
    return re.compile(r"\s*".join(re.escape(c) for c in text if not c.isspace()))

def source(tree, file):
    """The file of that name among the program's and the library's rooms."""
    found = [path for room in ("lib", "cli", "frames", "python") for path in (tree / room).rglob(file)]
    if len(found) != 1:
        sys.exit(f"{file}: {len(found)} files of that name in lib/, cli/, frames/ and python/")
    return found[0]


def matches(file, old, tree=root):
    return list(pattern(old).finditer(source(tree, file).read_text()))

selected = [m for m in M if not names or m[0] in names]
unknown = set(names) - {m[0] for m in M}
if unknown:
    sys.exit("unknown mutation: " + ", ".join(sorted(unknown)))

if "-n" in dict(options):
    for name, file, old, *_ in selected:
        count = len(matches(file, old))
        print(f"{'applies' if count == 1 else 'n/a':8} {name}" + ("" if count == 1 else f" ({count} matches)"))
    sys.exit(0)

scratch_root = pathlib.Path(tempfile.mkdtemp(prefix="pixlore-mutants-"))

def copy_tree(index):
    tree = scratch_root / f"tree{index}"
    shutil.copytree(root, tree, symlinks=True,
                    ignore=shutil.ignore_patterns(".git", "build*", "*.deb"))
    return tree

def run(command, cwd, timeout):
    try:
        return subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        return "timeout"

def configure(tree):
    if run(["cmake", "-S", ".", "-B", "build", "-DCMAKE_BUILD_TYPE=Release", "-DPIXLORE_PYTHON=ON",
            f"-DPIXLORE_CORPUS_DIR={corpus}"], tree, 300) != 0:
        sys.exit(f"{tree}: configure failed")

def build(tree):
    return run(["cmake", "--build", "build", f"-j{jobs}"], tree, 600)

def test(tree):
    return run(["ctest", "--test-dir", "build", f"-j{jobs}", "--stop-on-failure", "--timeout", "120",
                *left_out], tree, 900)

def failed_tests(tree):
    log = tree / "build" / "Testing" / "Temporary" / "LastTestsFailed.log"
    lines = log.read_text().splitlines() if log.exists() else []
    return ", ".join(line.split(":", 1)[-1].split("  #")[0] for line in lines) or "none named"

trees = []
lock = threading.Lock()

def take_tree():
    with lock:
        return trees.pop()

def give_tree(tree):
    with lock:
        trees.append(tree)

def check(mutation):
    name, file, old, new, equivalent = mutation
    tree = take_tree()
    try:
        path = source(tree, file)
        original = path.read_text()
        found = matches(file, old, tree)
        if len(found) != 1:
            return name, file, "n/a", "text not found" if not found else f"text found {len(found)} times"
        path.write_text(original[:found[0].start()] + new + original[found[0].end():])
        try:
            if build(tree) != 0:
                return name, file, "killed", "does not build"
            result = test(tree)
            if result == "timeout":
                return name, file, "killed", "the suite timed out"
            if result != 0:
                return name, file, "killed", "failed: " + failed_tests(tree)
            return name, file, "survived", equivalent and "equivalent: " + equivalent
        finally:
            path.write_text(original)
    finally:
        give_tree(tree)

for index in range(min(workers, len(selected))):
    tree = copy_tree(index)
    configure(tree)
    if build(tree) != 0 or test(tree) != 0:
        sys.exit(f"{tree}: the unchanged tree does not build or pass its tests")
    trees.append(tree)

results = {}
with concurrent.futures.ThreadPoolExecutor(max_workers=len(trees)) as pool:
    for name, file, verdict, note in pool.map(check, selected):
        results[name] = (file, verdict, note)
        print(f"{verdict:9} {name}", file=sys.stderr, flush=True)

width = max(len(m[0]) for m in selected)
print(f"{'mutation':{width}}  {'file':20}  {'result':9}  note")
for name, *_ in selected:
    file, verdict, note = results[name]
    print(f"{name:{width}}  {file:20}  {verdict:9}  {note}")
counts = {v: sum(1 for r in results.values() if r[1] == v) for v in ("killed", "survived", "n/a")}
print(f"{counts['killed']} killed, {counts['survived']} survived, {counts['n/a']} not applicable")
if not keep:
    shutil.rmtree(scratch_root)
else:
    print(f"scratch copies kept in {scratch_root}")
sys.exit(0 if all(r[1] != "survived" or r[2] for r in results.values()) else 1)
PYTHON
