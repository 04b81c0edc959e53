// Runs without the shared test main: the style module's start-up must happen
// inside the first call of the process, whichever that is.
#include "UQV.Controls.Styles.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    auto expect = [&](const char *what, const QString &got, const QString &want) {
        if (got == want)
            return;
        std::printf("FAIL: %s: '%s' instead of '%s'\n", what, qPrintable(got), qPrintable(want));
        ++failures;
    };
    // The first call loads "modern": the default style ("classic") is loaded
    // before it and answers what "modern" does not have.
    if (!QVStyle_Laden(QStringLiteral("modern"))) {
        std::puts("FAIL: the built-in style 'modern' did not load");
        return 1;
    }
    expect("current style", QVStyle_AktName(), QStringLiteral("modern"));
    expect("default style", QVStyle_StandardName(), QStringLiteral("classic"));
    expect("a value of the current style", QVStyle_Wert(QStringLiteral("Titel*..*Frame_RandSichtbar"), true),
           QStringLiteral("OU"));
    expect("a value only the default style has",
           QVStyle_Wert(QStringLiteral("Auswahl*..*Item_FuellFarbe"), true), QStringLiteral("255 255 220"));
    return failures == 0 ? 0 : 1;
}
