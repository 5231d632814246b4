// The two fast passes over a chunk (see scan_context.h), written once for every instruction set
// in chunk_kernel.inc; this header brings in what that code needs.
// Each kernel source (scan_kernel_<target>.cpp) defines a target type and instantiates them,
// compiled for its instruction set (CMake sets the options of that source alone). The target
// type gives:
//   filtersCandidates  true when windowMasks gives only the commas that can begin a form,
//                      false when it gives every comma (the pair table then decides);
//   countsBits         true when the instruction set counts bits and cuts off high bits in one
//                      instruction each (bitCount, lowBits);
//   lowestBit(x)       the number of the lowest set bit of x, 64 for 0;
//   DataEndWatch       with watch.before(base, bytes) and watch.after(): whether the chunk may
//                      hold a byte 26, asked before and after its windows;
//   windowMasks(p, masks, watch)  the line ends and the commas (or candidates) of the 64 bytes
//                      from p, bit i for byte p[i]; it may note bytes 26 in `watch`.
//
// The generic code is chunk_kernel.inc, which each kernel source includes inside an unnamed
// namespace in the namespace of its target (scan_detail::avx2, ::sse2, ::neon, ::portable),
// after this header; with it come the kernel's own copies of the run-time look-ups
// (flag_lookup.inc). So every function a kernel calls is its target's own, with internal
// linkage: a source compiled for AVX2 defines no function that the linker could take for the
// one of the same name elsewhere, which would then run AVX2 instructions on any processor. A
// test checks its object file for that.
//
// The lists are written without a branch that depends on the text: a few entries are written
// for every window whether or not there are as many, and the count moves on only over the real
// ones; a loop takes the rare rest.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scan/flag_decoder.h"
#include "scan/scan_context.h"
#include "scan/scan_kernel.h"
#include "scan/speed_flags.h"
