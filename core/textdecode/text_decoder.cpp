#include "core/textdecode/text_decoder.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SONALT_WINDOWS_AVX512 1
#endif

#include "core/convert/naming.h"
#include "core/convert/run_step.h"
#include "core/text/file_error_text.h"
#include "core/text/messages.h"
#include "core/text/sjis.h"
#include "core/text/trace.h"
#include "core/textdecode/text_header.h"
#include "platform/sys/fs.h"

namespace sonalt {

namespace {

constexpr bool IsDigitByte(std::uint8_t c) { return static_cast<std::uint8_t>(c - '0') < 10; }

constexpr std::uint32_t kPow10[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The value of the len (1..8) ASCII digits at p, eight bytes read at once:
// the digits are moved to the top of the word (the bytes below become
// leading zeros) and combined pairwise.
inline std::uint32_t DigitsValue(const std::uint8_t* p, unsigned len) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  w <<= 8 * (8 - len);
  w = ((w & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
  w = ((w & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  w = ((w & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
  return static_cast<std::uint32_t>(w);
}

#if defined(__SSE2__)
struct BlockMasks {
  std::uint64_t digits, minus, high;
};
// Digits, '-' and bytes of 0x80 and above among the 64 bytes at p, bit j
// for byte j.
inline BlockMasks ClassifyBlock(const std::uint8_t* p) {
  BlockMasks m{0, 0, 0};
  for (int part = 0; part < 4; ++part) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + std::ptrdiff_t{16} * part));
    const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    const __m128i isMinus = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));
    const int shift = 16 * part;
    m.digits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(isDigit))} << shift;
    m.minus |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(isMinus))} << shift;
    m.high |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(x))} << shift;
  }
  return m;
}
#endif

#if defined(SONALT_WINDOWS_AVX512)
// What the window parser carries from one window to the next.
struct WindowState {
  std::uint32_t i;       // first byte of the next window; no number runs into it
  std::uint64_t k;       // steps left before the next progress step
  std::size_t outLen;    // bytes in the output block
  bool minus;            // the sign the next number gets
};

struct WindowTables {
  alignas(64) std::uint8_t iota[64];        // byte j: j
  alignas(64) std::uint8_t lane[4][64];     // byte 8n + j: 8r + n
  alignas(64) std::int8_t back[64];         // byte 8n + j: j - 7
  alignas(64) std::uint8_t weight[64];      // 10, 1, 10, 1, ...
};

constexpr WindowTables MakeWindowTables() {
  WindowTables t{};
  for (int j = 0; j < 64; ++j) {
    t.iota[j] = static_cast<std::uint8_t>(j);
    for (int r = 0; r < 4; ++r) t.lane[r][j] = static_cast<std::uint8_t>(8 * r + j / 8);
    t.back[j] = static_cast<std::int8_t>(j % 8 - 7);
    t.weight[j] = j % 2 == 0 ? 10 : 1;
  }
  return t;
}

constexpr WindowTables kWindowTables = MakeWindowTables();

