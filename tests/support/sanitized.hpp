#pragma once
// Whether this test build runs under AddressSanitizer. The sanitizer build leaves the long
// headless runs (tens of thousands of refreshes) to the optimised builds and their check ctests.

namespace vesk::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace vesk::test
