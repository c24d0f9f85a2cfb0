// The host's threads share one allocator pool: threads that allocate after start-up add none.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "kivo/platform.hpp"

namespace {

// The allocator's pools as it reports them.
int allocatorPools() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  malloc_info(0, out);
  std::fclose(out);
  const std::string report(text, size);
  std::free(text);
  int pools = 0;
  for (std::size_t at = report.find("<heap nr="); at != std::string::npos; at = report.find("<heap nr=", at + 1)) ++pools;
  return pools;
}

TEST(AllocatorPool, ThreadsStartedAfterwardsShareIt) {
  ASSERT_TRUE(kivo::platform::shareAllocatorPool());
  const int before = allocatorPools();
  std::vector<std::thread> threads;
  std::vector<void*> blocks(6, nullptr);
  // All are alive at once, so no thread could take over a pool another one left.
  std::latch allocated(static_cast<std::ptrdiff_t>(blocks.size()));
  for (void*& block : blocks)
    threads.emplace_back([&block, &allocated] {
      block = std::malloc(1000);
      allocated.arrive_and_wait();
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(allocatorPools(), before);
  EXPECT_EQ(before, 1);
  for (void* block : blocks) std::free(block);
}

}  // namespace