// Whole 64-byte windows at a time, on processors with the 512-bit byte
// permutes and compresses. A window is taken while it holds no byte of
// 0x80 or above (so no double-byte character), fits the chunk, the output
// block and the steps before the next progress step; it ends before a digit
// run that reaches its last byte, so every number in it is complete and the
// next window starts where no number runs in. Each byte of a window is one
// step. The sign a number gets is the parity of the '-' in the gap before
// it (the first one after a number sets it, each further one toggles it),
// starting from the carried sign for the window's first number. Numbers are
// converted eight at a time: each is placed right-aligned in a 64-bit lane,
// at most its last eight digits, and a lane with a digit in front of its
// last limit ones is an over-long number, written saturated.
#if !defined(__clang__)
#pragma GCC diagnostic push
// GCC 12's headers start these intrinsics from an "undefined" register.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,lzcnt,popcnt"))) void ParseWindowsAvx512(
    const std::uint8_t* buf, std::uint32_t end, std::uint8_t* out, std::size_t outRoom, bool eight,
    WindowState& state) {
  const WindowTables& t = kWindowTables;
  const __m512i iota = _mm512_load_si512(t.iota);
  const __m512i back = _mm512_load_si512(t.back);
  const __m512i weight = _mm512_load_si512(t.weight);
  const __m512i hundred = _mm512_set1_epi32(0x00010064);  // 100, 1 per 16-bit pair
  const __m512i tenThousand = _mm512_set1_epi64(10000);
  const __m512i huge = _mm512_set1_epi64(99999999);
  const __m512i top = _mm512_set1_epi64(eight ? 255 : 32767);
  const __m512i bottom = _mm512_set1_epi64(eight ? 0 : 32768);  // magnitude of the most negative
  // Bit 8n + (7 - limit): lane n has more than limit digits.
  const std::uint64_t overLong = 0x0101010101010101ull << (eight ? 4 : 2);
  const std::size_t width = eight ? 1 : 2;

  std::uint32_t i = state.i;
  std::uint64_t k = state.k;
  std::size_t outLen = state.outLen;
  bool minus = state.minus;
  while (k >= 64 && std::uint64_t{i} + 64 <= end && outLen + 160 <= outRoom) {
    const __m512i x = _mm512_loadu_si512(buf + i);
    const __m512i d = _mm512_sub_epi8(x, _mm512_set1_epi8('0'));
    const std::uint64_t high = _mm512_movepi8_mask(x);
    const std::uint64_t digit = _mm512_cmplt_epu8_mask(d, _mm512_set1_epi8(10));
    const std::uint64_t dash = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('-'));
    const auto reaching = static_cast<unsigned>(std::countl_one(digit));
    if (high != 0 || reaching == 64) break;
    const unsigned cut = 64 - reaching;
    const std::uint64_t in = _bzhi_u64(~0ull, cut);
    const std::uint64_t starts = digit & ~(digit << 1) & in;
    const std::uint64_t lasts = digit & ~(digit >> 1) & in;
    const std::uint64_t ends = lasts << 1;  // the byte that ends each number
    const std::uint64_t dashIn = dash & in;
    const auto count = static_cast<unsigned>(std::popcount(starts));

    // Bit j of before: parity of the '-' among bytes [0, j).
    std::uint64_t before = dash;
    before ^= before << 1;
    before ^= before << 2;
    before ^= before << 4;
    before ^= before << 8;
    before ^= before << 16;
    before ^= before << 32;
    before <<= 1;
    const std::uint64_t signs =
        _pext_u64(before, starts) ^ (_pext_u64(before, ends) << 1) ^ static_cast<std::uint64_t>(minus);
    if (count == 0) {
      minus = minus != ((std::popcount(dashIn) & 1) != 0);
    } else {
      const unsigned lastEnd = 63 - static_cast<unsigned>(std::countl_zero(ends));
      minus = (std::popcount(dashIn & (~0ull << lastEnd)) & 1) != 0;
    }

    const __m512i lastAt = _mm512_maskz_compress_epi8(lasts, iota);
    const __m512i startAt = _mm512_maskz_compress_epi8(starts, iota);
    for (unsigned r = 0; r < 4; ++r) {
      if (r >= 2 && 8 * r >= count) break;  // two rounds always: most windows need them
      const __m512i lane = _mm512_load_si512(t.lane[r]);
      const __m512i at = _mm512_add_epi8(_mm512_permutexvar_epi8(lane, lastAt), back);
      const std::uint64_t valid = _mm512_cmpge_epi8_mask(at, _mm512_permutexvar_epi8(lane, startAt));
      const __m512i digits = _mm512_maskz_permutexvar_epi8(valid, at, d);
      const __m512i pairs = _mm512_maddubs_epi16(digits, weight);
      const __m512i quads = _mm512_madd_epi16(pairs, hundred);
      __m512i value = _mm512_add_epi64(_mm512_mul_epu32(quads, tenThousand), _mm512_srli_epi64(quads, 32));
      value = _mm512_mask_mov_epi64(value, static_cast<__mmask8>(_pext_u64(valid, overLong)), huge);
      const auto negative = static_cast<__mmask8>(signs >> (8 * r));
      std::uint8_t* const dst = out + outLen + std::size_t{8} * r * width;
      if (eight) {
        value = _mm512_maskz_min_epu64(static_cast<__mmask8>(~negative), value, top);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm512_cvtepi64_epi8(value));
      } else {
        value = _mm512_min_epu64(value, _mm512_mask_blend_epi64(negative, top, bottom));
        value = _mm512_mask_sub_epi64(value, negative, _mm512_setzero_si512(), value);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm512_cvtepi64_epi16(value));
      }
    }
    outLen += count * width;
    i += cut;
    k -= cut;
  }
  state = {i, k, outLen, minus};
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool HasWindowsAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                          __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                          __builtin_cpu_supports("popcnt");
  return has;
}
#endif

