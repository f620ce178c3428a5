// Host allocator over memfd-backed DMA buffers. Each buffer handed out is a "piece": a whole DMA buffer
// of its own, or a 4096-aligned range of a shared arena. DMA buffers whose pieces have all been freed
// stay mapped in a small pool, so a frame loop that allocates the same sizes reuses them.
#include "vxa_dmabuf/vxa_dmabuf.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>

namespace {

constexpr uint64_t kAlign = VXA_DMABUF_ALIGN;
// Idle DMA buffers kept for reuse; older ones beyond this are unmapped.
constexpr size_t kMaxIdleBuffers = 8;

// Rounds up to a multiple of kAlign and leaves exact multiples alone: 5000 becomes 8192, 4096
// stays 4096. The 64-bit type keeps sums of 32-bit offsets and lengths from wrapping.
uint64_t RoundUp(uint64_t value)
{
    return (value + kAlign - 1) / kAlign * kAlign;
}

// ROTATE_CROP_EMU_NONCOHERENT=1: the host's mappings are not coherent with the device, as on a phone whose
// GPU does not snoop the CPU's caches. The host then works on a view of its own (standing in for its
// caches): its writes reach the memory the device sees only through flushCache, and the device's writes
// reach the view only through invalidateCache, which drops what the host wrote since its last flush.
bool NonCoherent()
{
    const char* value = std::getenv("ROTATE_CROP_EMU_NONCOHERENT");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

constexpr size_t kCacheLine = 64;

struct DmaBuffer {
    int fd = -1;
    unsigned char* base = nullptr;    // the host's address: the memory itself, or the host's view of it
    unsigned char* memory = nullptr;  // non-coherent only: the memory the device sees
    unsigned char* synced = nullptr;  // non-coherent only: the view as of its last flush or invalidate
    uint32_t size = 0;
    int id = 0;
    // Keeps the two layouts apart on reuse: AllocPiece searches only arenas and AllocWhole only
    // the others, even when both kinds sit idle in the pool.
    bool arena = false;
    std::map<uint32_t, uint32_t> used;  // offset -> length of the live pieces

    DmaBuffer() = default;
    DmaBuffer(const DmaBuffer&) = delete;
    DmaBuffer& operator=(const DmaBuffer&) = delete;
    ~DmaBuffer()
    {
        for (unsigned char* mapping : {base, memory, synced}) {
            if (mapping != nullptr) {
                munmap(mapping, size);
            }
        }
        if (fd >= 0) {
            close(fd);
        }
    }
};

// The descriptor comes first, so the self argument of every slot leads back to its piece.
struct Piece {
    vxa_ibuf ibuf;
    DmaBuffer* dma;
    uint32_t offset;
    uint32_t size;
};
// PieceOf casts a descriptor pointer straight to a Piece pointer, which holds only while the type
// is standard layout and ibuf is its first member.
static_assert(std::is_standard_layout_v<Piece>, "a piece must start with its descriptor");

std::atomic<uint32_t> g_flushes{0};
std::atomic<uint32_t> g_invalidates{0};

std::atomic<int> g_fault{VXA_DMABUF_FAULT_NONE};
std::atomic<int32_t> g_faultValue{0};

// value, or what the fault makes of it.
template <typename T>
T Reported(vxa_dmabuf_fault_t fault, T value)
{
    if (g_fault.load() != fault) {
        return value;
    }
    const int32_t v = g_faultValue.load();
    // The two identifiers are replaced outright, the size and the offset are shifted. With value
    // 64, a piece at offset 4096 reports 4160; with -1 the unsigned sum wraps round to 4095.
    const bool replaced = fault == VXA_DMABUF_FAULT_SHARE_FD || fault == VXA_DMABUF_FAULT_BUFFER_ID;
    return replaced ? static_cast<T>(v) : static_cast<T>(value + static_cast<T>(v));
}

Piece* PieceOf(vxa_ibuf* self)
{
    return reinterpret_cast<Piece*>(self);
}

// The slots read their piece without the allocator's mutex. Register fills these fields before the
// address is handed out, and a descriptor may be used only until Free destroys its piece.
void* GetAddr(vxa_ibuf* self)
{
    return PieceOf(self)->dma->base + PieceOf(self)->offset;
}
uint32_t GetSize(vxa_ibuf* self) { return PieceOf(self)->size; }
int GetShareFD(vxa_ibuf* self) { return Reported(VXA_DMABUF_FAULT_SHARE_FD, PieceOf(self)->dma->fd); }
uint32_t GetOffset(vxa_ibuf* self) { return Reported(VXA_DMABUF_FAULT_OFFSET, PieceOf(self)->offset); }
uint32_t GetTotalSize(vxa_ibuf* self) { return Reported(VXA_DMABUF_FAULT_TOTAL_SIZE, PieceOf(self)->dma->size); }
int GetBufferId(vxa_ibuf* self) { return Reported(VXA_DMABUF_FAULT_BUFFER_ID, PieceOf(self)->dma->id); }

// Coherent mappings: cache maintenance has nothing to do. Non-coherent: the device's memory replaces the
// piece's view, or the view's lines the host wrote since the last maintenance are written back (whole
// lines, as a cache writes them back).
bool InvalidateCache(vxa_ibuf* self)
{
    ++g_invalidates;
    const Piece& piece = *PieceOf(self);
    if (piece.dma->memory != nullptr) {
        std::memcpy(piece.dma->base + piece.offset, piece.dma->memory + piece.offset, piece.size);
        std::memcpy(piece.dma->synced + piece.offset, piece.dma->memory + piece.offset, piece.size);
    }
    return true;
}
bool FlushCache(vxa_ibuf* self)
{
    ++g_flushes;
    const Piece& piece = *PieceOf(self);
    if (piece.dma->memory != nullptr) {
        for (size_t at = piece.offset; at < size_t{piece.offset} + piece.size; at += kCacheLine) {
            const size_t line = std::min(kCacheLine, size_t{piece.dma->size} - at);
            if (std::memcmp(piece.dma->base + at, piece.dma->synced + at, line) != 0) {
                std::memcpy(piece.dma->memory + at, piece.dma->base + at, line);
                std::memcpy(piece.dma->synced + at, piece.dma->base + at, line);
            }
        }
    }
    return true;
}

// A fresh private mapping of `size` bytes, or null.
unsigned char* PrivateMapping(uint32_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

class DmaAllocator {
public:
    void* Alloc(int32_t size)
    {
        if (size <= 0) {
            return nullptr;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        auto usize = static_cast<uint32_t>(size);
        return arenaSize_ == 0 ? AllocWhole(usize) : AllocPiece(usize);
    }

    // An address that is not the start of a live piece gives -1 and changes nothing.
    int Free(void* addr)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = live_.find(addr);
        if (it == live_.end()) {
            return -1;
        }
        // The range is given back first, because erasing the live_ entry destroys the piece that
        // it is reached through.
        it->second->dma->used.erase(it->second->offset);
        live_.erase(it);
        TrimPool(kMaxIdleBuffers);
        return 0;
    }

    // The pointer leads into the piece owned by live_, so it stays valid until that address is
    // freed, whatever else is allocated meanwhile.
    vxa_ibuf* GetIbuf(void* addr)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = live_.find(addr);
        return it == live_.end() ? nullptr : &it->second->ibuf;
    }

    void SetArenaSize(uint32_t size)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        arenaSize_ = size;
    }

    void ReleasePool()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        TrimPool(0);
    }

