// REAL TIME: a single-producer single-consumer byte ring, allocated once at construction;
// Reserve/Commit/Peek/Skip never allocate, lock or block. Acquire/release on the two
// positions make what the writer committed visible to the reader (and to ThreadSanitizer,
// which cannot see inside libjack's ring buffer).
#pragma once

#include <SupportDefs.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace kalvo_midi {

class ByteRing {
 public:
  explicit ByteRing(size_t capacity) : fSize(RoundUp(capacity)), fData(new uint8[fSize]) {}

  size_t ReadSpace() const { return fWrite.load(std::memory_order_acquire) - fRead.load(std::memory_order_relaxed); }
  size_t WriteSpace() const {
    return fSize - (fWrite.load(std::memory_order_relaxed) - fRead.load(std::memory_order_acquire));
  }

  // Writer: copies to `offset` bytes past what is committed; Commit publishes.
  void Put(size_t offset, const void* data, size_t length) {
    Copy(fWrite.load(std::memory_order_relaxed) + offset, static_cast<const uint8*>(data), length);
  }
  void Commit(size_t length) { fWrite.fetch_add(length, std::memory_order_release); }

  // Reader.
  void Peek(size_t offset, void* out, size_t length) const {
    const size_t start = fRead.load(std::memory_order_relaxed) + offset;
    auto* dst = static_cast<uint8*>(out);
    for (size_t done = 0; done < length;) {
      const size_t at = (start + done) & (fSize - 1);
      const size_t n = std::min(length - done, fSize - at);
      std::memcpy(dst + done, fData.get() + at, n);
      done += n;
    }
  }
  void Skip(size_t length) { fRead.fetch_add(length, std::memory_order_release); }

 private:
  static size_t RoundUp(size_t n) {
    size_t size = 1;
    while (size < n) size <<= 1;
    return size;
  }
  void Copy(size_t position, const uint8* src, size_t length) {
    for (size_t done = 0; done < length;) {
      const size_t at = (position + done) & (fSize - 1);
      const size_t n = std::min(length - done, fSize - at);
      std::memcpy(fData.get() + at, src + done, n);
      done += n;
    }
  }

  const size_t fSize;
  std::unique_ptr<uint8[]> fData;
  std::atomic<size_t> fWrite{0};  // bytes ever committed
  std::atomic<size_t> fRead{0};   // bytes ever consumed
};

}  // namespace kalvo_midi