void TraceFileError(const FileException& error) {
  std::string text;
  FileErrorText(text, error);
  TraceOut(text);
}

}  // namespace

TextDecoder::TextDecoder(TextRunWindow* window, std::uint32_t readBuffSize)
    : ReadBuffSize(readBuffSize), window_(window) {
  ReadBuff.reset(new (std::nothrow) std::uint8_t[std::size_t{ReadBuffSize} + 1]);
  outBuff_.reset(new (std::nothrow) std::uint8_t[kOutBuffSize + 2]);  // a 16-bit store may pass the end by one
  if (!ReadBuff || !outBuff_) {
    TraceOut("※　メモリを確保できません。TextDecoder\n");
    return;
  }
  ReadBuff[ReadBuffSize] = 0;
}

int TextDecoder::TextDecodeRun(std::span<const std::string> inputPaths, std::string_view folder,
                               bool AutoSerialName, const CWaveHeader& header) {
  if (window_) window_->EnableControls(false);
  const int result = DecodeAllFiles(inputPaths, folder, AutoSerialName, header);
  if (window_) window_->EnableControls(true);
  return result;
}

int TextDecoder::DecodeAllFiles(std::span<const std::string> inputPaths, std::string_view folder,
                                bool AutoSerialName, const CWaveHeader& header) {
  Failures = 0;
  Skipped = 0;
  Stopped = false;
  const int n = static_cast<int>(inputPaths.size());
  if (n <= 0) return 0;
  if (window_) window_->SetPos(0);
  ProgSpan = 100.0 / n;

  for (const std::string& inputPath : inputPaths) {
    if (CancelRequest.load() != 0) Stopped = true;
    if (Stopped) break;
    std::string outPath = TextOutputPath(folder, inputPath);
    if (FileExists(outPath)) {
      if (AutoSerialName) {
        // No free name among (0)..(999): nothing was written for this input,
        // which the summary must not hide.
        if (!MakeFileNameSerialize(outPath, 0, 1000)) {
          const std::string line = NoSerialNameText(outPath);
          TraceOut(line);
          if (window_) window_->DispStrToStatus(line);
          ++Skipped;
          ++Failures;
          continue;
        }
      } else {
        const std::string question = TextWith(MessageId::overwriteQuestion, outPath);
        if (window_ == nullptr || !window_->AskOverwrite(question, outPath)) {
          ++Skipped;
          continue;
        }
      }
    }

    // The input first, by its full path: an output is created (or emptied)
    // only for an input that could be read.
    FileException error;
    std::unique_ptr<File> input = NewFile();
    if (!input->Open(inputPath, File::modeRead | File::shareDenyWrite | File::typeBinary, &error)) {
      if (window_) window_->OpenFailed(inputPath, error);
      ++Failures;
      continue;
    }
    std::unique_ptr<File> output = NewFile();
    if (!output->Open(outPath, File::modeCreate | File::modeWrite | File::shareDenyWrite | File::typeBinary, &error)) {
      if (window_) window_->OpenFailed(outPath, error);
      input->Abort();
      ++Failures;
      continue;
    }
    const bool ok = DecodeToOutput(*input, *output, header, inputPath) != 0 && !Stopped;
    if (!ok && !Stopped) ++Failures;
    if (window_) window_->FileDone(outPath, ok);
  }

  if (Stopped) {
    if (window_) window_->DispStrToStatus(Text(MessageId::decodeStopped));
    TraceOut(std::string(Text(MessageId::decodeStopped)) + "\n");
    return 0;
  }
  if (Failures > 0) {
    const std::string summary = FailedSummaryText(Failures);
    if (window_) window_->DispStrToStatus(summary);
    TraceOut(summary + "\n");
    return 0;
  }
  if (window_) window_->DispStrToStatus(DecodedSummaryText(n));
  return 1;
}

