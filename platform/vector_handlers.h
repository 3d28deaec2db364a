// The program's handlers on a DOS vector that it may point at a function
// of ours (23h, 24h). Each handler gets a stub of its own in DOS's data,
// so the vector alone says which handler is in effect; taking the handler
// away gives the vector back what the PSP saved of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos_memory.h"
#include "platform/memory.h"

namespace tav {

template <class Handler, int kStubs, size_t kStubSize>
class VectorHandlers {
 public:
  // The stubs take kStubs * kStubSize bytes of DOS's data from stub_off;
  // psp_field is where the PSP keeps the vector's value from before.
  constexpr VectorHandlers(uint8_t vector, uint16_t stub_off, const uint8_t (&stub)[kStubSize], uint16_t psp_field)
      : vector_(vector), stub_off_(stub_off), psp_field_(psp_field) {
    for (size_t b = 0; b < kStubSize; ++b) stub_[b] = stub[b];
  }

  static constexpr uint16_t kBytes = kStubs * kStubSize;

  void set(Handler handler) {
    if (!handler) {
      const uint16_t psp = dos_get_psp();
      dos_set_vector(vector_, {peek16(psp, psp_field_ + 2), peek16(psp, psp_field_)});
      return;
    }
    const int i = slot_for(handler);
    handlers_[i] = handler;
    const FarAddr a = stub_addr(i);
    for (size_t b = 0; b < kStubSize; ++b) poke8(a.seg, static_cast<uint16_t>(a.off + b), stub_[b]);
    dos_set_vector(vector_, a);
  }

  Handler get() const {
    const FarAddr v = dos_get_vector(vector_);
    for (int i = 0; i < kStubs; ++i)
      if (handlers_[i] && v == stub_addr(i)) return handlers_[i];
    return nullptr;
  }

  void reset() {
    for (auto& h : handlers_) h = nullptr;
  }

 private:
  FarAddr stub_addr(int i) const { return {kDosDataSeg, static_cast<uint16_t>(stub_off_ + i * kStubSize)}; }

  // The handler's own stub, else a free one; with none free the last is
  // taken over.
  int slot_for(Handler h) const {
    for (int i = 0; i < kStubs; ++i)
      if (handlers_[i] == h) return i;
    for (int i = 0; i < kStubs; ++i)
      if (!handlers_[i]) return i;
    return kStubs - 1;
  }

  uint8_t vector_;
  uint16_t stub_off_;
  uint16_t psp_field_;
  uint8_t stub_[kStubSize] = {};
  Handler handlers_[kStubs] = {};
};

}  // namespace tav