    void GetStats(vxa_dmabuf_stats_t* stats)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stats->live_buffers = static_cast<uint32_t>(live_.size());
        stats->dma_buffers = static_cast<uint32_t>(buffers_.size());
        stats->created = created_;
        stats->flushes = g_flushes.load();
        stats->invalidates = g_invalidates.load();
    }

private:
    DmaBuffer* Create(uint32_t size, bool arena)
    {
        auto dma = std::make_unique<DmaBuffer>();
        dma->fd = memfd_create("vxa_dmabuf", MFD_CLOEXEC);
        if (dma->fd < 0 || ftruncate(dma->fd, size) != 0) {
            return nullptr;
        }
        void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, dma->fd, 0);
        if (base == MAP_FAILED) {
            return nullptr;
        }
        dma->base = static_cast<unsigned char*>(base);
        dma->size = size;
        if (NonCoherent()) {
            dma->memory = dma->base;
            dma->base = PrivateMapping(size);
            dma->synced = PrivateMapping(size);
            if (dma->base == nullptr || dma->synced == nullptr) {
                return nullptr;
            }
        }
        dma->id = nextId_++;
        dma->arena = arena;
        ++created_;
        buffers_.push_back(std::move(dma));
        return buffers_.back().get();
    }

    void* Register(DmaBuffer* dma, uint32_t offset, uint32_t size)
    {
        auto piece = std::make_unique<Piece>();
        piece->ibuf = vxa_ibuf{GetAddr,   nullptr, GetSize, GetShareFD, InvalidateCache, FlushCache,
                               nullptr,   nullptr, nullptr, GetOffset,  GetTotalSize,    GetBufferId};
        piece->dma = dma;
        piece->offset = offset;
        piece->size = size;
        // Both records are needed: used marks the range as taken and the buffer as not idle, live_
        // finds the piece by address for Free and GetIbuf.
        dma->used[offset] = size;
        void* addr = dma->base + offset;
        live_[addr] = std::move(piece);
        return addr;
    }

    void* AllocWhole(uint32_t size)
    {
        for (auto& dma : buffers_) {
            if (!dma->arena && dma->used.empty() && dma->size == size) {
                return Register(dma.get(), 0, size);
            }
        }
        DmaBuffer* dma = Create(size, false);
        return dma == nullptr ? nullptr : Register(dma, 0, size);
    }

    // The first aligned gap of the arena that holds size bytes; offset 0 stays unused.
    static bool FindGap(const DmaBuffer& dma, uint32_t size, uint32_t* offset)
    {
        // Relies on used being ordered by offset. With one piece of 5000 bytes at 4096, a request
        // for 100 does not fit before it, so the candidate moves to RoundUp(9096), which is 12288.
        uint64_t candidate = kAlign;
        for (const auto& [start, length] : dma.used) {
            if (candidate + size <= start) {
                break;
            }
            candidate = std::max(candidate, RoundUp(uint64_t{start} + length));
        }
        if (candidate + size > dma.size) {
            return false;
        }
        *offset = static_cast<uint32_t>(candidate);
        return true;
    }

    void* AllocPiece(uint32_t size)
    {
        uint32_t offset = 0;
        for (auto& dma : buffers_) {
            if (dma->arena && FindGap(*dma, size, &offset)) {
                return Register(dma.get(), offset, size);
            }
        }
        // Makes room for a request larger than the configured arena, plus the unused first 4096
        // bytes. With arenas of 65536, a request for 100000 rounds to 102400 and gets an arena of
        // 106496.
        uint64_t arenaSize = std::max<uint64_t>(arenaSize_, RoundUp(size) + kAlign);
        if (arenaSize > UINT32_MAX) {
            return nullptr;
        }
        DmaBuffer* dma = Create(static_cast<uint32_t>(arenaSize), true);
        return dma == nullptr ? nullptr : Register(dma, static_cast<uint32_t>(kAlign), size);
    }

    // Keeps at most keep idle DMA buffers, the most recently created ones.
    void TrimPool(size_t keep)
    {
        size_t idle = static_cast<size_t>(
            std::count_if(buffers_.begin(), buffers_.end(), [](const auto& dma) { return dma->used.empty(); }));
        // New buffers join at the back, so walking from the front drops the oldest idle ones
        // first. The buffer just freed can itself be dropped when it is the oldest.
        for (auto it = buffers_.begin(); it != buffers_.end() && idle > keep;) {
            if ((*it)->used.empty()) {
                it = buffers_.erase(it);
                --idle;
            } else {
                ++it;
            }
        }
    }

    std::mutex mutex_;
    // Pieces hold plain pointers to these buffers, which works because a buffer is erased only
    // once its used map is empty.
    std::list<std::unique_ptr<DmaBuffer>> buffers_;
    std::unordered_map<void*, std::unique_ptr<Piece>> live_;
    uint32_t arenaSize_ = 0;
    uint32_t created_ = 0;
    int nextId_ = 1;
};

