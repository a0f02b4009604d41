#include "scanner.h"

namespace pixlore {

exit_status report_extension(input_stream& in, report_output& out, std::int64_t& byte_pos) {
  // The label is read without an end-of-file test: past the end it shows as
  // -1, and the length read that follows ends the run.
  const std::int16_t label = read_field_byte(in, byte_pos);
  if (input_failed(in)) return exit_status::io_error;
  print(out, "\nGIF extension code %d located at byte %lld", label,
        static_cast<long long>(byte_pos));

  std::int64_t total = 0;  // 64-bit: an extension may hold any number of sub-blocks
  sub_block block;
  while ((block = skip_sub_block(in, byte_pos)).length > 0) {
    total += block.length;
    if (block.complete) continue;
    if (input_failed(in)) return exit_status::io_error;
    return report_early_end(out, exit_status::end_inside_data,
                            "\n? -- EOF was reached inside extension data block.\n", nullptr,
                            byte_pos);
  }
  if (input_failed(in)) return exit_status::io_error;

  print(out, "\nTotal number of bytes in extension:  %lld\n", static_cast<long long>(total));
  if (block.length == end_of_input) {
    return report_early_end(out, exit_status::end_before_terminator,
                            "\n? -- EOF was reached before zero byte count",
                            "\n     of extension was read.\n", byte_pos);
  }
  byte_pos += 1;  // the terminator
  return exit_status::ok;
}

}  // namespace pixlore
