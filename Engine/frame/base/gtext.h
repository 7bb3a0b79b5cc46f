/*
 * 16-bit engine text literals in C++ code: GSTR(u"IM/") is a static,
 * NUL-terminated GCHAR array holding the literal's UTF-16 code units.
 */
#ifndef NAVI_ENGINE_GTEXT_H
#define NAVI_ENGINE_GTEXT_H

#include <cstddef>

#include "Engine/frame/api/gtypes.h"

namespace navi {

template <std::size_t N>
struct GText {
    GCHAR s[N];
    consteval GText(const char16_t (&literal)[N])
    {
        for (std::size_t i = 0; i < N; ++i) {
            s[i] = static_cast<GCHAR>(literal[i]);
        }
    }
};

template <GText T>
inline constexpr auto kGText = T;

}  // namespace navi

#define GSTR(literal) (::navi::kGText<::navi::GText(literal)>.s)

#endif
