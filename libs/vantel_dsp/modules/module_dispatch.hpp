#pragma once
// The one selection of the kind that every operation of Module makes: a switch over the variant's
// index onto the adaptor it holds. Private to the module object's sources.
#include <variant>

#include "vantel_dsp/modules/module.hpp"

namespace vantel_dsp::modules::detail {

template <class V, class F>
decltype(auto) each(V& v, F&& f) {
    switch (v.index()) {
        case 0: return f(*std::get_if<0>(&v));
        case 1: return f(*std::get_if<1>(&v));
        case 2: return f(*std::get_if<2>(&v));
        case 3: return f(*std::get_if<3>(&v));
        case 4: return f(*std::get_if<4>(&v));
        case 5: return f(*std::get_if<5>(&v));
        case 6: return f(*std::get_if<6>(&v));
        case 7: return f(*std::get_if<7>(&v));
        case 8: return f(*std::get_if<8>(&v));
        case 9: return f(*std::get_if<9>(&v));
        case 10: return f(*std::get_if<10>(&v));
        case 11: return f(*std::get_if<11>(&v));
        case 12: return f(*std::get_if<12>(&v));
        case 13: return f(*std::get_if<13>(&v));
        case 14: return f(*std::get_if<14>(&v));
        case 15: return f(*std::get_if<15>(&v));
        case 16: return f(*std::get_if<16>(&v));
        case 17: return f(*std::get_if<17>(&v));
        case 18: return f(*std::get_if<18>(&v));
        case 19: return f(*std::get_if<19>(&v));
        case 20: return f(*std::get_if<20>(&v));
        case 21: return f(*std::get_if<21>(&v));
        case 22: return f(*std::get_if<22>(&v));
        case 23: return f(*std::get_if<23>(&v));
        case 24: return f(*std::get_if<24>(&v));
        case 25: return f(*std::get_if<25>(&v));
        case 26: return f(*std::get_if<26>(&v));
        case 27: return f(*std::get_if<27>(&v));
        case 28: return f(*std::get_if<28>(&v));
        case 29: return f(*std::get_if<29>(&v));
        case 30: return f(*std::get_if<30>(&v));
        case 31: return f(*std::get_if<31>(&v));
        case 32: return f(*std::get_if<32>(&v));
        case 33: return f(*std::get_if<33>(&v));
        case 34: return f(*std::get_if<34>(&v));
        case 35: return f(*std::get_if<35>(&v));
        case 36: return f(*std::get_if<36>(&v));
        case 37: return f(*std::get_if<37>(&v));
        case 38: return f(*std::get_if<38>(&v));
        case 39: return f(*std::get_if<39>(&v));
        case 40: return f(*std::get_if<40>(&v));
        case 41: return f(*std::get_if<41>(&v));
        case 42: return f(*std::get_if<42>(&v));
        case 43: return f(*std::get_if<43>(&v));
        case 44: return f(*std::get_if<44>(&v));
        case 45: return f(*std::get_if<45>(&v));
        case 46: return f(*std::get_if<46>(&v));
        case 47: return f(*std::get_if<47>(&v));
        case 48: return f(*std::get_if<48>(&v));
        case 49: return f(*std::get_if<49>(&v));
        case 50: return f(*std::get_if<50>(&v));
        case 51: return f(*std::get_if<51>(&v));
        case 52: return f(*std::get_if<52>(&v));
    }
    // valueless_by_exception: a module is never left so, since its adaptors move without throwing.
    __builtin_unreachable();
}

}  // namespace vantel_dsp::modules::detail
