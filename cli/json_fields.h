#pragma once
// The names of every field and fixed value in the JSON that sonalt-cli
// prints for scripts (--json, info --json), in one place: a script reads
// the same name for the same thing from every command. A name once
// printed is a promise; add new ones, never rename.

#include <string_view>

namespace sonalt::cli::json {

// One object per input file of convert, text and restore.
inline constexpr std::string_view kCommand = "command";        // "convert", "text", "restore"
inline constexpr std::string_view kInput = "input";            // the path as given or found ("-": standard input)
inline constexpr std::string_view kOutput = "output";          // the path written or to write; null: none
inline constexpr std::string_view kOutcome = "outcome";        // one of the outcome values below
inline constexpr std::string_view kCause = "cause";            // the message of a skip or failure; null when written
inline constexpr std::string_view kInputBytes = "input_bytes";    // the input's size, when known
inline constexpr std::string_view kOutputBytes = "output_bytes";  // bytes written to the output
inline constexpr std::string_view kSerialName = "serial_name";    // true when a serial name "(n)" was taken
inline constexpr std::string_view kDryRun = "dry_run";            // true: decided, nothing written
inline constexpr std::string_view kFormat = "format";             // an object of the format fields below

// The format: of a conversion's output, or what a file declares.
inline constexpr std::string_view kContainer = "container";    // "wav", "rf64", "aiff", "aifc"
inline constexpr std::string_view kEncoding = "encoding";      // "pcm", "adpcm", "ulaw", "alaw", "float", or the tag
inline constexpr std::string_view kFormatTag = "format_tag";   // the fmt chunk's number
inline constexpr std::string_view kChannels = "channels";
inline constexpr std::string_view kBits = "bits";
inline constexpr std::string_view kSampleRate = "sample_rate";
inline constexpr std::string_view kByteRate = "byte_rate";
inline constexpr std::string_view kBlockAlign = "block_align";

// info: what a WAV, RF64 or AIFF file declares.
inline constexpr std::string_view kFile = "file";
inline constexpr std::string_view kFileBytes = "file_bytes";
inline constexpr std::string_view kChunks = "chunks";          // an array of objects:
inline constexpr std::string_view kChunkId = "id";             //   the four characters
inline constexpr std::string_view kChunkOffset = "offset";     //   where its header starts
inline constexpr std::string_view kChunkSize = "size";         //   the size it declares
inline constexpr std::string_view kDataOffset = "data_offset"; // the first byte of the sound data
inline constexpr std::string_view kDataBytes = "data_bytes";   // the data size declared
inline constexpr std::string_view kDataBytesPresent = "data_bytes_present";  // what the file holds of it
inline constexpr std::string_view kDataSizeAgrees = "data_size_agrees";
inline constexpr std::string_view kFrames = "frames";
inline constexpr std::string_view kDurationSeconds = "duration_seconds";
inline constexpr std::string_view kRestoreNeedsLength = "restore_needs_length";
inline constexpr std::string_view kError = "error";            // a file info could not read: why

// guess and scan: one object per file, kFile its name.
inline constexpr std::string_view kSize = "size";                // the file's bytes
inline constexpr std::string_view kAudio = "audio";              // guess: the best reading sounds like a signal
inline constexpr std::string_view kHypotheses = "hypotheses";    // guess: best first, objects of:
inline constexpr std::string_view kSigned = "signed";            //   with kEncoding, kBits, kChannels
inline constexpr std::string_view kByteOrder = "byte_order";     //   "little", "big"
inline constexpr std::string_view kSkip = "skip";                //   leading bytes of the file
inline constexpr std::string_view kOffsetBits = "offset_bits";   //   the bit delay
inline constexpr std::string_view kScore = "score";              //   0..1
inline constexpr std::string_view kOptions = "options";          //   the command-line words that convert or play it
inline constexpr std::string_view kRegions = "regions";          // scan: in order, objects of:
inline constexpr std::string_view kStart = "start";              //   first byte
inline constexpr std::string_view kEnd = "end";                  //   one past the last
inline constexpr std::string_view kKind = "kind";                //   "audio", "zeros", "text", "compressed", "other"
inline constexpr std::string_view kHypothesis = "hypothesis";    //   audio: its best reading, as a guess's

// The outcome values.
inline constexpr std::string_view kWritten = "written";
inline constexpr std::string_view kSkipped = "skipped";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kStopped = "stopped";

}  // namespace sonalt::cli::json
