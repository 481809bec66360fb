#pragma once
// The one selection of the kind that every operation of Module makes: a switch over the variant's
// index onto the adaptor it holds. Private to the module object's sources.
#include <variant>

#include "vantel_dsp/modules/module.hpp"

namespace vantel_dsp::modules::detail {

template <class V, class F>
decltype(auto) each(V& v, F&& f) {
    switch (v.index()) {
#define VANTEL_KIND_CASE(kind, ...) \
    case index_of(ModuleDiscriminants::kind): return f(*std::get_if<index_of(ModuleDiscriminants::kind)>(&v));
        VANTEL_MODULE_KINDS(VANTEL_KIND_CASE)
#undef VANTEL_KIND_CASE
    }
    // valueless_by_exception: a module is never left so, since its adaptors move without throwing.
    __builtin_unreachable();
}

}  // namespace vantel_dsp::modules::detail
