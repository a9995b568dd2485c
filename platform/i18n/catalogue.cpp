#include "platform/i18n/catalogue.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace sonalt {
namespace {

// The .mo magic number as a little-endian file stores it.
constexpr std::uint32_t kMoMagic = 0x950412de;
constexpr std::size_t kHeaderBytes = 28;  // magic, revision, count, two table offsets, hash size and offset

std::uint32_t ReadU32(std::string_view bytes, std::size_t at, bool bigEndian) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return bigEndian ? b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3) : b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0);
}

// String i of the table at tableAt: its length and offset, checked to lie
// inside the file with the NUL msgfmt puts after it.
std::optional<std::string_view> TableString(std::string_view bytes, std::uint32_t tableAt, std::uint32_t i,
                                            bool bigEndian) {
  const std::uint64_t entryAt = std::uint64_t{tableAt} + std::uint64_t{i} * 8;
  if (entryAt + 8 > bytes.size()) return std::nullopt;
  const std::uint32_t length = ReadU32(bytes, static_cast<std::size_t>(entryAt), bigEndian);
  const std::uint32_t offset = ReadU32(bytes, static_cast<std::size_t>(entryAt) + 4, bigEndian);
  if (std::uint64_t{offset} + length >= bytes.size() || bytes[std::size_t{offset} + length] != '\0') return std::nullopt;
  return bytes.substr(offset, length);
}

}  // namespace

std::optional<Catalogue> Catalogue::Parse(std::string bytes) {
  Catalogue catalogue;
  catalogue.file = std::make_unique<const std::string>(std::move(bytes));
  const std::string_view data = *catalogue.file;
  if (data.size() < kHeaderBytes) return std::nullopt;
  bool bigEndian = false;
  if (ReadU32(data, 0, false) != kMoMagic) {
    if (ReadU32(data, 0, true) != kMoMagic) return std::nullopt;
    bigEndian = true;
  }
  // Revisions 0 and 1 share this layout; a new major revision may not.
  if ((ReadU32(data, 4, bigEndian) >> 16) > 1) return std::nullopt;
  const std::uint32_t count = ReadU32(data, 8, bigEndian);
  const std::uint32_t sourcesAt = ReadU32(data, 12, bigEndian);
  const std::uint32_t translationsAt = ReadU32(data, 16, bigEndian);
  if (std::uint64_t{count} * 8 > data.size()) return std::nullopt;
  catalogue.translations.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::optional<std::string_view> source = TableString(data, sourcesAt, i, bigEndian);
    const std::optional<std::string_view> translation = TableString(data, translationsAt, i, bigEndian);
    if (!source || !translation) return std::nullopt;
    // A plural entry holds its forms NUL-separated; the first of each is ours.
    const std::string_view key = source->substr(0, source->find('\0'));
    const std::string_view text = translation->substr(0, translation->find('\0'));
    // The empty key is the catalogue's header.
    if (key.empty() || text.empty()) continue;
    catalogue.translations.emplace(key, text);
  }
  return catalogue;
}

std::optional<Catalogue> Catalogue::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return Parse(std::move(bytes));
}

std::string_view Catalogue::Find(std::string_view source) const {
  const auto it = translations.find(source);
  return it == translations.end() ? std::string_view() : it->second;
}

}  // namespace sonalt