int TextDecoder::DecodeToOutput(File& input, File& output, const CWaveHeader& header,
                                const std::string& inputPath) {
  const std::string& outPath = output.GetFilePath();
  try {
    if (window_) window_->DispDoingFileTitle(NamePart(inputPath), outPath);
    output.Write(header.HeaderImage.data(), kPcmHeaderBytes);
    OutFile = &output;
    const int decoded = DecodeOneFile(&input);
    OutFile = nullptr;
    if (decoded == 0) {
      const std::string line = TextWith(MessageId::decodeFailed, inputPath);
      TraceOut(line);
      if (window_) window_->DispStrToStatus(line);
    }
    const int patched = AdjustHeadder(&output);
    input.Close();
    output.Close();
    return decoded != 0 && patched != 0;
  } catch (const FileException& error) {
    OutFile = nullptr;
    TraceFileError(error);
    const std::string line = TextWith(MessageId::outputWriteFailed, outPath);
    TraceOut(line);
    if (window_) window_->DispStrToStatus(line);
    input.Abort();
    output.Abort();
    return 0;
  }
}

int TextDecoder::DecodeOneFile(File* input) {
  if (input == nullptr || !ReadBuff || !outBuff_) {
    TraceOut("※　引数が無効。DecodeOneFile()\n");
    return 0;
  }
  width_ = TextResolution == 8 ? 1 : 2;
  std::uint64_t length = 0;
  try {
    length = input->GetLength();
    ResetOutput(OutFile != nullptr ? OutFile->GetPosition() : 0);
  } catch (const FileException& error) {
    TraceFileError(error);
    return 0;
  }
  ProgBase = static_cast<double>(window_ ? window_->GetPos() : 0);
  ReadTotal = 0;
  FileLength = length;

  std::uint64_t remaining = length;
  std::uint32_t CarryCount = 0;
  std::uint32_t got = LoadToBuff(input, 0, remaining);
  bool SkipDigits = false;
  int result = 1;
  while (got != 0 && result != 0) {
    const std::uint32_t old = CarryCount;
    result = ParseTextBuff(CarryCount, got + old, SkipDigits);
    ReadTotal += got;
    if (result == 0) break;
    std::memmove(ReadBuff.get(), ReadBuff.get() + got + old - CarryCount, CarryCount);
    if (CancelRequest.load() != 0) {
      Stopped = true;
      break;
    }
    got = LoadToBuff(input, CarryCount, remaining);
  }
  // The input ended inside a number: it is the last sample, as if a
  // separator followed (files that end without a line break keep it).
  // Not so at a stop, where the carry is only the number's start.
  if (result != 0 && CarryCount != 0 && !SkipDigits && !Stopped) {
    result = ConvAndWriteTextData(0, CarryCount, MinusFlag);
    MinusFlag = false;
  }
  if (!FlushOutput()) result = 0;

  const double end = std::min(ProgBase + ProgSpan, 100.0);
  if (window_) window_->SetPos(static_cast<int>(end));
  return result;
}

std::uint32_t TextDecoder::LoadToBuff(File* input, std::uint32_t carry, std::uint64_t& remaining) {
  const std::uint32_t space = ReadBuffSize - carry;
  std::uint32_t n = space;
  if (space > remaining) n = static_cast<std::uint32_t>(remaining);
  remaining -= n;
  std::uint8_t* const buf = ReadBuff.get();
  buf[carry + n] = 0;
  std::size_t got = 0;
  try {
    got = input->Read(buf + carry, n);
  } catch (const FileException&) {
    TraceOut("※　ファイル読みとりエラー LoadToBuff()\n");
    return 0;
  }
  // A file that shrank since its length was taken must not leave stale
  // bytes where the parser looks one byte past the chunk.
  buf[carry + got] = 0;
  return static_cast<std::uint32_t>(got);
}

void TextDecoder::Progress(std::uint32_t i) {
  if (FileLength == 0) return;
  const double position =
      ProgBase + static_cast<double>(ReadTotal + i + 1) * ProgSpan / static_cast<double>(FileLength);
  const auto pos = static_cast<std::uint32_t>(std::clamp(position, 0.0, 4294967295.0));
  if (pos == ProgPos) return;
  if (window_) window_->SetPos(static_cast<int>(std::min<std::uint32_t>(pos, 0x7FFFFFFF)));
  ProgPos = pos;
  char line[48];
  std::snprintf(line, sizeof line, "●　ProgPos=[%u]\n", pos);
  TraceOut(line);
}

