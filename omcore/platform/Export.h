#pragma once

// What the shared library exports. The library is compiled with hidden visibility, so a class or
// function a host may call is marked OMCORE_API; everything else (internal classes, inline code,
// template instances) stays inside the library. Compilers without the GNU attribute export
// everything, as before.
//
// It is a standard attribute, so that it goes along with others in one sequence:
// `class [[nodiscard]] OMCORE_API Error`, `[[nodiscard]] OMCORE_API Data read(...)`. A standard
// attribute cannot mark a friend declaration: a friend function defined in the library is
// declared again after its class, with OMCORE_API.
//
// OMCORE_HIDDEN keeps inside what would otherwise leave with its exported class or its exported
// template arguments: a member only the library calls that takes an internal type, or a table
// that inline code instantiates for public types.
#if defined(__GNUC__) || defined(__clang__)
#define OMCORE_API [[gnu::visibility("default")]]
#define OMCORE_HIDDEN [[gnu::visibility("hidden")]]
#else
#define OMCORE_API
#define OMCORE_HIDDEN
#endif
