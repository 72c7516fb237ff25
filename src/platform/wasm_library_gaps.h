// Internal: what the C++ library of Debian's Emscripten (libc++ 13) lacks of
// C++20 and the library uses, given from the compiler's built-ins. Included
// ahead of every file of the WebAssembly build, by the build's command line.
#pragma once

#include <type_traits>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {

template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

}  // namespace std
#endif
