/*
 * Copies bytes one at a time, turning control bytes into four-character \xHH escapes, into a fixed
 * array or a growing string.
 */
#include "lib/io/escaping.h"

#include <cstdio>

namespace pixlore {

escaped_text::escaped_text(const char* bytes, std::size_t size) {
  // Sixteen escapes of four characters and the final NUL fill `text` exactly.
  char* to = text;
  for (std::size_t i = 0; i < size && i < most; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x20 || byte >= 0x7F)
      to += std::snprintf(to, 5, "\\x%02X", byte);
    else
      *to++ = static_cast<char>(byte);
  }
  *to = '\0';
}

std::string escaped_name(const char* name) {
  std::string text;
  for (const char* p = name; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    // Bytes from 0x80 up stay as they are, so UTF-8 names remain readable.
    if (byte < 0x20 || byte == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      text += escape;
    } else {
      text += *p;
    }
  }
  return text;
}

}  // namespace pixlore
