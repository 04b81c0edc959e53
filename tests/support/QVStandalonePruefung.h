#pragma once

#include <cstdio>

// The checks of a test program with its own main: each failed one is printed and
// counted, and the program ends with the count.
inline int g_qvStandaloneFehler = 0;

inline void pruefen(bool ok, const char *was)
{
    if (ok)
        return;
    std::printf("FAIL: %s\n", was);
    ++g_qvStandaloneFehler;
}
