/*
 * Makes labelled material for testing the guess: sounds are encoded as raw bytes in a chosen
 * reading, laid at any bit into other bytes, and a guessed reading is judged against the true one.
 * SmallCorpus has a script make the sounds if they are not there yet, and LoadSounds reads them.
 * Encode writes plain samples itself, while EncodeAdpcm passes Encode's floats to sox and takes
 * the blocks out of the resulting WAV. PlaceBits sets the position that SameReading later checks.
 * Separately, files of the machine can be picked as hosts with the caller's random generator.
 */
#include "tests/core/guess/labelled_corpus.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace sonalt::corpus {

namespace {

// G.711 from 16-bit linear (the reference coder's segment search).
std::uint8_t UlawOf(int pcm) {
  int value = pcm >> 2;
  int mask = 0xFF;
  if (value < 0) {
    value = -value;
    mask = 0x7F;
  }
  // The bias of 33 is added after clipping, so the sum stays within 8192. Silence gives 0 + 33 =
  // 33, segment 0 and step bits 16 & 0xF = 0, which the mask turns into 0xFF.
  value = std::min(value, 8159) + 33;
  int segment = 0;
  while (segment < 8 && value > (0x3F << segment)) ++segment;
  if (segment >= 8) return static_cast<std::uint8_t>(0x7F ^ mask);
  return static_cast<std::uint8_t>(((segment << 4) | ((value >> (segment + 1)) & 0xF)) ^ mask);
}

// A-law code of a 16-bit sample. The mask carries the sign bit and flips every other bit, so 0
// becomes 0xD5 and -1 becomes 0x55.
std::uint8_t AlawOf(int pcm) {
  int value = pcm >> 3;
  int mask = 0xD5;
  if (value < 0) {
    mask = 0x55;
    // The extra -1 maps -1 to 0 and -4096 to 4095, so both signs use the same range of magnitudes.
    value = -value - 1;
  }
  int segment = 0;
  while (segment < 8 && value > (0x1F << segment)) ++segment;
  if (segment >= 8) return static_cast<std::uint8_t>(0x7F ^ mask);
  int code = segment << 4;
  // The first two segments have the same step, so both shift by 1; from segment 2 on the shift
  // grows with the segment.
  code |= segment < 2 ? (value >> 1) & 0xF : (value >> segment) & 0xF;
  return static_cast<std::uint8_t>(code ^ mask);
}

// Appends the low bytes of word in the given order, whatever the machine's own order is: 0x0102 in
// two bytes gives 02 01 for little and 01 02 for big. A negative sample cast to unsigned keeps its
// two's complement in those low bytes.
void PutWord(std::vector<std::uint8_t>& out, std::uint64_t word, unsigned bytes, ByteOrder order) {
  for (unsigned k = 0; k < bytes; ++k) {
    const unsigned shift = order == ByteOrder::little ? 8 * k : 8 * (bytes - 1 - k);
    out.push_back(static_cast<std::uint8_t>(word >> shift));
  }
}

// Scales -1 to 1 evenly on both sides and clips what lies outside. For 8 bits the top is 127, so
// the result runs from -127 to 127 and -128 does not occur.
std::int64_t Scaled(double x, unsigned bits) {
  const double top = std::ldexp(1.0, static_cast<int>(bits) - 1) - 1;
  return static_cast<std::int64_t>(std::llround(std::clamp(x, -1.0, 1.0) * top));
}

}  // namespace

std::vector<Sound> LoadSounds(const std::string& dir) {
  std::vector<Sound> sounds;
  std::ifstream list(dir + "/sources.tsv");
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    Sound s;
    std::string file;
    // A line is the file's name, a tab, then channels and rate. Lines that do not parse are passed
    // over, and so are those with zero channels, because Encode divides by that count.
    if (!std::getline(fields, file, '\t') || !(fields >> s.Channels >> s.Rate) || s.Channels == 0) continue;
    std::ifstream data(dir + "/" + file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(data)), std::istreambuf_iterator<char>());
    // Whole 4-byte samples are kept, and a cut-off one at the end of the file is dropped.
    s.Samples.resize(bytes.size() / 4);
    std::memcpy(s.Samples.data(), bytes.data(), s.Samples.size() * 4);
    s.Name = file;
    // A sound without frames is left out, since Encode takes positions modulo the frame count.
    if (s.Frames() > 0) sounds.push_back(std::move(s));
  }
  return sounds;
}

