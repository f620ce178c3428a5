/*
 * Serves characters one at a time, with push-back, from a memory string, a file read in blocks or
 * a file read through stdio. A source function fills a SecScanStream, whose flags then choose the
 * branch in the read and unread functions. Strings and block-read files share cursor and count, so
 * an unread there only steps the cursor back. Block reads run ahead of the scan, so CloseSource
 * has to come last to restore the file position.
 */
#include "bounds_checked/input/scan_stream.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace QoC {
namespace scan {
namespace {

// The block holds one block of the file and a few spare bytes.
constexpr size_t kBlockAllocation = kBlockSize + 4;
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

SecScanStream EmptySource(uint32_t flags)
{
    SecScanStream stream{};
    stream.flags = flags;
    return stream;
}

// Reads the next block of the file; false when the file has nothing more or the block cannot be had.
bool FillBlock(SecScanStream* stream)
{
    // Allocated on the first read and reused for later blocks; the flag tells CloseSource that
    // there is a buffer to free.
    if (stream->base == nullptr) {
        stream->base = static_cast<char*>(malloc(kBlockAllocation));
        if (stream->base == nullptr) {
            return false;
        }
        stream->flags |= kBlockAllocated;
    }
    size_t got = fread(stream->base, 1, kBlockSize, stream->file);
    const char* start = stream->base;
    // A UTF-8 byte-order mark at the very start of the file is not text.
    if (stream->origin == 0 && stream->consumed == 0 && got >= sizeof(kByteOrderMark) &&
        memcmp(start, kByteOrderMark, sizeof(kByteOrderMark)) == 0) {
        start += sizeof(kByteOrderMark);
        got -= sizeof(kByteOrderMark);
        // The mark counts as consumed so that the closing seek lands after it: with two characters
        // read, the position becomes 0 + 3 + 2 = 5.
        stream->consumed = sizeof(kByteOrderMark);
    }
    stream->cursor = start;
    stream->count = got;
    return got != 0;
}

long ReadBlockByte(SecScanStream* stream)
{
    if (stream->count == 0 && !FillBlock(stream)) {
        return kEndOfInput;
    }
    // Read as unsigned, so a byte FF comes back as 255 and cannot be mistaken for kEndOfInput,
    // which is -1.
    const unsigned char* at = static_cast<const unsigned char*>(stream->cursor);
    stream->cursor = at + 1;
    --stream->count;
    ++stream->consumed;
    return *at;
}

}  // namespace

SecScanStream StringSource(const void* text, size_t count)
{
    SecScanStream stream = EmptySource(kFromString);
    stream.cursor = text;
    stream.count = count;
    return stream;
}

SecScanStream CharFileSource(FILE* file)
{
    SecScanStream stream = EmptySource(kFromFileChars);
    stream.file = file;
    return stream;
}

SecScanStream FileSource(FILE* file)
{
    long origin = ftell(file);
    // Without a known starting position, CloseSource could not undo the read-ahead of a block.
    if (origin < 0) {
        return CharFileSource(file);
    }
    SecScanStream stream = EmptySource(kFromFileBlocks);
    stream.file = file;
    stream.origin = origin;
    return stream;
}

long ReadNarrow(SecScanStream* stream)
{
    if ((stream->flags & kFromString) != 0) {
        if (stream->count == 0) {
            return kEndOfInput;
        }
        const unsigned char* at = static_cast<const unsigned char*>(stream->cursor);
        stream->cursor = at + 1;
        --stream->count;
        return *at;
    }
    if ((stream->flags & kFromFileBlocks) != 0) {
        return ReadBlockByte(stream);
    }
    int c = fgetc(stream->file);
    return c == EOF ? kEndOfInput : c;
}

void UnreadNarrow(SecScanStream* stream, long c)
{
    if (c == kEndOfInput) {
        return;
    }
    if ((stream->flags & (kFromString | kFromFileBlocks)) != 0) {
        // Valid only for a character just read, which still lies right before the cursor, because
        // a refill happens on a read and never here.
        stream->cursor = static_cast<const char*>(stream->cursor) - 1;
        ++stream->count;
        if ((stream->flags & kFromFileBlocks) != 0) {
            --stream->consumed;
        }
        return;
    }
    ungetc(static_cast<int>(c), stream->file);
}

long ReadWide(SecScanStream* stream)
{
    if ((stream->flags & kFromString) != 0) {
        if (stream->count == 0) {
            return kEndOfInput;
        }
        const wchar_t* at = static_cast<const wchar_t*>(stream->cursor);
        stream->cursor = at + 1;
        --stream->count;
        return static_cast<long>(static_cast<uint32_t>(*at));
    }
    // No block branch here: fgetwc leaves consumed alone, so on a block-read stream CloseSource
    // would seek back to origin.
    wint_t c = fgetwc(stream->file);
    return c == WEOF ? kEndOfInput : static_cast<long>(c);
}

void UnreadWide(SecScanStream* stream, long c)
{
    if (c == kEndOfInput) {
        return;
    }
    if ((stream->flags & kFromString) != 0) {
        stream->cursor = static_cast<const wchar_t*>(stream->cursor) - 1;
        ++stream->count;
        return;
    }
    ungetwc(static_cast<wint_t>(c), stream->file);
}

void CloseSource(SecScanStream* stream)
{
    if ((stream->flags & kFromFileBlocks) == 0) {
        return;
    }
    // Everything read and the file at its end: the file position is already right.
    bool allUsedAtEnd = stream->count == 0 && feof(stream->file) != 0;
    // A seek would also clear the end-of-file indicator, which the caller can still test when it
    // is skipped.
    if (!allUsedAtEnd) {
        // With origin 100 and 7 bytes consumed out of a 1024-byte block, the file goes back to
        // position 107.
        fseek(stream->file, static_cast<long>(stream->origin + static_cast<int64_t>(stream->consumed)), SEEK_SET);
    }
    if ((stream->flags & kBlockAllocated) != 0) {
        free(stream->base);
        stream->base = nullptr;
        stream->flags &= ~kBlockAllocated;
    }
}

}  // namespace scan
}  // namespace QoC
