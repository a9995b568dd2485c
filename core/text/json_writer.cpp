/*
 * Builds one JSON value by appending to a single string, with the commas placed from state and not
 * by the caller. Each method that writes a value first calls BeforeValue, which uses a stack
 * holding one flag per open container and the mark that Key leaves for the value after it. Keys
 * and strings share one quoting routine, which copies valid UTF-8 through and escapes stray bytes.
 * Begin and End calls must pair up, and a key needs its value before its object closes.
 */
#include "core/text/json_writer.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace sonalt {
namespace {

void AppendHexEscape(std::string& out, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", value);
  out += buffer;
}

// The length of the valid UTF-8 sequence at text[i], or 0 when the byte
// there starts none (overlong forms, surrogates and values past U+10FFFF are
// not valid).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Only the second byte's range is narrowed: E0 80..9F and F0 80..8F would be overlong, ED
    // A0..BF a surrogate, F4 90..BF past U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not valid; this also keeps the reads below in
  // bounds.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string JsonQuoted(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            AppendHexEscape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) {
      AppendHexEscape(out, 0xDC00U + c);
      ++i;
      continue;
    }
    out.append(bytes.substr(i, length));
    i += length;
  }
  out += '"';
  return out;
}

// In an array the first value finds the flag false and sets it; the second finds it true and
// writes the comma first. A value after a key returns early, because Key has already dealt with
// the comma.
void JsonWriter::BeforeValue() {
  if (afterKey) {
    afterKey = false;
    return;
  }
  if (nesting.empty()) {
    assert(text.empty() && "JsonWriter: one value at the top");
    return;
  }
  if (nesting.back()) text += ',';
  nesting.back() = true;
}

JsonWriter& JsonWriter::BeginObject() {
  // Must come before the push, since the comma belongs to the enclosing container's flag.
  BeforeValue();
  text += '{';
  nesting.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  assert(!nesting.empty() && !afterKey && "JsonWriter: no object to close");
  text += '}';
  nesting.pop_back();
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  text += '[';
  nesting.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  assert(!nesting.empty() && !afterKey && "JsonWriter: no array to close");
  text += ']';
  nesting.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  assert(!nesting.empty() && !afterKey && "JsonWriter: a key outside an object");
  if (nesting.back()) text += ',';
  nesting.back() = true;
  text += JsonQuoted(name);
  text += ':';
  afterKey = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view bytes) {
  BeforeValue();
  text += JsonQuoted(bytes);
  return *this;
}

JsonWriter& JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  text += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Number(std::uint64_t value) {
  BeforeValue();
  text += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Number(double value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    text += "null";
    return *this;
  }
  // The shortest text that reads back as the same double.
  char buffer[32];
  // to_chars writes no terminating NUL, so the length comes from result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, result.ptr);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text += "null";
  return *this;
}

}  // namespace sonalt
