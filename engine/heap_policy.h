#ifndef WEBBREVIX_ENGINE_HEAP_POLICY_H_
#define WEBBREVIX_ENGINE_HEAP_POLICY_H_

namespace brevix {

// Asks the C library to keep a few megabytes of freed heap for the next
// document instead of handing it back at once. Safe to call often: only the
// first call acts.
void KeepHeapBetweenDocuments();

}  // namespace brevix

#endif  // WEBBREVIX_ENGINE_HEAP_POLICY_H_
