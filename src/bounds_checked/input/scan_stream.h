// The source an input engine reads from: a memory string, a file read in blocks, or a file (or standard
// input) read one character at a time.
#ifndef ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_STREAM_H
#define ROTATE_CROP_BOUNDS_CHECKED_INPUT_SCAN_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "rotate_crop/bounds_checked.h"

struct SecScanStream {
    uint32_t flags;
    char* base;          // block buffer of a block-read file (null until the first read)
    const void* cursor;  // next character of a memory string or of the block buffer
    uint64_t count;      // characters left at cursor
    FILE* file;
    uint64_t consumed;   // bytes taken from the file through the block buffer (a dropped byte-order mark counts)
    int64_t origin;      // file position when reading began
};

namespace QoC {
namespace scan {

constexpr uint32_t kFromString = 1;
constexpr uint32_t kFromFileBlocks = 2;
constexpr uint32_t kFromFileChars = 4;
constexpr uint32_t kBlockAllocated = 8;

constexpr size_t kBlockSize = 1024;
// Returned by the readers when the source has nothing more.
constexpr long kEndOfInput = -1;

// A memory string of count characters (char or wchar_t, as the engine that reads it).
SecScanStream StringSource(const void* text, size_t count);
// A file: read in blocks when its position can be told, else one character at a time.
SecScanStream FileSource(FILE* file);
// A file read one character at a time (standard input, or a narrow scan of a stream that cannot seek).
SecScanStream CharFileSource(FILE* file);

long ReadNarrow(SecScanStream* stream);
void UnreadNarrow(SecScanStream* stream, long c);
long ReadWide(SecScanStream* stream);
void UnreadWide(SecScanStream* stream, long c);

// Ends a scan: a block-read file is put back right after the last character the scan used and the block
// buffer is freed.
void CloseSource(SecScanStream* stream);

}  // namespace scan
}  // namespace QoC

#endif
