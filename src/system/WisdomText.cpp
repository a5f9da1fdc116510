// A strict reader of the wisdom grammar, with no FFTW in it.
#include "system/WisdomText.h"

#include <cstdint>

namespace sys {

namespace {

// Checks a wisdom text token by token in one forward pass and keeps nothing of it. CheckWisdomText
// drives a Reader whose position only moves forward: Char, Word, Decimal and Hex skip white space,
// consume their token and answer false on a mismatch. After a name, a number or a hexadecimal
// value it asks TokenEnds, so that tokens run together are refused. The first false ends the
// check, and Fail puts the position reached into the message.
bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The planner keeps these flags in bit fields of these widths (a wider value stops FFTW).
constexpr uint32_t kFlagLimit = 1u << 20;
constexpr uint32_t kTimeLimit = 1u << 9;
// Longest solver name FFTW reads.
constexpr std::size_t kMaxName = 64;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void SkipSpace() {
    while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
  }
  bool AtEnd() const { return at_ >= text_.size(); }

  bool Char(char c) {
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // A token of name characters (letters, digits, '_', and '-' and '.' where allowed).
  bool Word(std::string* out, bool versionChars) {
    SkipSpace();
    const std::size_t from = at_;
    while (at_ < text_.size() &&
           (IsNameChar(text_[at_]) || (versionChars && (text_[at_] == '-' || text_[at_] == '.'))))
      ++at_;
    // The length is tested after the whole run is read, so a name of 65 characters is refused
    // rather than cut to 64.
    if (at_ == from || at_ - from > kMaxName) return false;
    out->assign(text_.substr(from, at_ - from));
    return true;
  }

  // A decimal integer of at most nine digits, optionally negative.
  bool Decimal(int* out) {
    SkipSpace();
    bool negative = false;
    if (at_ < text_.size() && text_[at_] == '-') {
      negative = true;
      ++at_;
    }
    int digits = 0;
    long value = 0;
    while (at_ < text_.size() && IsDigit(text_[at_])) {
      // Nine digits always fit an int (999999999 is below 2147483647). A tenth digit fails even
      // when the number starts with zeros.
      if (++digits > 9) return false;
      value = value * 10 + (text_[at_++] - '0');
    }
    if (digits == 0) return false;
    *out = static_cast<int>(negative ? -value : value);
    return true;
  }

  // "#x" and one to eight hexadecimal digits: a 32-bit value.
  bool Hex(uint32_t* out) {
    SkipSpace();
    // The position never passes the end, so substr does not throw; at the end it gives a shorter
    // view, which does not match.
    if (text_.substr(at_, 2) != "#x") return false;
    at_ += 2;
    int digits = 0;
    uint32_t value = 0;
    while (at_ < text_.size() && HexValue(text_[at_]) >= 0) {
      // Eight digits fill the 32 bits exactly, so value cannot overflow; a ninth fails, leading
      // zeros included.
      if (++digits > 8) return false;
      value = value * 16 + static_cast<uint32_t>(HexValue(text_[at_++]));
    }
    if (digits == 0) return false;
    *out = value;
    return true;
  }

  // The next character is white space or a parenthesis (tokens end there).
  bool TokenEnds() const {
    return at_ >= text_.size() || IsSpace(text_[at_]) || text_[at_] == '(' || text_[at_] == ')';
  }

  std::size_t Offset() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

bool Fail(std::string* why, const std::string& reason, std::size_t offset) {
  if (why) *why = "damaged (" + reason + " at byte " + std::to_string(offset) + ")";
  return false;
}

}  // namespace

bool CheckWisdomText(std::string_view text, std::string* why) {
  Reader r(text);
  std::string word;
  uint32_t value = 0;
  if (!r.Char('(') || !r.Word(&word, true) || word.rfind("fftw-", 0) != 0 || !r.TokenEnds())
    return Fail(why, "no wisdom header", r.Offset());
  if (!r.Word(&word, false) || word != "fftw_wisdom" || !r.TokenEnds())
    return Fail(why, "no wisdom header", r.Offset());
  for (int i = 0; i < 4; ++i)
    if (!r.Hex(&value) || !r.TokenEnds()) return Fail(why, "a bad signature", r.Offset());
  for (;;) {
    // A Char that does not match consumes white space at most, so ')' can be tried first and '('
    // after it. A header followed at once by ')' is accepted: wisdom may have no entries.
    if (r.Char(')')) break;
    if (!r.Char('(')) return Fail(why, "no entry", r.Offset());
    std::string name;
    int id = 0;
    uint32_t l = 0, u = 0, t = 0;
    if (!r.Word(&name, false) || !r.TokenEnds()) return Fail(why, "a bad solver name", r.Offset());
    if (!r.Decimal(&id) || !r.TokenEnds()) return Fail(why, "a bad solver number", r.Offset());
    if (!r.Hex(&l) || !r.TokenEnds() || !r.Hex(&u) || !r.TokenEnds() || !r.Hex(&t) || !r.TokenEnds())
      return Fail(why, "bad flags", r.Offset());
    // The largest value let through is #xfffff; #x100000 is 2^20 and is refused.
    if (l >= kFlagLimit || u >= kFlagLimit) return Fail(why, "flags out of range", r.Offset());
    const bool timeout = name == "TIMEOUT" && id == 0;
    // Name and number must both match: TIMEOUT 0 may carry a t up to 511, while TIMEOUT 1 with #x5
    // is refused, as its t must be 0.
    if (timeout ? t >= kTimeLimit : t != 0) return Fail(why, "a time limit out of range", r.Offset());
    for (int i = 0; i < 4; ++i)
      if (!r.Hex(&value) || !r.TokenEnds()) return Fail(why, "a bad signature", r.Offset());
    if (!r.Char(')')) return Fail(why, "an unclosed entry", r.Offset());
  }
  r.SkipSpace();
  if (!r.AtEnd()) return Fail(why, "text after the end", r.Offset());
  return true;
}

}  // namespace sys