std::vector<Sound> SmallCorpus(const std::string& sourceDir, const std::string& cacheDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(cacheDir + "/sources.tsv")) {
    // The set is built in a folder named by process id and then renamed into place, so another
    // test program sees either no set or a finished one.
    const std::string building = cacheDir + ".building." + std::to_string(::getpid());
    const std::string command = "'" + sourceDir + "/scripts/make-corpus' '" + building + "' small >/dev/null";
    // With an error code, a rename that fails does not throw. LoadSounds then reads whatever set
    // is in place, or returns an empty list if there is none.
    if (std::system(command.c_str()) == 0) fs::rename(building, cacheDir, ec);
    fs::remove_all(building, ec);  // another program's set won the race
  }
  return LoadSounds(cacheDir);
}

// Splits the sounds in two by a hash of the name alone. A sound therefore stays on its side
// whatever else is in the corpus, and the cast to unsigned char makes the result the same where
// char is signed.
bool HeldOut(const std::string& name) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return (h >> 17) % 2 == 1;
}

// Returns 14 readings with channels and placement left at their defaults. Tests pick entries by
// index, so a new format belongs at the end. The single-byte formats appear once, as byte order
// does not change them.
std::vector<Reading> AllFormats() {
  std::vector<Reading> formats;
  const auto add = [&](SampleEncoding e, std::uint16_t bits, bool isSigned, ByteOrder order) {
    Reading r;
    r.Encoding = e;
    r.Bits = bits;
    r.Signed = isSigned;
    r.Order = order;
    formats.push_back(r);
  };
  add(SampleEncoding::pcm, 8, false, ByteOrder::little);
  add(SampleEncoding::pcm, 8, true, ByteOrder::little);
  add(SampleEncoding::ulaw, 8, true, ByteOrder::little);
  add(SampleEncoding::alaw, 8, true, ByteOrder::little);
  for (const std::uint16_t bits : {16, 24, 32})
    for (const ByteOrder o : {ByteOrder::little, ByteOrder::big}) add(SampleEncoding::pcm, bits, true, o);
  for (const std::uint16_t bits : {32, 64})
    for (const ByteOrder o : {ByteOrder::little, ByteOrder::big}) add(SampleEncoding::ieeeFloat, bits, true, o);
  return formats;
}

std::vector<std::uint8_t> Encode(const Sound& sound, const Reading& format, std::size_t first, std::size_t frames,
                                 double gain) {
  std::vector<std::uint8_t> out;
  const unsigned bytes = SampleBytes(format);
  out.reserve(frames * format.Channels * bytes);
  // 0.37 seconds in frames, for example 8158 at 22050 Hz.
  const auto lag = static_cast<std::size_t>(0.37 * sound.Rate);
  for (std::size_t f = 0; f < frames; ++f) {
    for (unsigned c = 0; c < format.Channels; ++c) {
      // Channels beyond the sound's own repeat them later in time, so they are not plain copies.
      // For a stereo sound, channel 5 of 6 takes source channel 1 two lags on. Positions past the
      // end wrap round to the start.
      const std::size_t frame = (first + f + (c / sound.Channels) * lag) % sound.Frames();
      const double x = gain * sound.Samples[frame * sound.Channels + c % sound.Channels];
      switch (format.Encoding) {
        case SampleEncoding::ulaw: out.push_back(UlawOf(static_cast<int>(Scaled(x, 16)))); break;
        case SampleEncoding::alaw: out.push_back(AlawOf(static_cast<int>(Scaled(x, 16)))); break;
        case SampleEncoding::pcm: {
          std::int64_t v = Scaled(x, format.Bits);
          // Unsigned 8 bit has its middle at 128: -127 becomes 1, 0 becomes 128 and 127 becomes
          // 255.
          if (format.Bits == 8 && !format.Signed) v += 128;
          PutWord(out, static_cast<std::uint64_t>(v), bytes, format.Order);
          break;
        }
        case SampleEncoding::ieeeFloat: {
          std::uint64_t word = 0;
          if (format.Bits == 32) {
            const auto value = static_cast<float>(x);
            std::uint32_t w32 = 0;
            // Copies the float's bit pattern into an integer, so that PutWord can write it in
            // either byte order.
            std::memcpy(&w32, &value, 4);
            word = w32;
          } else {
            std::memcpy(&word, &x, 8);
          }
          PutWord(out, word, bytes, format.Order);
          break;
        }
        // Writes nothing, because ADPCM is coded in blocks and not sample by sample; EncodeAdpcm
        // does that.
        case SampleEncoding::adpcm: break;
      }
    }
  }
  return out;
}

