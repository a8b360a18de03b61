// Every test program counts its heap allocations, so a test can show that a steady frame allocates nothing.
#pragma once

namespace eng::test {

/// Heap allocations made by the whole program so far (all threads).
long AllocationCount();

}  // namespace eng::test