int TextDecoder::ParseTextBuff(std::uint32_t& CarryCount, std::uint32_t end, bool& SkipDigits) {
  const std::uint8_t* const buf = ReadBuff.get();
  width_ = TextResolution == 8 ? 1 : 2;
  const bool eight = TextResolution == 8;
  const std::uint32_t limit = eight ? 3 : 5;
  std::uint32_t i = CarryCount;
  std::uint32_t digits = CarryCount;  // carried digits count as collected
  // The number's value is built while its digits are scanned; only numbers
  // of at most limit digits use it, so wrapping beyond that is harmless.
  std::uint32_t value = 0;
  for (std::uint32_t k = 0; k < CarryCount; ++k) value = value * 10 + (buf[k] - '0');
  bool minus = MinusFlag;
  int ok = 1;
  // Progress is recomputed on every (T+1)-th step; k counts the steps left
  // before the next such step.
  const std::uint64_t T = std::min<std::uint64_t>(FileLength, end) / 10;
  std::uint64_t k = T;

  // The output block is kept in locals here: stores through a byte pointer
  // would otherwise force the members to be reloaded after every sample.
  std::uint8_t* const out = outBuff_.get();
  std::size_t outLen = outLen_;
  std::size_t outRoom = outRoom_;
  const std::size_t width = width_;
  const auto emit = [&]() __attribute__((always_inline)) -> int {
    std::int32_t sample;
    if (digits > limit) {
      sample = eight ? (minus ? 0 : 255) : (minus ? -32768 : 32767);
    } else if (eight) {
      sample = minus ? 0 : static_cast<std::int32_t>(std::min<std::uint32_t>(value, 255));
    } else {
      const auto v = static_cast<std::int32_t>(value);
      sample = std::clamp(minus ? -v : v, -32768, 32767);
    }
    if (outLen + 2 > outRoom) [[unlikely]] {
      outLen_ = outLen;
      const int r = PutSampleSlow(sample);
      outLen = outLen_;
      outRoom = outRoom_;
      return r;
    }
    out[outLen] = static_cast<std::uint8_t>(sample);
    out[outLen + 1] = static_cast<std::uint8_t>(sample >> 8);
    outLen += width;
    return 1;
  };

#if defined(SONALT_WINDOWS_AVX512)
  const bool windows = HasWindowsAvx512();
#endif
  while (i < end) {
#if defined(SONALT_WINDOWS_AVX512)
    if (windows && digits == 0 && !SkipDigits) {
      WindowState state{i, k, outLen, minus};
      ParseWindowsAvx512(buf, end, out, outRoom, eight, state);
      if (state.i != i) {
        i = state.i;
        k = state.k;
        outLen = state.outLen;
        minus = state.minus;
        continue;
      }
    }
#endif
#if defined(__SSE2__)
    // 64 bytes at a time while they hold no double-byte character (no byte
    // of 0x80 or above), no over-long number is being skipped and no
    // progress step falls among them: each byte is then one step, and the
    // byte rules reduce to runs. The sign a number gets is the parity of
    // the '-' in the gap before it (the first one after a number sets it,
    // every further one toggles it), starting from the carried sign when
    // no number precedes the gap.
    if (!SkipDigits && k >= 64 && std::uint64_t{i} + 80 <= end && outLen + 130 <= outRoom) {
      const BlockMasks m = ClassifyBlock(buf + i);
      if (m.high == 0) {
        // P bit j: parity of the '-' among bytes [0, j].
        std::uint64_t p = m.minus;
        p ^= p << 1;
        p ^= p << 2;
        p ^= p << 4;
        p ^= p << 8;
        p ^= p << 16;
        p ^= p << 32;
        const std::uint64_t pp = p << 1;  // bit j: parity among [0, j), j < 64
        const auto gap = [pp](unsigned from, unsigned to) { return (((pp >> from) ^ (pp >> to)) & 1u) != 0; };
        const bool gapToEnd = (p >> 63) != 0;  // parity among [0, 64)
        const std::uint64_t notDigit = ~m.digits;
        // The block's at most 32 samples fit the output block (checked
        // above). An over-long number's value is taken as the largest, which
        // clamps to the saturated extreme.
        const auto put = [&](std::uint32_t v, bool neg) __attribute__((always_inline)) {
          std::int32_t sample;
          if (eight) {
            sample = neg ? 0 : static_cast<std::int32_t>(std::min<std::uint32_t>(v, 255));
          } else {
            const auto magnitude = static_cast<std::int32_t>(std::min<std::uint32_t>(v, 32767u + neg));
            sample = neg ? -magnitude : magnitude;
          }
          out[outLen] = static_cast<std::uint8_t>(sample);
          out[outLen + 1] = static_cast<std::uint8_t>(sample >> 8);
          outLen += width;
        };
        // Where numbers start: a digit after a non-digit (byte 0 only when
        // no number runs into the block).
        std::uint64_t starts = m.digits & ~((m.digits << 1) | (digits > 0 ? 1u : 0u));
        unsigned gapStart = 0;  // first byte of the current gap
        bool afterNumber = false;
        if (digits > 0) {
          // The number that runs into the block ends at its first non-digit.
          const auto e = static_cast<unsigned>(std::countr_zero(notDigit));
          if (e > 0) {
            const unsigned len = e < 8 ? e : 8;
            value = value * kPow10[len] + DigitsValue(buf + i, len);
            digits += e;
          }
          if (e < 64) {
            put(digits > limit ? 0xFFFFFFFFu : value, minus);
            digits = 0;
            gapStart = e;
            afterNumber = true;
          }
        }
        while (starts != 0) {
          const auto st = static_cast<unsigned>(std::countr_zero(starts));
          starts &= starts - 1;
          minus = afterNumber ? gap(gapStart, st) : (minus != gap(0, st));
          const unsigned e = std::min(64u, st + static_cast<unsigned>(std::countr_zero(notDigit >> st)));
          const unsigned run = e - st;
          value = DigitsValue(buf + i + st, run < 8 ? run : 8);
          if (e >= 64) {  // runs on into the next block
            digits = run;
            break;
          }
          put(run > limit ? 0xFFFFFFFFu : value, minus);
          gapStart = e;
          afterNumber = true;
        }
        if (digits == 0) {
          const bool tail = gapToEnd != (((pp >> gapStart) & 1u) != 0);  // parity among [gapStart, 64)
          minus = afterNumber ? tail : (minus != gapToEnd);
        }
        i += 64;
        k -= 64;
        continue;
      }
    }
#endif
    const std::uint8_t c = buf[i];
    if (IsDigitByte(c)) {
      if (digits == 0) value = 0;
      std::uint32_t j = i;
      do {
        value = value * 10 + (buf[j] - '0');
        ++j;
      } while (j < end && IsDigitByte(buf[j]));
      // Each digit is one step.
      std::uint64_t steps = j - i;
      std::uint32_t at = i;
      while (steps > k) {
        at += static_cast<std::uint32_t>(k);
        Progress(at);
        steps -= k + 1;
        ++at;
        k = T;
      }
      k -= steps;
      digits += j - i;
      i = j;
      continue;
    }
    if (k == 0) {
      Progress(i);
      k = T;
    } else {
      --k;
    }
    if (SkipDigits) {
      // The first non-digit after an over-long number's continuation ends it
      // and has no effect of its own.
      SkipDigits = false;
      minus = false;
      digits = 0;
      ++i;
      continue;
    }
    if (c == '-') {
      if (digits > 0) {
        ok = emit();
        minus = true;
        digits = 0;
      } else {
        minus = !minus;
      }
      ++i;
    } else if (IsSjisLeadByte(c) && IsSjisTrailByte(buf[i + 1])) {
      if (digits > 0) ok = emit();
      minus = false;
      digits = 0;
      i += 2;
    } else {
      if (digits > 0) {
        ok = emit();
        digits = 0;
        minus = false;
      }
      ++i;
    }
    if (ok == 0) break;
  }
  MinusFlag = minus;
  outLen_ = outLen;

  if (ok == 0) {
    CarryCount = 0;
    SkipDigits = false;
    return 0;
  }
  if (SkipDigits) {
    // The chunk held nothing but the over-long number's continuation: it
    // was written once already; keep dropping its digits.
    CarryCount = 0;
    return 1;
  }
  if (digits > limit) {
    CarryCount = 0;
    SkipDigits = true;
    return ConvAndWriteTextData(MinusFlag);
  }
  CarryCount = digits;
  return 1;
}

