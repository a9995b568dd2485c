#include "core/preview/data_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/convert/bit_delay.h"

namespace sonalt::preview {

bool MemoryByteSource::ReadAt(std::uint64_t pos, std::span<std::uint8_t> out) const {
  if (pos > data.size() || out.size() > data.size() - pos) return false;
  std::memcpy(out.data(), data.data() + pos, out.size());
  return true;
}

FileByteSource::FileByteSource(const std::string& path) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0) length = static_cast<std::uint64_t>(st.st_size);
}

FileByteSource::~FileByteSource() {
  if (fd >= 0) ::close(fd);
}

bool FileByteSource::ReadAt(std::uint64_t pos, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(pos + done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

DataView::DataView(const ByteSource& s, const ConversionView& v)
    : source(s), view(v), sizes(ComputeSizes(s.Length(), v.TopDeleteSize, v.OffsetBits, v.BlockAlign)) {}

std::size_t DataView::Read(std::uint64_t pos, std::span<std::uint8_t> out) const {
  std::vector<std::uint8_t> scratch;
  return Read(pos, out, scratch);
}

std::size_t DataView::Read(std::uint64_t pos, std::span<std::uint8_t> out, std::vector<std::uint8_t>& scratch) const {
  if (pos >= sizes.DataSize) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), sizes.DataSize - pos));
  out = out.first(n);
  // Data byte q comes from input bytes top+q-2 .. top+q (the delay takes at
  // most 16 bits from before); bytes outside the copied input are zero,
  // which also renders the pushed-out bits and the padding.
  const std::uint64_t top = view.TopDeleteSize;
  const std::uint64_t inputEnd = top + sizes.DataLength;
  const unsigned bits = view.OffsetBits;
  const std::uint64_t lead = bits == 0 ? 0 : std::min<std::uint64_t>(2, pos);
  std::span<std::uint8_t> work = out;
  if (lead > 0) {
    if (scratch.size() < n + lead) scratch.resize(n + lead);
    work = std::span(scratch).first(n + lead);
  }
  std::fill(work.begin(), work.end(), std::uint8_t{0});
  const std::uint64_t from = top + pos - lead;
  if (from < inputEnd) {
    const std::size_t avail = static_cast<std::size_t>(std::min<std::uint64_t>(work.size(), inputEnd - from));
    if (!source.ReadAt(from, work.first(avail))) return 0;
  }
  if (bits == 0) return n;
  std::uint16_t carry = 0;
  if (lead > 0) {
    const std::uint32_t word = lead == 2 ? work[0] | (static_cast<std::uint32_t>(work[1]) << 8)
                                         : static_cast<std::uint32_t>(work[0]) << 8;
    carry = static_cast<std::uint16_t>(word >> (16 - bits));
  }
  DelayBits(work.subspan(lead), bits, carry);
  if (lead > 0) std::memcpy(out.data(), work.data() + lead, n);
  return n;
}

}  // namespace sonalt::preview
