#pragma once
// The embedded fonts, loaded once for a whole test program: every test that lays out or draws
// text shares them, as the program shares its one set.
#include "vantel/fonts/fonts.hpp"

namespace vantel::test {

inline fonts::Fonts& shared_fonts() {
    static fonts::Fonts fonts;
    return fonts;
}

}  // namespace vantel::test
