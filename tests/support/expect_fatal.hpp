/*
 * Turns a thrown FatalError into its message and compares that with the sentence, so one check
 * covers both the throw and the wording.
 */
#pragma once
// Checks that a statement raises a fatal assertion with exactly the given sentence.
#include <gtest/gtest.h>

#include <string>

#include "vantel_core/fatal.hpp"

// When `statement` throws nothing, the message stays empty and a non-empty `sentence` fails the
// comparison. Other exception types pass through uncaught.
#define EXPECT_FATAL(statement, sentence)                                        \
    do {                                                                         \
        std::string vantel_caught_;                                              \
        try {                                                                    \
            statement;                                                           \
        } catch (const ::vantel_core::FatalError& e) {                           \
            vantel_caught_ = e.message();                                        \
        }                                                                        \
        EXPECT_EQ(vantel_caught_, std::string(sentence)) << "from: " #statement; \
    } while (0)
