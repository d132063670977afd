#pragma once
// Checks that a call throws a given exception kind with an exact message.

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace vesk::test {

template <typename Exception, typename F>
void expect_throw_message(F&& f, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "expected " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// The message of the Exception the call throws; empty when it throws nothing.
template <typename Exception = std::exception, typename F>
std::string message_of(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace vesk::test
