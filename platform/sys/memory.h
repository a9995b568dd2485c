#pragma once
// Putting the pages of a large buffer in place ahead of its first use, on
// another thread. Fresh memory gets its pages one fault at a time as it is
// first written (here about 0.6 ms a MiB, a virtual machine's price); a
// thread that is waiting anyway can take that work from the one that
// would meet it on its critical path.

#include <cstddef>

namespace sonalt {

// Makes the whole pages within [data, data + bytes) present and writable
// without changing a byte (MADV_POPULATE_WRITE); so it may run while another
// thread writes the same buffer. Nothing where the system has no such call.
void PopulatePages(void* data, std::size_t bytes) noexcept;

}  // namespace sonalt
