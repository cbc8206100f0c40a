// Force-included into the libFuzzer build only (clang-16 with libc++ 16),
// whose library lacks two things our code uses: std::move_only_function (the
// shell's task and UI-thread headers name it; a plain move-only callable
// wrapper is enough for code that only stores and calls it) and std::from_chars
// for double (the JSON fault wording reads numbers with it). The GCC build
// never sees this file.
#pragma once

#include <version>

#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_move_only_function)
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace std {

template <class>
class move_only_function;

template <class R, class... Args>
class move_only_function<R(Args...)> {
  struct Callable {
    virtual ~Callable() = default;
    virtual R call(Args&&... args) = 0;
  };
  template <class F>
  struct Holder final : Callable {
    F f;
    explicit Holder(F&& moved) : f(std::move(moved)) {}
    R call(Args&&... args) override { return std::invoke(f, std::forward<Args>(args)...); }
  };
  unique_ptr<Callable> callable_;

 public:
  move_only_function() noexcept = default;
  move_only_function(nullptr_t) noexcept {}
  template <class F, class = enable_if_t<!is_same_v<decay_t<F>, move_only_function>>>
  move_only_function(F&& f) : callable_(make_unique<Holder<decay_t<F>>>(decay_t<F>(std::forward<F>(f)))) {}
  move_only_function(move_only_function&&) noexcept = default;
  move_only_function& operator=(move_only_function&&) noexcept = default;
  move_only_function& operator=(nullptr_t) noexcept {
    callable_.reset();
    return *this;
  }

  R operator()(Args... args) { return callable_->call(std::forward<Args>(args)...); }
  explicit operator bool() const noexcept { return static_cast<bool>(callable_); }
};

}  // namespace std
#endif

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

namespace std {

// Without it a double argument binds to the deleted bool overload. strtod
// follows the C locale here, which the fuzz targets never change.
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  const string text(first, last);
  char* end = nullptr;
  errno = 0;
  const double parsed = strtod(text.c_str(), &end);
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, errc::result_out_of_range};
  value = parsed;
  return {stop, errc{}};
}

}  // namespace std
#endif
