// An Oclgrind plugin for the GPU cost table (bench/gpu_cost_table.sh loads it through OCLGRIND_PLUGINS): for each
// kernel launch, how many work items inside a range of global ids stored to global memory, as Oclgrind ran them.
// The component's kernels store to global memory only where they write output, so that is the number of work
// items that wrote output. The range is read at each launch from ROTATE_CROP_GPU_COST_RANGE ("X Y": items with
// global x below X and y below Y; rotate-crop-gpu-cost sets it before each launch); unset, every item counts.
// At the launch's end the plugin prints one line to standard output:
//   writers WRITERS_IN_RANGE ITEMS_IN_RANGE
#include <oclgrind/Context.h>
#include <oclgrind/KernelInvocation.h>
#include <oclgrind/Memory.h>
#include <oclgrind/Plugin.h>
#include <oclgrind/WorkItem.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class WriterCount : public oclgrind::Plugin {
public:
    explicit WriterCount(const oclgrind::Context* context) : oclgrind::Plugin(context) {}

    void kernelBegin(const oclgrind::KernelInvocation* invocation) override
    {
        size_ = invocation->getGlobalSize();
        rangeX_ = size_.x;
        rangeY_ = size_.y;
        if (const char* range = std::getenv("ROTATE_CROP_GPU_COST_RANGE")) {
            unsigned long x = 0;
            unsigned long y = 0;
            if (std::sscanf(range, "%lu %lu", &x, &y) == 2) {
                rangeX_ = x < size_.x ? x : size_.x;
                rangeY_ = y < size_.y ? y : size_.y;
            }
        }
        const size_t items = size_.x * size_.y * size_.z;
        wrote_.reset(new std::atomic<unsigned char>[items]);
        for (size_t i = 0; i < items; ++i) {
            wrote_[i].store(0, std::memory_order_relaxed);
        }
    }

    void memoryStore(const oclgrind::Memory* memory, const oclgrind::WorkItem* item, size_t, size_t,
                     const uint8_t*) override
    {
        if (memory->getAddressSpace() != oclgrind::AddrSpaceGlobal) {
            return;
        }
        const oclgrind::Size3 id = item->getGlobalID();
        wrote_[(id.z * size_.y + id.y) * size_.x + id.x].store(1, std::memory_order_relaxed);
    }

    void kernelEnd(const oclgrind::KernelInvocation*) override
    {
        unsigned long long writers = 0;
        for (size_t z = 0; z < size_.z; ++z) {
            for (size_t y = 0; y < rangeY_; ++y) {
                for (size_t x = 0; x < rangeX_; ++x) {
                    writers += wrote_[(z * size_.y + y) * size_.x + x].load(std::memory_order_relaxed);
                }
            }
        }
        std::printf("writers %llu %llu\n", writers,
                    static_cast<unsigned long long>(rangeX_ * rangeY_ * size_.z));
        std::fflush(stdout);
        wrote_.reset();
    }

    // Stores come from Oclgrind's worker threads at once; each marks its own item's flag.
    bool isThreadSafe() const override { return true; }

private:
    oclgrind::Size3 size_;
    size_t rangeX_ = 0;
    size_t rangeY_ = 0;
    std::unique_ptr<std::atomic<unsigned char>[]> wrote_;
};

}  // namespace

// Oclgrind calls this when it loads the plugin; the plugin lives as long as Oclgrind's context, which the
// process ends with.
extern "C" void initializePlugins(oclgrind::Context* context)
{
    context->registerPlugin(new WriterCount(context));
}