// Returns just the blocks of the WAV sox writes and sets format.BlockAlign to the size sox chose.
// The result is empty if the folder cannot be made or sox fails.
std::vector<std::uint8_t> EncodeAdpcm(const Sound& sound, Reading& format, std::size_t first, std::size_t frames,
                                      double gain, const std::string& keepAs) {
  namespace fs = std::filesystem;
  Reading asFloat;
  asFloat.Encoding = SampleEncoding::ieeeFloat;
  asFloat.Bits = 32;
  asFloat.Channels = format.Channels;
  // The order is left at the default of Reading and sox is told -L, so the two have to agree.
  const std::vector<std::uint8_t> samples = Encode(sound, asFloat, first, frames, gain);
  std::string dir = (fs::temp_directory_path() / "sonalt-adpcm-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so dir holds the real name afterwards.
  if (::mkdtemp(dir.data()) == nullptr) return {};
  // The stream is a temporary that closes at the end of this statement, so the samples are on disk
  // before sox starts.
  std::ofstream(dir + "/in.f32", std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
  const std::string command = "sox -V1 -t raw -e floating-point -b 32 -L -r " + std::to_string(sound.Rate) + " -c " +
                              std::to_string(format.Channels) + " '" + dir + "/in.f32' -e ms-adpcm '" + dir +
                              "/out.wav' 2>/dev/null";
  std::vector<std::uint8_t> data;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(dir + "/out.wav", std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto le = [&](std::size_t at, unsigned bytes) {
      std::uint32_t v = 0;
      for (unsigned k = bytes; k-- > 0;) v = v << 8 | file[at + k];
      return v;
    };
    // Walks the RIFF chunks, starting after the 12 bytes of "RIFF", size and "WAVE". Each chunk
    // has an 8-byte head and is padded to an even length, so a size of 5 moves on by 8 + 5 + 1 =
    // 14.
    for (std::size_t at = 12; at + 8 <= file.size(); at += 8 + le(at + 4, 4) + (le(at + 4, 4) & 1)) {
      // Cut to what the file holds, so a size in the head that is too large cannot lead past the
      // end.
      const std::size_t size = std::min<std::size_t>(le(at + 4, 4), file.size() - at - 8);
      // The block align is 12 bytes into the chunk's body, thus at + 8 + 12. A size of at least 14
      // makes sure both its bytes are there.
      if (std::memcmp(&file[at], "fmt ", 4) == 0 && size >= 14) format.BlockAlign = le(at + 20, 2);
      if (std::memcmp(&file[at], "data", 4) == 0) {
        data.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    file.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
        break;
      }
    }
  }
  std::error_code ec;
  // The copy has to be made before the folder is removed, and it is made just when there were
  // blocks.
  if (!keepAs.empty() && !data.empty()) fs::copy_file(dir + "/out.wav", keepAs, fs::copy_options::overwrite_existing, ec);
  fs::remove_all(dir, ec);
  return data;
}

// Overwrites the host from the given bit on, counting bits from the low end of each byte, and
// keeps the host's bits on both sides. A host that is too short grows with zeros. Off a byte
// bound, bytes must not be empty, as its first and last elements are read.
void PlaceBits(std::vector<std::uint8_t>& host, std::uint64_t bit, std::span<const std::uint8_t> bytes) {
  const std::uint64_t byte = bit / 8;
  const auto phase = static_cast<unsigned>(bit % 8);
  // Off a byte bound the last bits spill into one more byte.
  const std::size_t need = byte + bytes.size() + (phase != 0 ? 1 : 0);
  if (host.size() < need) host.resize(need);
  if (phase == 0) {
    std::copy(bytes.begin(), bytes.end(), host.begin() + static_cast<std::ptrdiff_t>(byte));
    return;
  }
  // The mask of host bits below the piece. With phase 5 it is 0x1F: a single byte 0xFF laid over
  // zeros gives 0xE0 and then 0x1F.
  const auto low = static_cast<std::uint8_t>((1u << phase) - 1);
  host[byte] = static_cast<std::uint8_t>((host[byte] & low) | (bytes[0] << phase));
  for (std::size_t i = 1; i < bytes.size(); ++i)
    host[byte + i] = static_cast<std::uint8_t>((bytes[i - 1] >> (8 - phase)) | (bytes[i] << phase));
  std::uint8_t& last = host[byte + bytes.size()];
  last = static_cast<std::uint8_t>((last & ~low) | (bytes.back() >> (8 - phase)));
}

bool SameReading(const Reading& guessed, const Reading& truth, std::uint64_t truthBit) {
  if (guessed.Encoding != truth.Encoding || guessed.Bits != truth.Bits || guessed.Channels != truth.Channels)
    return false;
  if (truth.Encoding == SampleEncoding::adpcm) {
    // A whole block earlier or later is still on the blocks' bounds.
    return guessed.BlockAlign == truth.BlockAlign && guessed.OffsetBits == 0 && truthBit % 8 == 0 &&
           (truthBit / 8 > guessed.Skip ? truthBit / 8 - guessed.Skip : guessed.Skip - truthBit / 8) % truth.BlockAlign == 0;
  }
  // Signedness is compared for 8-bit PCM alone, the one width that AllFormats lists both ways.
  if (truth.Encoding == SampleEncoding::pcm && truth.Bits == 8 && guessed.Signed != truth.Signed) return false;
  if (truth.Bits > 8 && guessed.Order != truth.Order) return false;
  const auto period = static_cast<std::int64_t>(8 * SampleBytes(truth));
  // A delay of OffsetBits moves the sample grid back by as many bits from Skip. With Skip 1000 and
  // a delay of 7 it starts at 8000 - 7 = 7993; a 16-bit piece at bit 8009 is 16 bits on and
  // matches.
  const std::int64_t start = 8 * static_cast<std::int64_t>(guessed.Skip) - static_cast<std::int64_t>(guessed.OffsetBits);
  // The distance is taken modulo a sample and not a frame, so a start at another channel also
  // counts as right. Adding the period before the second remainder handles a negative distance.
  return ((static_cast<std::int64_t>(truthBit) - start) % period + period) % period == 0;
}

std::string FormatName(const Reading& f) {
  switch (f.Encoding) {
    case SampleEncoding::ulaw: return "ulaw";
    case SampleEncoding::alaw: return "alaw";
    case SampleEncoding::adpcm: return "adpcm";
    case SampleEncoding::pcm:
      if (f.Bits == 8) return f.Signed ? "s8" : "u8";
      return "pcm" + std::to_string(f.Bits) + (f.Order == ByteOrder::little ? "le" : "be");
    case SampleEncoding::ieeeFloat: return "f" + std::to_string(f.Bits) + (f.Order == ByteOrder::little ? "le" : "be");
  }
  return "?";
}

std::vector<Host> FindHosts(std::size_t perKind, std::mt19937_64& random) {
  namespace fs = std::filesystem;
  struct Place {
    const char* Kind;
    const char* Dir;
    std::vector<std::string> Endings;  // empty: any regular file
  };
  const std::vector<Place> places = {
      {"program", "/usr/bin", {}},
      {"library", "/usr/lib/x86_64-linux-gnu", {".so"}},
      {"compressed", "/usr/share/doc", {".gz", ".xz", ".bz2", ".zst"}},
      {"image", "/usr/share/icons", {".png", ".jpg"}},
      {"image", "/usr/share/pixmaps", {".png", ".jpg", ".xpm"}},
      {"text", "/usr/include", {".h"}},
      {"text", "/usr/share/doc", {"copyright"}},
  };
  std::vector<Host> hosts;
  for (const Place& place : places) {
    std::vector<std::string> found;
    std::error_code ec;
    // A folder that does not exist sets the error code and gives the end iterator, so that place
    // simply adds no hosts.
    for (auto it = fs::recursive_directory_iterator(place.Dir, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (!it->is_regular_file(ec) || it->is_symlink(ec) || it->file_size(ec) < 4096) continue;
      const std::string path = it->path().string();
      // Besides the ending itself, the ending followed by a dot counts, which takes in versioned
      // libraries such as "libm.so.6".
      bool take = place.Endings.empty();
      for (const std::string& e : place.Endings)
        take = take || path.ends_with(e) || path.find(e + ".") != std::string::npos;
      if (take) found.push_back(path);
    }
    // Folders are listed in no fixed order, so the paths are sorted before the shuffle; the same
    // seed and files then give the same pick.
    std::sort(found.begin(), found.end());
    std::shuffle(found.begin(), found.end(), random);
    // The limit holds for each place, so kinds listed twice, image and text, can have up to twice
    // perKind.
    if (found.size() > perKind) found.resize(perKind);
    for (std::string& p : found) hosts.push_back({place.Kind, std::move(p)});
  }
  return hosts;
}

std::vector<std::uint8_t> HostBytes(const Host& host, std::size_t bytes, std::mt19937_64& random) {
  std::ifstream in(host.Path, std::ios::binary | std::ios::ate);
  // The file is opened at its end, so tellg gives its size. If the open failed it gives -1, which
  // becomes 0 and leads to an empty result.
  const auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
  const std::uint64_t take = std::min<std::uint64_t>(bytes, size);
  // Draws a start at which the whole piece still fits: 4096 of 10000 bytes can start from 0 to
  // 5904. A file no larger than the piece is taken from its start, without drawing a number.
  const std::uint64_t at = size > take ? random() % (size - take + 1) : 0;
  std::vector<std::uint8_t> out(take);
  in.seekg(static_cast<std::streamoff>(at));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(take));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

std::size_t MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> dest) {
  // Checked first so that the subtraction below cannot wrap. A read at or past the end gives 0,
  // and one that crosses the end gives a short count.
  if (offset >= bytes.size()) return 0;
  const std::size_t n = std::min<std::size_t>(dest.size(), bytes.size() - offset);
  std::memcpy(dest.data(), bytes.data() + offset, n);
  return n;
}

}  // namespace sonalt::corpus
