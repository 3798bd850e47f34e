// A vector of trivially copyable elements whose first `N` live inside it, so that the few
// elements of a small message or call need no allocation; more move to the heap, doubling.
#ifndef EXTRUN_VALUES_INLINE_VECTOR_H_
#define EXTRUN_VALUES_INLINE_VECTOR_H_

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace values {

template <typename T, std::size_t N>
class InlineVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static_assert(N > 0);

 public:
  InlineVector() = default;
  ~InlineVector() { FreeHeap(); }

  InlineVector(InlineVector&& other) noexcept { Take(other); }
  InlineVector& operator=(InlineVector&& other) noexcept {
    if (this != &other) {
      FreeHeap();
      Take(other);
    }
    return *this;
  }
  InlineVector(const InlineVector&) = delete;
  InlineVector& operator=(const InlineVector&) = delete;

  T* data() { return storage; }
  const T* data() const { return storage; }
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  T& operator[](std::size_t index) { return storage[index]; }
  const T& operator[](std::size_t index) const { return storage[index]; }
  T* begin() { return storage; }
  T* end() { return storage + count; }
  const T* begin() const { return storage; }
  const T* end() const { return storage + count; }

  void push_back(const T& value) {
    if (count == capacity) Reserve(count + 1);
    storage[count++] = value;
  }

  // Appends `n` elements copied from `values`.
  void append(const T* values, std::size_t n) {
    if (n == 0) return;
    Reserve(count + n);
    std::memcpy(static_cast<void*>(storage + count), values, n * sizeof(T));
    count += n;
  }

  // `n` elements; new ones are all zero bytes.
  void resize_zeroed(std::size_t n) {
    Reserve(n);
    if (n > count) std::memset(static_cast<void*>(storage + count), 0, (n - count) * sizeof(T));
    count = n;
  }

  // `n` elements; new ones are left for the caller to write.
  void resize_uninitialized(std::size_t n) {
    Reserve(n);
    count = n;
  }

  // No elements; the storage stays.
  void clear() { count = 0; }

  // Room for at least `n` elements. Throws std::bad_alloc.
  void Reserve(std::size_t n) {
    if (n > capacity) Grow(n);
  }

 private:
  // Moves the elements to a heap block for at least `n`, doubling the capacity at least.
  void Grow(std::size_t n) {
    std::size_t grown = capacity * 2;
    if (grown < n) grown = n;
    if (grown > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    T* moved = static_cast<T*>(std::malloc(grown * sizeof(T)));
    if (moved == nullptr) throw std::bad_alloc();
    if (count != 0) std::memcpy(static_cast<void*>(moved), storage, count * sizeof(T));
    FreeHeap();
    storage = moved;
    capacity = grown;
  }

  bool OnHeap() const { return storage != inlineStorage; }
  void FreeHeap() {
    if (OnHeap()) std::free(storage);
    storage = inlineStorage;
    capacity = N;
  }
  // Takes `other`'s elements; `other` is left empty, with its inline storage.
  void Take(InlineVector& other) {
    count = other.count;
    if (other.OnHeap()) {
      storage = std::exchange(other.storage, other.inlineStorage);
      capacity = std::exchange(other.capacity, N);
    } else {
      storage = inlineStorage;
      capacity = N;
      if (count != 0)
        std::memcpy(static_cast<void*>(inlineStorage), other.inlineStorage, count * sizeof(T));
    }
    other.count = 0;
  }

  T inlineStorage[N];
  T* storage = inlineStorage;
  std::size_t count = 0;
  std::size_t capacity = N;
};

}  // namespace values

#endif  // EXTRUN_VALUES_INLINE_VECTOR_H_