int TextDecoder::ConvAndWriteTextData(std::uint32_t start, std::uint32_t digits, bool negative) {
  const std::uint32_t limit = TextResolution == 8 ? 3 : 5;
  if (digits > limit) return ConvAndWriteTextData(negative);
  std::int32_t value = 0;
  for (std::uint32_t k = 0; k < digits; ++k) value = value * 10 + (ReadBuff[start + k] - '0');
  if (TextResolution == 8) return WriteDataToFile(negative ? 0 : std::min(value, 255));
  if (negative) value = -value;
  return WriteDataToFile(std::clamp(value, -32768, 32767));
}

int TextDecoder::ConvAndWriteTextData(bool negative) {
  if (TextResolution == 8) return WriteDataToFile(negative ? 0 : 255);
  return WriteDataToFile(negative ? -32768 : 32767);
}

int TextDecoder::WriteDataToFile(std::int32_t value) {
  width_ = TextResolution == 8 ? 1 : 2;
  return PutSample(value);
}

int TextDecoder::PutSampleSlow(std::int32_t value) {
  if (outLength_ + outLen_ + width_ > kMaxWavFileLength) {
    TraceOut("※　WAVファイルの大きさが上限を超えます。WriteDataToFile()\n");
    return 0;
  }
  if (outLen_ + width_ > kOutBuffSize && !FlushOutput()) return 0;
  outBuff_[outLen_] = static_cast<std::uint8_t>(value);
  outBuff_[outLen_ + 1] = static_cast<std::uint8_t>(value >> 8);
  outLen_ += width_;
  return 1;
}

