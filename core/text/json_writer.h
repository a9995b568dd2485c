#pragma once
// One JSON value built as text on one line, for the objects the command line
// prints for scripts. It writes; it never parses, and it keeps no names of
// fields: those belong to the commands (one table of them in cli/).
//
// File names on Linux are bytes, not always UTF-8. A byte that is not part of
// valid UTF-8 is written as the escape \udcXX (XX its value), the way
// Python's surrogateescape keeps such names, so a script can get the exact
// bytes back; valid UTF-8 passes through as it is.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonalt {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member; only inside an object.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view bytes);
  JsonWriter& Number(std::int64_t value);
  JsonWriter& Number(std::uint64_t value);
  JsonWriter& Number(int value) { return Number(static_cast<std::int64_t>(value)); }
  JsonWriter& Number(unsigned value) { return Number(static_cast<std::uint64_t>(value)); }
  // Not finite numbers have no JSON form: they are written as null.
  JsonWriter& Number(double value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // The text so far; whole once every object and array opened is closed.
  const std::string& Text() const { return text; }
  bool Complete() const { return nesting.empty() && !text.empty(); }

 private:
  void BeforeValue();

  std::string text;
  // One entry an open object or array: whether a member or element is in it.
  std::vector<bool> nesting;
  bool afterKey = false;
};

// bytes as a JSON string literal, quotes included.
std::string JsonQuoted(std::string_view bytes);

}  // namespace sonalt
