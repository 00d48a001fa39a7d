#include "tools/tlgmake/degrees.h"

#include <cstdint>
#include <cstdlib>

namespace {

__extension__ typedef unsigned __int128 u128;

// Fraction digits kept exactly; further digits only say "a little more".
constexpr int kMaxFraction = 30;
// Integer digits beyond this are out of range for any limit we use.
constexpr int kMaxInteger = 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

u128 Pow10(int n) {
  u128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

DegreesStatus DegreesToMinutes(std::string_view text, int limit, long* minutes) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string digits;  // mantissa digits, point removed
  long int_len = 0;    // digits before the point
  bool any = false;
  while (i < text.size() && IsDigit(text[i])) {
    digits += text[i++];
    ++int_len;
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) {
      digits += text[i++];
      any = true;
    }
  }
  if (!any) return DegreesStatus::kNotANumber;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      exp_negative = text[i] == '-';
      ++i;
    }
    if (i >= text.size() || !IsDigit(text[i])) return DegreesStatus::kNotANumber;
    long exp = 0;
    while (i < text.size() && IsDigit(text[i])) {
      if (exp < 100000) exp = exp * 10 + (text[i] - '0');
      ++i;
    }
    int_len += exp_negative ? -exp : exp;
  }
  if (i != text.size()) return DegreesStatus::kNotANumber;

  // Strip leading zeros; the point moves with them.
  size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  int_len -= static_cast<long>(lead);
  if (digits.empty()) {
    *minutes = 0;
    return DegreesStatus::kOk;
  }
  if (int_len > kMaxInteger) return DegreesStatus::kOutOfRange;

  // value = mantissa / 10^frac, with the digits past kMaxFraction reduced
  // to a sticky flag.
  long frac = static_cast<long>(digits.size()) - int_len;
  bool sticky = false;
  if (frac > kMaxFraction) {
    const long drop = frac - kMaxFraction;
    const size_t keep =
        drop >= static_cast<long>(digits.size()) ? 0 : digits.size() - static_cast<size_t>(drop);
    for (size_t k = keep; k < digits.size(); ++k) sticky |= digits[k] != '0';
    digits.resize(keep);
    frac = kMaxFraction;
  }
  u128 mantissa = 0;
  for (char c : digits) mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
  if (frac < 0) {
    mantissa *= Pow10(static_cast<int>(-frac));
    frac = 0;
  }
  const u128 den = Pow10(static_cast<int>(frac));

  // |value| > limit  <=>  mantissa > limit * den (or equal with more digits).
  const u128 bound = static_cast<u128>(limit) * den;
  if (mantissa > bound || (mantissa == bound && sticky)) return DegreesStatus::kOutOfRange;

  // round(value * 60) = floor((120 * mantissa + den) / (2 * den)); the sticky
  // digits push an exact half upwards, away from zero.
  const u128 num = 120 * mantissa + den + (sticky ? 1 : 0);
  const long m = static_cast<long>(num / (2 * den));
  *minutes = negative ? -m : m;
  return DegreesStatus::kOk;
}

long NormaliseLongitude(long minutes) {
  while (minutes > 10800) minutes -= 21600;
  while (minutes < -10800) minutes += 21600;
  return minutes;
}

size_t FormatDegrees(long minutes, char* out) {
  // minutes / 60 in millionths: minutes * 50000 / 3, rounded half away.
  const long long mag = std::llabs(static_cast<long long>(minutes));
  long long micro = (mag * 100000 + 3) / 6;
  char digits[24];
  int n = 0;
  for (int i = 0; i < 6; ++i) {
    digits[n++] = static_cast<char>('0' + micro % 10);
    micro /= 10;
  }
  digits[n++] = '.';
  do {
    digits[n++] = static_cast<char>('0' + micro % 10);
    micro /= 10;
  } while (micro > 0);
  char* p = out;
  if (minutes < 0) *p++ = '-';
  while (n > 0) *p++ = digits[--n];
  return static_cast<size_t>(p - out);
}

std::string MinutesToDegreesText(long minutes) {
  char buf[24];
  return std::string(buf, FormatDegrees(minutes, buf));
}
