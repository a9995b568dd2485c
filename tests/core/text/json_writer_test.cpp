// The JSON text scripts read: escapes worked by hand, bytes that are no UTF-8
// kept reversibly, members and elements separated at every depth.

#include "core/text/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace sonalt {
namespace {

TEST(JsonWriterTest, StringsAreEscapedAndBytesThatAreNoUtf8KeptAsSurrogateEscapes) {
  // The input is a std::string because one row holds a NUL, which a C string would end at.
  struct Row {
    std::string bytes;
    std::string quoted;
  };
  const Row rows[] = {
      {"", R"("")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"\n\r\t\b\x01\x1f\x7f", R"("\n\r\t\u0008\u0001\u001f\u007f")"},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"\xE9\x9F\xB3.wav", "\"\xE9\x9F\xB3.wav\""},           // 音: valid, kept
      {"\xF0\x9F\x8E\xB5", "\"\xF0\x9F\x8E\xB5\""},           // four bytes, kept
      {"\xff", R"("\udcff")"},                                 // no lead byte
      {"\x83\x54", R"("\udc83T")"},                            // Shift-JIS: lone continuation
      {"\xC0\xAF", R"("\udcc0\udcaf")"},                       // overlong '/'
      {"\xED\xA0\x80", R"("\udced\udca0\udc80")"},             // a surrogate's UTF-8
      {"\xF4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},   // past U+10FFFF
      {"\xE9\x9F", R"("\udce9\udc9f")"},                       // cut short at the end
      {"\xE9\x9Fx", R"("\udce9\udc9fx")"},                     // cut short before ASCII
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.quoted);
    EXPECT_EQ(JsonQuoted(row.bytes), row.quoted);
  }
}

// Empty objects, empty arrays and null count as elements, so each needs its comma. The two
// integers are the largest unsigned and smallest signed 64-bit values, which a detour through
// double would round or a wrong signedness would change.
TEST(JsonWriterTest, NestedObjectsAndArraysAreSeparatedAtEveryDepth) {
  JsonWriter json;
  json.BeginObject()
      .Key("file").String("a.bin")
      .Key("size").Number(std::uint64_t{18446744073709551615U})
      .Key("delta").Number(std::int64_t{-9223372036854775807 - 1})
      .Key("audio").Bool(true)
      .Key("hypotheses").BeginArray()
          .BeginObject().Key("bits").Number(16).Key("options").BeginArray().String("--bits").String("16").EndArray().EndObject()
          .BeginObject().EndObject()
          .BeginArray().EndArray()
          .Null()
      .EndArray()
      .Key("last").Bool(false)
      .EndObject();
  EXPECT_TRUE(json.Complete());
  EXPECT_EQ(json.Text(),
            R"({"file":"a.bin","size":18446744073709551615,"delta":-9223372036854775808,"audio":true,)"
            R"("hypotheses":[{"bits":16,"options":["--bits","16"]},{},[],null],"last":false})");
}

// The expected texts are the shortest that read back as the same double: 0.1 stays "0.1", and 1/3
// needs sixteen digits. JSON has no literal for infinity or NaN.
TEST(JsonWriterTest, DoublesReadBackExactlyAndThoseWithoutJsonFormAreNull) {
  struct Row {
    double value;
    const char* text;
  };
  const Row rows[] = {
      {0.0, "0"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {-2.5e-300, "-2.5e-300"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // A new writer for each row keeps earlier text out of the comparison.
    JsonWriter json;
    json.BeginArray().Number(row.value).EndArray();
    EXPECT_EQ(json.Text(), std::string("[") + row.text + "]");
  }
}

TEST(JsonWriterTest, AnOpenObjectIsNotComplete) {
  JsonWriter json;
  // A writer that has received no value yet is not complete either.
  EXPECT_FALSE(json.Complete());
  json.BeginObject().Key("a").BeginArray();
  EXPECT_FALSE(json.Complete());
  // The inner array must close before the object that holds it.
  json.EndArray().EndObject();
  EXPECT_TRUE(json.Complete());
}

}  // namespace
}  // namespace sonalt
