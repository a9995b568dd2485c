#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "core/text/decimal.h"

namespace sonalt {
namespace {

using namespace std::string_view_literals;

TEST(StrToDwordTest, StrictDecimalText) {
  struct Row {
    std::string_view text;
    bool ok;
    std::uint32_t value;
  };
  constexpr Row kRows[] = {
      {"0"sv, true, 0},
      {"44100"sv, true, 44100},
      {"044100"sv, true, 44100},
      {"4294967295"sv, true, 4294967295u},
      {"00000000004294967295"sv, true, 4294967295u},  // zeros in front do not count
      {"4294967296"sv, false, 0},          // one past the field: refused, never wrapped to 0
      {"4294967297"sv, false, 0},
      {"4294975296"sv, false, 0},          // would wrap to 8000
      {"42949672950"sv, false, 0},
      {"99999999999999999999"sv, false, 0},
      {""sv, false, 0},
      {"1a"sv, false, 0},
      {" 1"sv, false, 0},
      {"-1"sv, false, 0},
      {"+1"sv, false, 0},
      {"12\xB1"sv, false, 0},              // bytes of 0x80 and above are not digits
      {"\xEF\xBC\x91"sv, false, 0},        // nor is a full-width digit
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    std::uint32_t out = 77;  // set to 0 first, whatever the outcome
    EXPECT_EQ(StrToDword(row.text, out), row.ok);
    EXPECT_EQ(out, row.value);
  }
}

TEST(AddConmaAtThreeSpanTest, SeparatorsEveryThreeFromTheRight) {
  struct Row {
    std::string_view text;
    std::string_view expected;
  };
  constexpr Row kRows[] = {
      {""sv, ""sv},          {"1"sv, "1"sv},            {"123"sv, "123"sv},
      {"1000"sv, "1,000"sv}, {"1234"sv, "1,234"sv},     {"44100"sv, "44,100"sv},
      {"123456"sv, "123,456"sv}, {"192000"sv, "192,000"sv}, {"1234567"sv, "1,234,567"sv},
      {"abcd"sv, "a,bcd"sv},  // bytes, whatever they are
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(AddConmaAtThreeSpan(row.text), row.expected);
  }
}

}  // namespace
}  // namespace sonalt
