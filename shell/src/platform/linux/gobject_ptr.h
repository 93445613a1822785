#pragma once
// Owning handles for GLib objects, so no reference is dropped or freed by hand.
#include <memory>
#include <string>
#include <utility>

#include <glib-object.h>

namespace vyt::linux_platform {

// Holds one strong reference to a GObject.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a constructor's result, a "transfer full" return).
  static GObjectPtr adopt(T* p) { return GObjectPtr(p); }
  // Adds a reference of its own to an object someone else owns.
  static GObjectPtr retain(T* p) { return GObjectPtr(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }

  GObjectPtr(const GObjectPtr& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
  GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GObjectPtr() { reset(); }

  void reset() {
    if (p_) g_object_unref(std::exchange(p_, nullptr));
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit GObjectPtr(T* p) : p_(p) {}
  T* p_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
// A string GLib allocated and the caller must free.
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// The message of a GError the caller owns, or `fallback` without one.
inline std::string take_error_text(GError* e, const char* fallback) {
  GErrorPtr owned(e);
  return owned ? std::string(owned->message) : std::string(fallback);
}

}  // namespace vyt::linux_platform
