#include "heap_policy.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace brevix {

namespace {

// A document is copied whole a few times on its way (read, regions cut,
// blocks joined, regions put back), and each pass builds its block anew.
// By default the C library returns the top of the heap to the system as
// soon as those copies are freed and takes it back, page by page, for the
// next document: in a batch that page-fault traffic cost more time than
// some passes. Keeping a margin above the heap's top ends the back and
// forth; it is the size of a few large documents, not a cache that grows.
constexpr int kHeapMargin = 4 << 20;
// Setting the margin fixes the size from which a block is mapped on its own
// (the library would otherwise raise it as it sees large blocks freed), and
// a mapped copy is returned and faulted in anew each time. Documents of up
// to this size are kept on the heap.
constexpr int kMappedFrom = 32 << 20;

}  // namespace

void KeepHeapBetweenDocuments() {
#if defined(__GLIBC__)
  static const bool kept =
      mallopt(M_TOP_PAD, kHeapMargin) == 1 && mallopt(M_MMAP_THRESHOLD, kMappedFrom) == 1;
  (void)kept;
#endif
}

}  // namespace brevix
