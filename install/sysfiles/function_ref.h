// A call of someone else's callable, held by reference: an object's address
// and one plain function that calls it. No allocation and no copy of the
// callable; much less code than a std::function, which the DOS build's code
// segment has no room for. The callable must outlive the FunctionRef: pass
// one as a parameter, or hold one only where the callable is named.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace install {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
           std::is_invocable_r_v<R, F&, Args...>)
      FunctionRef(
          F&& callable)  // NOLINT(google-explicit-constructor): as a std::function takes one
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        call_([](void* object, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

}  // namespace install
