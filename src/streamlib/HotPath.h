// Marks a function of the transport packet loop to begin on a cache line of its own. The processor fetches,
// decodes and predicts branches in aligned blocks, so where such a function falls within its 64 bytes moves the
// speed of the whole packet road by a tenth and more; left to the linker, that moves with every change anywhere
// in the program. Only the functions that measured faster so carry it: the same mark on others of the road
// (the carrier's chunk, the dispatcher's unit) measured slower.
#pragma once

#define SPL_HOT_PATH [[gnu::aligned(64)]]
