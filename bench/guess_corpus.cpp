// The guess and the scan measured on the labelled corpus (scripts/make-corpus):
//   guess_corpus CORPUS_DIR [--split tune|held] [--pieces N] [--negatives N]
//                [--scan-mib N] [--threads N] [--seed N]
//   guess_corpus CORPUS_DIR --write FILE --mib N   (a host file with pieces,
//                for the speed runs of bench/run.sh; labels on stdout)
// Each piece: a sound of the split, 1..3 s, one of every format, 1..8
// channels, half of them at a bit phase 1..7, a random gain, with random
// leading host bytes, written into the bytes of a real host file; MS-ADPCM
// pieces (sox's, 1 or 2 channels) on byte bounds, for the guess only. Prints
// top-1 / top-3, the confusion table (true format x guessed format of
// top-1), the non-audio rate of host data, and the scan's figures.
// GUESS_TRACE=1 also prints each piece and where its true reading ranked.

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/guess/guess.h"
#include "core/guess/scan.h"
#include "tests/core/guess/labelled_corpus.h"

using namespace sonalt;
using namespace sonalt::corpus;

namespace {

// Run settings and their defaults. A count of 0 for Pieces, Negatives or ScanMib leaves that
// measurement out, and a non-empty Write replaces all three with writing a file.
struct Options {
  std::string Dir;
  bool Held = true;
  unsigned Pieces = 1400;
  unsigned Negatives = 500;
  unsigned ScanMib = 256;
  unsigned Threads = 4;
  std::uint64_t Seed = 23;
  std::string Write;
  unsigned WriteMib = 0;
};

// Ground truth for one placed sound. Bit, Start and End count from the start of the buffer, and
// End is exclusive. From points into the sounds loaded by main, which have to outlive its use.
struct Piece {
  Reading Format;       // with Channels
  std::uint64_t Bit = 0;  // first sample's stream bit in the buffer
  std::uint64_t Start = 0, End = 0;  // bytes it touches
  const Sound* From = nullptr;
};

// Every format of AllFormats, and MS-ADPCM (by sox, 1 or 2 channels, on
// byte bounds).
std::vector<Reading> PieceFormats() {
  std::vector<Reading> formats = AllFormats();
  Reading adpcm;
  adpcm.Encoding = SampleEncoding::adpcm;
  adpcm.Bits = 4;
  formats.push_back(adpcm);
  return formats;
}

// One piece: its bytes placed into buffer at `at` (bytes), phase bits on;
// MS-ADPCM among the formats where asked (the scan does not look for it).
Piece MakePiece(const std::vector<const Sound*>& sounds, std::mt19937_64& rng, std::vector<std::uint8_t>& buffer,
                std::uint64_t at, double seconds, bool withAdpcm) {
  const std::vector<Reading> formats = withAdpcm ? PieceFormats() : AllFormats();
  // The draws from rng follow a fixed order, so a seed repeats the same piece; another draw added
  // in between changes what comes after it. sounds must not be empty.
  const Sound& s = *sounds[rng() % sounds.size()];
  Reading f = formats[rng() % formats.size()];
  const bool adpcm = f.Encoding == SampleEncoding::adpcm;
  f.Channels = static_cast<std::uint16_t>(1 + rng() % (adpcm ? 2 : 8));
  // A sound shorter than the wanted time is used whole from frame 0; a longer one is cut at a
  // random place where all the frames fit.
  const std::size_t frames = std::min<std::size_t>(s.Frames(), static_cast<std::size_t>(seconds * s.Rate));
  const std::size_t first = s.Frames() > frames ? rng() % (s.Frames() - frames) : 0;
  const double gain = 0.1 + 0.9 * std::uniform_real_distribution<double>(0, 1)(rng);
  const std::vector<std::uint8_t> bytes = adpcm ? EncodeAdpcm(s, f, first, frames, gain) : Encode(s, f, first, frames, gain);
  // Ends the whole program, even when called on a worker thread; going on would score a piece that
  // has no bytes.
  if (bytes.empty()) {
    std::fprintf(stderr, "guess_corpus: sox could not encode MS-ADPCM\n");
    std::exit(1);
  }
  // MS-ADPCM takes phase 0 without a further draw. Of the others about half get 0, and the rest
  // get 1..7 by a second draw.
  const unsigned phase = adpcm || rng() % 2 == 0 ? 0 : 1 + rng() % 7;
  // Shifted data spills into one more byte. At byte 1000 with phase 3 and 500 encoded bytes, Bit
  // is 8003, Start 1000 and End 1501; with phase 0 End is 1500.
  Piece p{f, 8 * at + phase, at, at + bytes.size() + (phase ? 1 : 0), &s};
  PlaceBits(buffer, p.Bit, bytes);
  return p;
}

// Joins data of randomly chosen host files until the wanted size is reached, as one HostBytes call
// may give less than it was asked for.
std::vector<std::uint8_t> HostChunk(const std::vector<Host>& hosts, std::mt19937_64& rng, std::size_t bytes) {
  std::vector<std::uint8_t> out;
  while (out.size() < bytes) {
    const std::vector<std::uint8_t> more = HostBytes(hosts[rng() % hosts.size()], bytes - out.size(), rng);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

// Worker threads take piece numbers from next, and each piece gets a generator seeded by its own
// number, so the totals do not depend on the thread count or on who finishes first. The tallies
// are shared and change under lock; the guesses themselves run outside it.
void Accuracy(const Options& o, const std::vector<const Sound*>& sounds, const std::vector<Host>& hosts) {
  std::atomic<unsigned> next{0};
  std::mutex lock;
  unsigned top1 = 0, top3 = 0, flagged = 0, total = 0;
  unsigned others = 0, othersTop1 = 0, othersPlain1 = 0, othersFlagged = 0, othersPlainFlagged = 0;
  std::map<std::string, std::map<std::string, unsigned>> confusion;
  std::map<std::string, std::pair<unsigned, unsigned>> byKind;  // format: right, all
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < o.Threads; ++t) {
    workers.emplace_back([&, t] {
      for (unsigned i; (i = next++) < o.Pieces;) {
        std::mt19937_64 rng(o.Seed * 1000003 + i);
        const double seconds = 1.0 + 2.0 * std::uniform_real_distribution<double>(0, 1)(rng);
        const std::uint64_t lead = rng() % 1000;
        std::vector<std::uint8_t> buffer = HostChunk(hosts, rng, 64 * 1024);
        // from below always comes to 24, so the guessed range begins at byte 24 and the sound lies
        // lead bytes (0..999) into it. With lead 500 the sound starts at byte 524. The range ends
        // with the sound: no host data follows it.
        const std::uint64_t at = lead + 24;
        const Piece p = MakePiece(sounds, rng, buffer, at, seconds, true);
        const std::uint64_t from = at - lead;
        const std::span<const std::uint8_t> range(buffer.data() + from, p.End - from);
        // from goes along so that the readings' positions count from the buffer's start, as p.Bit
        // does in SameReading.
        Guess g = GuessBytes(range, from, 0);
        // The same windows with MS-ADPCM left out: what scoring it costs the rest.
        std::vector<std::span<const std::uint8_t>> windows;
        for (const ByteWindow& w : GuessWindows(range.size())) windows.push_back(range.subspan(w.Offset, w.Length));
        const Guess plain = GuessReadings(windows, from, 1);
        const bool plain1 = !plain.Ranked.empty() && SameReading(plain.Ranked[0].Reading, p.Format, p.Bit);
        if (std::getenv("GUESS_TRACE")) {
          // Reports a true reading that came second or lower; the first match is enough. This
          // needs the full ranking, so it runs before the cut to three.
          for (std::size_t k = 0; k < g.Ranked.size(); ++k)
            if (SameReading(g.Ranked[k].Reading, p.Format, p.Bit) && k > 0) {
              // Released at the break, before the lock further down is taken: one thread must not
              // lock a std::mutex twice.
              std::lock_guard<std::mutex> hold(lock);
              std::printf("truth %s ch%u rank %zu score %.3f smooth %.2f signal %d phase %llu\n", FormatName(p.Format).c_str(),
                          p.Format.Channels, k, g.Ranked[k].Score, g.Ranked[k].Smoothness, g.Ranked[k].Signal,
                          static_cast<unsigned long long>(p.Bit % 8));
              break;
            }
        }
        if (g.Ranked.size() > 3) g.Ranked.resize(3);
        const bool r1 = !g.Ranked.empty() && SameReading(g.Ranked[0].Reading, p.Format, p.Bit);
        bool r3 = false;
        for (const Hypothesis& h : g.Ranked) r3 = r3 || SameReading(h.Reading, p.Format, p.Bit);
        std::lock_guard<std::mutex> hold(lock);
        if (std::getenv("GUESS_TRACE") && !g.Ranked.empty())
          std::printf("pos %s %s ch%u/%u got %s ch%u/%u score %.3f smooth %.2f %s %s %s\n", FormatName(p.Format).c_str(), p.From->Name.c_str(),
                      p.Format.Channels, p.Format.BlockAlign, FormatName(g.Ranked[0].Reading).c_str(),
                      g.Ranked[0].Reading.Channels, g.Ranked[0].Reading.BlockAlign, g.Ranked[0].Score,
                      g.Ranked[0].Smoothness, r1 ? "right" : "WRONG", g.Audio ? "" : "NOTAUDIO", r3 ? "" : "NOT3");
        ++total;
        // The guess without MS-ADPCM could not be right on an MS-ADPCM piece, so the two guesses
        // are compared on the other formats alone.
        if (p.Format.Encoding != SampleEncoding::adpcm) {
          ++others;
          othersTop1 += r1;
          othersPlain1 += plain1;
          othersFlagged += g.Audio;
          othersPlainFlagged += plain.Audio;
        }
        top1 += r1;
        top3 += r3;
        flagged += g.Audio;
        const std::string truth = FormatName(p.Format);
        std::string got = g.Ranked.empty() ? "none" : FormatName(g.Ranked[0].Reading);
        // Without this a guess with the right format but wrong channels or alignment would land on
        // the table's diagonal and look correct.
        if (!r1 && got == truth) got = "same-other";  // channels or alignment off
        ++confusion[truth][got];
        auto& k = byKind[truth];
        k.first += r1;
        ++k.second;
      }
      (void)t;
    });
  }
  // From here on the workers are gone and the tallies are read without the lock.
  for (auto& w : workers) w.join();
  std::printf("pieces %u: top-1 %.1f %%, top-3 %.1f %%, flagged audio %.1f %%\n", total, 100.0 * top1 / total,
              100.0 * top3 / total, 100.0 * flagged / total);
  std::printf("the other formats' %u pieces: top-1 %.1f %% (%.1f %% with MS-ADPCM not scored), flagged audio %.1f %% "
              "(%.1f %%)\n",
              others, 100.0 * othersTop1 / std::max(others, 1u), 100.0 * othersPlain1 / std::max(others, 1u),
              100.0 * othersFlagged / std::max(others, 1u), 100.0 * othersPlainFlagged / std::max(others, 1u));
  std::vector<std::string> names;
  for (const Reading& f : PieceFormats()) names.push_back(FormatName(f));
  std::printf("\n| true \\ top-1 |");
  for (const auto& n : names) std::printf(" %s |", n.c_str());
  std::printf(" fmt right, ch/align off | top-1 |\n|---|");
  // One separator per format and two for the closing columns: 10 formats give 12 here, besides the
  // one for the row names.
  for (std::size_t i = 0; i <= names.size() + 1; ++i) std::printf("---|");
  std::printf("\n");
  // Lookups with [] add zero entries for pairs that did not come up, which then print as blanks.
  // Pieces with no ranked reading are filed under "none", which has no column, so a row may add up
  // to less than its pieces.
  for (const auto& t : names) {
    std::printf("| %s |", t.c_str());
    for (const auto& g : names) {
      const unsigned n = confusion[t][g];
      std::printf(" %s |", n ? std::to_string(n).c_str() : "");
    }
    const auto& k = byKind[t];
    std::printf(" %u | %.0f %% |\n", confusion[t]["same-other"], k.second ? 100.0 * k.first / k.second : 0.0);
  }
}

// Feeds the guess data without sound, so a report of audio is a false alarm. Work is shared out
// and seeded by number as in Accuracy.
void Negatives(const Options& o, const std::vector<Host>& hosts) {
  std::map<std::string, std::pair<unsigned, unsigned>> byKind;  // flagged, all
  unsigned plainFlagged = 0, adpcmFlagged = 0;
  std::mutex lock;
  std::atomic<unsigned> next{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < o.Threads; ++t) {
    workers.emplace_back([&] {
      for (unsigned i; (i = next++) < o.Negatives;) {
        std::mt19937_64 rng(o.Seed * 7919 + i);
        const std::size_t bytes = 8192 + rng() % (1024 * 1024);
        std::vector<std::uint8_t> data;
        std::string kind;
        // One in six inputs is pure random bytes: with the default 500 that is 83 of them, numbers
        // 5, 11 and so on to 497.
        if (i % 6 == 5) {
          kind = "random";
          data.resize(bytes);
          for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        } else {
          const Host& h = hosts[rng() % hosts.size()];
          kind = h.Kind;
          data = HostBytes(h, bytes, rng);
        }
        const Guess g = GuessBytes(data, 0, 1);
        std::vector<std::span<const std::uint8_t>> windows;
        for (const ByteWindow& w : GuessWindows(data.size()))
          windows.push_back(std::span<const std::uint8_t>(data).subspan(w.Offset, w.Length));
        const bool plainAudio = GuessReadings(windows, 0, 1).Audio;
        std::lock_guard<std::mutex> hold(lock);
        plainFlagged += plainAudio;
        // Ranked[0] is read only after Audio holds, since the ranking can be empty.
        adpcmFlagged += g.Audio && g.Ranked[0].Reading.Encoding == SampleEncoding::adpcm;
        if (std::getenv("GUESS_TRACE") && !g.Ranked.empty())
          std::printf("neg %s %s ch%u score %.3f smooth %.2f %s\n", kind.c_str(), FormatName(g.Ranked[0].Reading).c_str(),
                      g.Ranked[0].Reading.Channels, g.Ranked[0].Score, g.Ranked[0].Smoothness, g.Audio ? "AUDIO" : "");
        byKind[kind].first += g.Audio;
        ++byKind[kind].second;
      }
    });
  }
  for (auto& w : workers) w.join();
  unsigned flagged = 0, all = 0;
  std::printf("\nno sound, reported audio:");
  for (const auto& [kind, n] : byKind) {
    std::printf(" %s %u/%u;", kind.c_str(), n.first, n.second);
    flagged += n.first;
    all += n.second;
  }
  // The percentages are the share rightly left unreported: 10 flagged out of 500 prints 98.0 %.
  std::printf(" all %.1f %% reported \"audio\": false (%.1f %% with MS-ADPCM not scored; %u taken for MS-ADPCM)\n",
              100.0 * (all - flagged) / all, 100.0 * (all - plainFlagged) / all, adpcmFlagged);
}

// A host file of mib MiB with pieces placed at random; returns the pieces.
std::vector<Piece> ScanFile(const Options& o, unsigned mib, const std::vector<const Sound*>& sounds,
                            const std::vector<Host>& hosts, std::vector<std::uint8_t>& buffer) {
  std::mt19937_64 rng(o.Seed * 31337);
  buffer.clear();
  while (buffer.size() < std::size_t{mib} << 20) {
    const std::vector<std::uint8_t> chunk = HostChunk(hosts, rng, 65536 + rng() % (4u << 20));
    buffer.insert(buffer.end(), chunk.begin(), chunk.end());
  }
  buffer.resize(std::size_t{mib} << 20);
  std::vector<Piece> pieces;
  // One piece about every 2 MiB, apart from each other.
  std::uint64_t at = rng() % (1 << 20);
  // No piece starts in the last 4 MiB, so a file of 4 MiB or less gets none.
  while (at + (4u << 20) < buffer.size()) {
    std::vector<std::uint8_t> bytes;
    const double seconds = 1.0 + 2.0 * std::uniform_real_distribution<double>(0, 1)(rng);
    Piece p = MakePiece(sounds, rng, buffer, at, seconds, false);
    pieces.push_back(p);
    // The next piece starts 256 KiB to just under 3.25 MiB after this one's end, so pieces cannot
    // overlap.
    at = p.End + (256u << 10) + rng() % (3u << 20);
  }
  return pieces;
}

// Times the two steps of the scan, the block looks and then the regions built from them, and
// compares both with the placed pieces.
void Scan(const Options& o, const std::vector<const Sound*>& sounds, const std::vector<Host>& hosts) {
  std::vector<std::uint8_t> buffer;
  const std::vector<Piece> pieces = ScanFile(o, o.ScanMib, sounds, hosts, buffer);
  std::vector<BlockLook> looks;
  const auto t0 = std::chrono::steady_clock::now();
  ClassifyBlocks(buffer, looks);
  const auto t1 = std::chrono::steady_clock::now();
  RegionBuilder builder;
  builder.Add(looks);
  MemorySource source(buffer);
  const std::vector<Region> regions = BuildRegions(builder, buffer.size(), source, 1, o.Threads);
  const auto t2 = std::chrono::steady_clock::now();
  // How much the pre-filter passes on: the blocks of pieces and of host data that look like audio.
  std::vector<bool> inPiece(looks.size());
  // A block counts as the piece's even if the piece touches just one byte of it.
  for (const Piece& p : pieces)
    for (std::uint64_t b = p.Start / kScanBlockBytes; b * kScanBlockBytes < p.End && b < looks.size(); ++b) inPiece[b] = true;
  std::uint64_t pieceBlocks = 0, pieceMaybe = 0, hostBlocks = 0, hostMaybe = 0;
  for (std::size_t b = 0; b < looks.size(); ++b) {
    (inPiece[b] ? pieceBlocks : hostBlocks) += 1;
    (inPiece[b] ? pieceMaybe : hostMaybe) += looks[b].Kind == BlockKind::audio;
  }
  std::printf("\nscan: block looks %.2f s, regions %.2f s (one thread); maybe audio: %.1f %% of the pieces' blocks, "
              "%.2f %% of the host's\n",
              std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count(),
              100.0 * pieceMaybe / std::max<std::uint64_t>(pieceBlocks, 1), 100.0 * hostMaybe / std::max<std::uint64_t>(hostBlocks, 1));
  unsigned found = 0, right = 0, falseRegions = 0;
  std::uint64_t pieceBytes = 0;
  for (const Piece& p : pieces) pieceBytes += p.End - p.Start;
  // A piece is found when one audio region matches it at both ends; the break keeps it from
  // counting twice. Whether the reading is right is counted apart.
  for (const Piece& p : pieces) {
    for (const Region& r : regions) {
      if (r.Kind != RegionKind::audio) continue;
      // Subtracts the smaller from the larger because unsigned values would wrap. 1000 and 5096
      // are near, 1000 and 5097 are not.
      const auto near = [](std::uint64_t a, std::uint64_t b) { return (a > b ? a - b : b - a) <= 4096; };
      if (near(r.Start, p.Start) && near(r.End, p.End)) {
        ++found;
        right += SameReading(*r.Best, p.Format, p.Bit);
        break;
      }
    }
  }
  if (std::getenv("GUESS_TRACE")) {
    for (const Piece& p : pieces) {
      unsigned maybe = 0, blocks = 0;
      for (std::uint64_t b = p.Start / kScanBlockBytes; b * kScanBlockBytes < p.End; ++b, ++blocks)
        maybe += looks[b].Kind == BlockKind::audio;
      std::printf("piece %s ch%u phase %llu [%llu, %llu) maybe %u/%u:", FormatName(p.Format).c_str(), p.Format.Channels,
                  static_cast<unsigned long long>(p.Bit % 8), static_cast<unsigned long long>(p.Start),
                  static_cast<unsigned long long>(p.End), maybe, blocks);
      // Lists regions of any kind that overlap the piece or lie within 8 KiB of it. The margin is
      // added, not subtracted, since a start below 8192 would wrap.
      for (const Region& r : regions)
        if (r.Start < p.End + 8192 && p.Start < r.End + 8192)
          std::printf(" %s[%llu,%llu)%s%s", RegionKindName(r.Kind), static_cast<unsigned long long>(r.Start),
                      static_cast<unsigned long long>(r.End), r.Best ? FormatName(*r.Best).c_str() : "",
                      r.Best ? (" score " + std::to_string(r.Score)).c_str() : "");
      std::printf("\n");
    }
  }
  for (const Region& r : regions) {
    if (r.Kind != RegionKind::audio) continue;
    // A region that overlaps a piece but misses one of its ends by too much counts neither as
    // found nor as false.
    const bool overlaps = std::any_of(pieces.begin(), pieces.end(),
                                      [&](const Piece& p) { return r.Start < p.End && p.Start < r.End; });
    falseRegions += !overlaps;
    if (!overlaps && std::getenv("GUESS_TRACE"))
      std::printf("false [%llu, %llu) %s ch%u score %.3f\n", static_cast<unsigned long long>(r.Start),
                  static_cast<unsigned long long>(r.End), FormatName(*r.Best).c_str(), r.Best->Channels, r.Score);
  }
  // False regions lie in host data, so the pieces' bytes leave the rate's base: 4 false regions in
  // 256 MiB with 56 MiB of pieces are 4 per 200 MiB, printed as 2.00.
  const double hostMib = static_cast<double>(buffer.size() - pieceBytes) / (1 << 20);
  std::printf("\nscan of %u MiB, %zu pieces: found %.1f %% (both ends within 4 KiB; reading right in %u), "
              "%u false audio regions = %.2f per 100 MiB of host data\n",
              o.ScanMib, pieces.size(), 100.0 * found / pieces.size(), right, falseRegions,
              100.0 * falseRegions / hostMib);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (argc < 2) {
    std::fprintf(stderr, "usage: guess_corpus CORPUS_DIR [--split tune|held] [--pieces N] ...\n");
    return 2;
  }
  o.Dir = argv[1];
  // Options come in name and value pairs. A last name without a value, and an unknown name with
  // its value, are passed over silently.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    // Any value other than held picks the tuning sounds.
    if (a == "--split") o.Held = v == "held";
    else if (a == "--pieces") o.Pieces = std::stoul(v);
    else if (a == "--negatives") o.Negatives = std::stoul(v);
    else if (a == "--scan-mib") o.ScanMib = std::stoul(v);
    else if (a == "--threads") o.Threads = std::max(1ul, std::stoul(v));
    else if (a == "--seed") o.Seed = std::stoull(v);
    else if (a == "--write") o.Write = v;
    else if (a == "--mib") o.WriteMib = std::stoul(v);
  }
  // sounds and the pieces point into all, so it must stay unchanged until the end.
  const std::vector<Sound> all = LoadSounds(o.Dir);
  std::vector<const Sound*> sounds;
  for (const Sound& s : all)
    if (HeldOut(s.Name) == o.Held) sounds.push_back(&s);
  if (sounds.empty()) {
    std::fprintf(stderr, "guess_corpus: no sounds in %s/sources.tsv (run scripts/make-corpus)\n", o.Dir.c_str());
    return 1;
  }
  std::mt19937_64 rng(o.Seed);
  const std::vector<Host> hosts = FindHosts(200, rng);
  // Returns before the summary line below, so stdout carries the labels alone: start, end and
  // format, one piece to a line.
  if (!o.Write.empty()) {
    std::vector<std::uint8_t> buffer;
    const std::vector<Piece> pieces = ScanFile(o, o.WriteMib, sounds, hosts, buffer);
    std::ofstream(o.Write, std::ios::binary).write(reinterpret_cast<const char*>(buffer.data()),
                                                   static_cast<std::streamsize>(buffer.size()));
    for (const Piece& p : pieces) std::printf("%llu %llu %s\n", static_cast<unsigned long long>(p.Start),
                                              static_cast<unsigned long long>(p.End), FormatName(p.Format).c_str());
    return 0;
  }
  std::printf("%s split: %zu sounds, %zu host files\n", o.Held ? "held-out" : "tuning", sounds.size(), hosts.size());
  if (o.Pieces) Accuracy(o, sounds, hosts);
  if (o.Negatives) Negatives(o, hosts);
  if (o.ScanMib) Scan(o, sounds, hosts);
  return 0;
}