void TextDecoder::ResetOutput(std::uint64_t length) {
  outLength_ = length;
  outLen_ = 0;
  outRoom_ = length >= kMaxWavFileLength ? 0 : std::min<std::uint64_t>(kOutBuffSize, kMaxWavFileLength - length);
}

int TextDecoder::FlushOutput() {
  if (outLen_ == 0) return 1;
  const std::size_t len = outLen_;
  ResetOutput(outLength_);
  try {
    if (OutFile == nullptr) throw FileException(FileException::invalidFile, 0, {});
    OutFile->Write(outBuff_.get(), len);
  } catch (const FileException&) {
    TraceOut("※　ファイルの書き込みに失敗。WriteDataToFile()\n");
    return 0;
  }
  SampleCount += len / width_;
  ResetOutput(outLength_ + len);
  return 1;
}

std::string TextDecoder::TextOutputPath(std::string_view folder, std::string_view inputPath) {
  return sonalt::TextOutputPath(folder, inputPath);
}

int TextDecoder::MakeFileNameSerialize(std::string& path, int StartNum, int MaxNum) {
  char line[512];
  if (StartNum > MaxNum) {
    std::snprintf(line, sizeof line,
                  "※　引数が無効。MakeFileNameSerialize()\n\tPath[ %08" PRIXPTR " ], iStartNum= %d, iMaxNum= %d\n",
                  reinterpret_cast<std::uintptr_t>(&path), StartNum, MaxNum);
    TraceOut(line);
    return 0;
  }
  // A name right below the root ("/New_a.wav") has its '/' at 0.
  if (FindLastChar(path, '/') < 0) {
    TraceOut("※　フルパス情報が異常です。MakeFileNameSerialize()\n\tStrFullPath[ " + path +
             " ], StartNum= " + std::to_string(StartNum) + ", MaxNum= " + std::to_string(MaxNum) + "\n");
    return 0;
  }
  std::string last = path;
  std::optional<std::string> serial = FirstFreeSerialPath(path, StartNum, MaxNum, &last);
  path = serial ? std::move(*serial) : std::move(last);
  return serial ? 1 : 0;
}

std::string TextDecoder::DecodedSummaryText(int files) {
  return TextWith(MessageId::textDecoded, std::to_string(files));
}

std::string TextDecoder::FailedSummaryText(int failures) {
  return TextWith(MessageId::textFailed, std::to_string(failures));
}

std::string TextDecoder::FinishedText() const {
  return TextWith(MessageId::textFinished, std::to_string(SampleCount));
}

}  // namespace sonalt
