// Texts are UTF-8 throughout: a typed character arrives as its code point and goes into a text
// as its byte sequence; caret steps and deletions go by whole characters, never into one.
#pragma once

#include <string>

namespace plat {

inline bool IsUtf8Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point at p, moving p past it; a byte that starts no valid sequence counts as
// U+FFFD and is stepped over alone.
inline int DecodeUtf8(const char*& p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  int length = 0, cp = 0;
  if (u[0] < 0x80) length = 1, cp = u[0];
  else if ((u[0] & 0xE0) == 0xC0) length = 2, cp = u[0] & 0x1F;
  else if ((u[0] & 0xF0) == 0xE0) length = 3, cp = u[0] & 0x0F;
  else if ((u[0] & 0xF8) == 0xF0) length = 4, cp = u[0] & 0x07;
  for (int k = 1; k < length; ++k) {
    if (!IsUtf8Continuation(u[k])) length = 0;
    if (length == 0) break;
    cp = (cp << 6) | (u[k] & 0x3F);
  }
  const bool shortest = length == 1 || (length == 2 && cp >= 0x80) || (length == 3 && cp >= 0x800) ||
                        (length == 4 && cp >= 0x10000 && cp <= 0x10FFFF);
  if (length == 0 || !shortest || (cp >= 0xD800 && cp <= 0xDFFF)) {
    p += 1;
    return 0xFFFD;
  }
  p += length;
  return cp;
}

// The UTF-8 bytes of a code point; nothing for one outside Unicode or a surrogate.
inline std::string EncodeUtf8(int cp) {
  std::string out;
  if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// The character boundaries next to byte index i of a text (i itself when it is at an end).
inline int NextCharBoundary(const std::string& text, int i) {
  const int n = static_cast<int>(text.size());
  if (i >= n) return n;
  ++i;
  while (i < n && IsUtf8Continuation(static_cast<unsigned char>(text[static_cast<size_t>(i)]))) ++i;
  return i;
}

inline int PrevCharBoundary(const std::string& text, int i) {
  if (i <= 0) return 0;
  --i;
  while (i > 0 && IsUtf8Continuation(static_cast<unsigned char>(text[static_cast<size_t>(i)]))) --i;
  return i;
}

// The longest start of a text that holds at most `bytes` bytes and ends between characters.
inline std::string Utf8Prefix(const std::string& text, int bytes) {
  if (bytes <= 0) return std::string();
  if (bytes >= static_cast<int>(text.size())) return text;
  int end = bytes;
  while (end > 0 && IsUtf8Continuation(static_cast<unsigned char>(text[static_cast<size_t>(end)]))) --end;
  return text.substr(0, static_cast<size_t>(end));
}

}  // namespace plat
