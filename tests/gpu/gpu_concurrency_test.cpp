// One OpenCL object shared by several threads: calls of the same kernels with each thread's own buffers,
// each finished by its own thread, give every thread exactly its own result and leave nothing behind.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gpu_call_args.h"
#include "gpu_runtime_fixture.h"

namespace rctest {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 40;

// What one thread saw go wrong; empty when every round gave the exact result.
struct Outcome {
    std::string failure;
};

// add_bytes with the output as a descriptor: out[i] = in[i] + add.
void AddBytesRound(QoC::OpenCL& cl, const HostBuffer& in, const HostBuffer& out, size_t n, int add, Outcome& o)
{
    std::memset(out.data, 0, n);
    Arg args[] = {MemPtr(in.data, n, CL_MEM_READ_ONLY), MemIbuf(out.Ibuf(), CL_MEM_WRITE_ONLY), Int(add)};
    WorkGroup wg = Linear(n);
    if (!cl.Call("add_bytes", wg, args, 3) || !cl.FinishAndInvalidate(*out.Ibuf())) {
        o.failure = "add_bytes call failed";
        return;
    }
    for (size_t i = 0; i < n && o.failure.empty(); ++i) {
        if (out.data[i] != static_cast<unsigned char>(in.data[i] + add)) {
            o.failure = "add_bytes byte " + std::to_string(i);
        }
    }
}

// args_mix with both buffers as pointers: out[i] = a * i + (int)f + in[i].
void ArgsMixRound(QoC::OpenCL& cl, const HostBuffer& in, const HostBuffer& out, size_t n, int a, Outcome& o)
{
    std::memset(out.data, 0, n * 4);
    Arg args[] = {MemPtr(in.data, n, CL_MEM_READ_ONLY), MemPtr(out.data, n * 4, CL_MEM_WRITE_ONLY), Int(a),
                  Float(static_cast<float>(a) + 0.5f)};
    WorkGroup wg = Linear(n);
    if (!cl.Call("args_mix", wg, args, 4) || !cl.FinishAndInvalidate(out.data)) {
        o.failure = "args_mix call failed";
        return;
    }
    for (size_t i = 0; i < n && o.failure.empty(); ++i) {
        if (out.Ints()[i] != static_cast<int32_t>(a * static_cast<int>(i) + a + in.data[i])) {
            o.failure = "args_mix element " + std::to_string(i);
        }
    }
}

void Worker(QoC::OpenCL& cl, int t, Outcome& o)
{
    const size_t n = 64 + 48 * static_cast<size_t>(t);  // every thread its own size
    HostBuffer in(n);
    HostBuffer out(n * 4);
    if (in.data == nullptr || out.data == nullptr) {
        o.failure = "no host buffer";
        return;
    }
    for (int r = 0; r < kRounds && o.failure.empty(); ++r) {
        for (size_t i = 0; i < n; ++i) {
            in.data[i] = static_cast<unsigned char>(static_cast<int>(i) * (t + 1) + r);
        }
        const int value = t * 11 + r + 1;
        if (r % 2 == 0) {
            AddBytesRound(cl, in, out, n, value, o);
        } else {
            ArgsMixRound(cl, in, out, n, value, o);
        }
    }
}

// All threads on one object; with profiling every call also waits for its own kernel's event and reports it.
void RunWorkers(bool profiling)
{
    DirectOpenCL gpu(profiling);
    ASSERT_TRUE(gpu.ok);
    std::vector<Outcome> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < outcomes.size(); ++t) {
        threads.emplace_back(Worker, std::ref(gpu.cl), static_cast<int>(t), std::ref(outcomes[t]));
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (size_t t = 0; t < outcomes.size(); ++t) {
        EXPECT_EQ(outcomes[t].failure, "") << "thread " << t;
    }
    // Every thread gave back what it made.
    EXPECT_EQ(gpu.allocator->Imports(), 0u);
    EXPECT_EQ(gpu.allocator->Buffers(), 0u);
    vxa_dmabuf_release_pool();
}

TEST(GpuConcurrency, ThreadsSharingKernelsEachGetTheirOwnResult)
{
    RunWorkers(false);
}

TEST(GpuConcurrency, ProfiledCallsFromManyThreads)
{
    RunWorkers(true);
}

// One OpenCL object and two small buffers, for calls of add_bytes from in to out on several threads.
class GpuConcurrencyCalls : public ::testing::Test {
protected:
    static constexpr size_t n = 64;
    void SetUp() override
    {
        ASSERT_TRUE(gpu.ok);
        std::memset(in.data, 7, n);
    }
    void TearDown() override { vxa_dmabuf_release_pool(); }
    // One call on the calling thread, not finished.
    bool CallAddBytes()
    {
        Arg args[] = {MemPtr(in.data, n, CL_MEM_READ_ONLY), MemPtr(out.data, n, CL_MEM_WRITE_ONLY), Int(1)};
        WorkGroup wg = Linear(n);
        return gpu.cl.Call("add_bytes", wg, args, 3);
    }
    DirectOpenCL gpu;
    HostBuffer in{n};
    HostBuffer out{n};
};

// A finish on one thread leaves another thread's objects alone, whichever comes first.
TEST_F(GpuConcurrencyCalls, FinishGivesBackOnlyTheCallersObjects)
{
    ASSERT_TRUE(CallAddBytes());
    const cl_mem mine = gpu.allocator->GetMemObjByAddr(in.data);
    ASSERT_NE(mine, nullptr);
    std::thread other([&] {
        EXPECT_EQ(gpu.allocator->GetMemObjByAddr(in.data), nullptr) << "another thread's import is not shared";
        EXPECT_TRUE(gpu.cl.Finish());
    });
    other.join();
    EXPECT_EQ(gpu.allocator->Imports(), 2u);
    EXPECT_EQ(gpu.allocator->GetMemObjByAddr(in.data), mine);
    ASSERT_TRUE(gpu.cl.FinishAndInvalidate(out.data));
    EXPECT_EQ(gpu.allocator->Imports(), 0u);
    EXPECT_EQ(out.data[0], 8);
}

// A thread that made its kernel call and exited without finishing: its objects go back at its exit, and a new
// thread (which the system may give the same thread id) starts with none of them.
TEST_F(GpuConcurrencyCalls, ThreadsThatExitUnfinishedLeaveNothingToLaterThreads)
{
    std::thread::id firstId;
    std::thread first([&] {
        firstId = std::this_thread::get_id();
        EXPECT_TRUE(CallAddBytes());
        EXPECT_NE(gpu.allocator->GetMemObjByAddr(in.data), nullptr);
    });
    first.join();
    EXPECT_EQ(gpu.allocator->Imports(), 0u) << "the exited thread's objects went back";
    std::thread later([&] {
        RecordProperty("same_thread_id", std::this_thread::get_id() == firstId ? 1 : 0);
        EXPECT_EQ(gpu.allocator->GetMemObjByAddr(in.data), nullptr);
        EXPECT_EQ(gpu.allocator->GetMemObjByAddr(out.data), nullptr);
    });
    later.join();
    EXPECT_TRUE(gpu.cl.Finish());
}

}  // namespace
}  // namespace rctest
