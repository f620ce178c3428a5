/*
 * Checks which OpenCL memory objects the allocator hands out for host pointers and buffer
 * descriptors, and what it logs when it refuses. The first test compares the access flags and
 * parents of cached objects from GetMemObj with those of caller-owned ones from
 * GetMemObjInterface, before and after Clear. The second provokes refusals and matches the
 * captured log lines in call order.
 */
#include <gtest/gtest.h>

#include <string>

#include "qualcomm_fixture.h"

namespace {

using rctest::QualCommTest;

const std::string kE = "E 2BA4/VaDezezar.ROTATECROP_AP: ";
constexpr cl_mem_flags kAccess = CL_MEM_READ_WRITE | CL_MEM_READ_ONLY | CL_MEM_WRITE_ONLY;
// Flags of 0 and CL_MEM_READ_WRITE both mean read-write in OpenCL, so testing that neither of
// these bits is set accepts both forms.
constexpr cl_mem_flags kRestricted = CL_MEM_READ_ONLY | CL_MEM_WRITE_ONLY;

TEST_F(QualCommTest, WholeBufferIsReadWritePieceKeepsTheCallersFlags)
{
    auto* whole = static_cast<unsigned char*>(MallocAlign(4096));
    cl_mem mem = allocator->GetMemObj(context, whole, 4096, CL_MEM_READ_ONLY, true);
    ASSERT_NE(mem, nullptr);
    // Created with the default access, read-write.
    EXPECT_EQ(Flags(mem) & kRestricted, 0u);
    EXPECT_EQ(Parent(mem), nullptr);
    // The same pointer through the caller-owned form: a new object, so that the caller's release leaves
    // the cached one (which Clear releases) alone.
    cl_mem mine = allocator->GetMemObjInterface(context, whole, 4096, CL_MEM_WRITE_ONLY, true);
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(mine, mem);
    EXPECT_TRUE(allocator->ReleaseMemObj(mine));
    EXPECT_EQ(Flags(mem) & kRestricted, 0u) << "the cached object is still alive";

    // With a 64 KiB arena the next allocation is cut from a larger DMA buffer. The assertion on
    // its offset makes sure that the sub-buffer path is what gets tested.
    vxa_dmabuf_set_arena_size(1 << 16);
    auto* piece = static_cast<unsigned char*>(MallocAlign(4096));
    vxa_ibuf* ib = getIBufByAddr(piece);
    ASSERT_NE(ib->getOffset(ib), 0u);
    cl_mem sub = allocator->GetMemObj(context, *ib, 4096, CL_MEM_READ_ONLY, true);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Flags(sub) & kAccess, static_cast<cl_mem_flags>(CL_MEM_READ_ONLY));
    cl_mem parent = Parent(sub);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(Flags(parent) & kRestricted, 0u);
    EXPECT_EQ(allocator->Parents(), 1u);
    // One import for the whole buffer and one for the piece; caller-owned objects are not counted.
    EXPECT_EQ(allocator->Imports(), 2u);

    // A caller-owned object of the same piece: not stored, same parent.
    cl_mem own = allocator->GetMemObjInterface(context, static_cast<const vxa_ibuf*>(ib), 4096, CL_MEM_WRITE_ONLY);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, sub);
    EXPECT_EQ(Parent(own), parent);
    EXPECT_TRUE(allocator->ReleaseMemObj(own));
    // Clear drops the cached objects but not the parent: the next request for the piece still
    // hangs off the same handle, while Imports stays at 0.
    allocator->Clear();
    own = allocator->GetMemObjInterface(context, static_cast<const vxa_ibuf*>(ib), 4096, CL_MEM_WRITE_ONLY);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Parent(own), parent);
    EXPECT_EQ(allocator->Imports(), 0u);
    EXPECT_TRUE(allocator->ReleaseMemObj(own));
    FreeAlign(piece);
    FreeAlign(whole);
}

TEST_F(QualCommTest, RefusedRequestsSayWhy)
{
    rctest::LogCapture log;
    auto* p = static_cast<unsigned char*>(MallocAlign(4096));
    vxa_ibuf* ib = getIBufByAddr(p);
    EXPECT_EQ(allocator->GetMemObj(context, *ib, 4096, CL_MEM_READ_WRITE, false), nullptr);
    EXPECT_EQ(allocator->GetMemObjInterface(context, static_cast<const vxa_ibuf*>(nullptr), 0, 0), nullptr);
    // Stack memory did not come from MallocAlign, so no descriptor belongs to it.
    unsigned char notHosts[16];
    EXPECT_EQ(allocator->GetMemObj(context, notHosts, 16, CL_MEM_READ_WRITE, true), nullptr);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kE + "GetMemObj: ibuffer is not ion buffer.");
    // rfind with position 0 is a starts-with test; the rest of the line holds values that vary
    // between runs.
    EXPECT_EQ(lines[1].rfind(kE + "GetMemObjInterface: cl:", 0), 0u) << lines[1];
    // glibc prints a null pointer as (nil) for %p.
    EXPECT_NE(lines[1].find(", ibuf:(nil)"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind(kE + "GetMemObj, buf: ", 0), 0u) << lines[2];

    // An allocator that was never given the host's record.
    log.Clear();
    QoC::VxQualCommAllocator bare;
    EXPECT_EQ(bare.GetMemObj(context, p, 4096, CL_MEM_READ_WRITE, true), nullptr);
    EXPECT_EQ(bare.GetMemObjInterface(context, p, 4096, CL_MEM_READ_WRITE, true), nullptr);
    std::vector<std::string> expected = {kE + "GetMemObj: allocator is empty",
                                         kE + "GetMemObjInterface: allocator is empty"};
    EXPECT_EQ(log.Lines(), expected);
    FreeAlign(p);
}

}  // namespace
