#include <gtest/gtest.h>

#include <string_view>

#include "core/text/sjis.h"

namespace sonalt {
namespace {

using namespace std::string_view_literals;

struct LastCharRow {
  std::string_view text;
  char byte;
  int expected;
};

// 0x95 0x5C is 表, whose trail byte is a backslash.
constexpr LastCharRow kLastCharRows[] = {
    {""sv, '/', -1},
    {"abc"sv, '/', -1},
    {"/abc"sv, '/', 0},
    {"/home/d/a.bin"sv, '/', 7},
    {"a.tar.gz"sv, '.', 5},
    {"C:\\d\\\x95\x5C\\a.bin"sv, '\\', 7},     // the real separator after 表
    {"C:\\d\\\x95\x5C"sv, '\\', 4},            // trail 0x5C at the end is not one
    {"\x95\x5C"sv, '\\', -1},
    {"\x81."sv, '.', 1},                        // '.' is not a trail byte: two single bytes
    {"\x81"sv, '/', -1},                        // lead byte followed by the end
    {"\x81/x"sv, '/', 1},                       // lead byte followed by a non-trail byte
    {"\xE0\x40/\xF5\xFC/"sv, '/', 5},           // the outermost lead bytes
    {"ab\0/c"sv, '/', -1},                      // the text ends at its first NUL
    {"日本/語.txt"sv, '/', 6},                   // UTF-8 bytes never hide a '/'
    {"日本/語.txt"sv, '.', 10},
};

TEST(FindLastCharTest, FindsTheLastRealOccurrence) {
  for (const LastCharRow& row : kLastCharRows) {
    SCOPED_TRACE(testing::Message() << "text of " << row.text.size() << " bytes, byte '" << row.byte << "'");
    EXPECT_EQ(FindLastChar(row.text, row.byte), row.expected);
  }
}

TEST(SjisByteClassTest, BoundariesOfLeadAndTrailBytes) {
  struct Row {
    unsigned char byte;
    bool lead;
    bool trail;
  };
  constexpr Row kRows[] = {
      {0x3F, false, false}, {0x40, false, true},  {0x7E, false, true},  {0x7F, false, false},
      {0x80, false, true},  {0x81, true, true},   {0x9F, true, true},   {0xA0, false, true},
      {0xDF, false, true},  {0xE0, true, true},   {0xF5, true, true},   {0xF6, false, true},
      {0xFC, false, true},  {0xFD, false, false}, {0x5C, false, true},  {0x2E, false, false},
      {0x2F, false, false}, {0x00, false, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{row.byte});
    EXPECT_EQ(IsSjisLeadByte(row.byte), row.lead);
    EXPECT_EQ(IsSjisTrailByte(row.byte), row.trail);
  }
}

TEST(SjisLengthTest, CountsEachCharacterAsShiftJisDoes) {
  struct Row {
    std::string_view text;
    std::size_t length;
  };
  constexpr Row kRows[] = {
      {""sv, 0},
      {"440"sv, 3},
      {"\x7F ~\\"sv, 4},
      {"４４０"sv, 6},                      // full-width digits
      {"ｱｲｳ"sv, 3},                         // half-width katakana
      {"\uFF61\uFF9F"sv, 2},               // the half-width range's ends
      {"\uFF60\uFFA0"sv, 4},               // just outside it
      {"日本語.txt"sv, 10},
      {"é"sv, 2},                           // two bytes in UTF-8, two here too
      {"\U0001F600"sv, 2},                  // beyond the BMP
      {"a日ｱ"sv, 4},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(SjisLength(row.text), row.length);
  }
}

TEST(SjisLengthTest, BytesOfNoWellFormedSequenceCountOneEach) {
  struct Row {
    std::string_view text;
    std::size_t length;
  };
  constexpr Row kRows[] = {
      {"\x80"sv, 1},                 // a stray continuation byte
      {"a\xBF" "b"sv, 3},
      {"\xC0\xAF"sv, 2},             // overlong '/'
      {"\xE0\x80\xAF"sv, 3},         // overlong '/'
      {"\xED\xA0\x80"sv, 3},         // a surrogate
      {"\xF4\x90\x80\x80"sv, 4},     // beyond U+10FFFF
      {"\xE6\x97"sv, 2},             // cut off at the end
      {"\xE6\x97" "a"sv, 3},            // cut off by an ASCII byte
      {"\x95\x5C.txt"sv, 6},          // 表 in Shift-JIS bytes counts as its own two
      {"\xF8\x88\x80\x80\x80"sv, 5},  // no five-byte forms
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "text of " << row.text.size() << " bytes");
    EXPECT_EQ(SjisLength(row.text), row.length);
  }
}

}  // namespace
}  // namespace sonalt