// Never destroyed: buffers may be given back while the process exits.
DmaAllocator& Allocator()
{
    static DmaAllocator* allocator = new DmaAllocator;
    return *allocator;
}

void* HostAlloc(int32_t size, const char*, const vxa_mem_attr_t*)
{
    return Allocator().Alloc(size);
}
int HostFree(void* addr, const char*, const vxa_mem_attr_t*)
{
    return Allocator().Free(addr);
}
vxa_ibuf* HostGetIbuf(void* addr)
{
    return Allocator().GetIbuf(addr);
}

vxa_algo_mem_allocator_t g_record = {HostAlloc, HostFree, HostGetIbuf, nullptr};

}  // namespace

extern "C" {

vxa_algo_mem_allocator_t* vxa_dmabuf_allocator(void)
{
    return &g_record;
}

void vxa_dmabuf_set_arena_size(uint32_t arena_size)
{
    Allocator().SetArenaSize(arena_size);
}

void vxa_dmabuf_release_pool(void)
{
    Allocator().ReleasePool();
}

void vxa_dmabuf_set_fault(vxa_dmabuf_fault_t fault, int32_t value)
{
    // The value is stored before the fault, so a slot that sees the new fault does not pair it
    // with the previous value.
    g_faultValue = value;
    g_fault = fault;
}

void vxa_dmabuf_get_stats(vxa_dmabuf_stats_t* stats)
{
    if (stats != nullptr) {
        Allocator().GetStats(stats);
    }
}

}  // extern "C"
