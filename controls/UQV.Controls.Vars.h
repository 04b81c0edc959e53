#pragma once

#include <QString>

// Shared size and window values of the toolkit. The window layout writes them
// on the main thread; the crash file and worker code read them on other
// threads, so every value sits behind a guarded accessor.

// Name of the window that was active before the current one.
QString QVFenster_Vorher();
// Name of the active window; "-" when no window is active.
QString QVFenster_Aktuell();
// Sets both names in one step, so a reader never sees a half-switched pair.
void QVFenster_Namen_Set(const QString &vorher, const QString &aktuell);

struct RQVFenster_Namen {
    QString Vorher;
    QString Aktuell;
};
RQVFenster_Namen QVFenster_Namen();

bool QVVKB_Sichtbar();
void QVVKB_Sichtbar_Set(bool value);
float QVVKB_Hoehe();
void QVVKB_Hoehe_Set(float value);

float QVForm_Breite();
void QVForm_Breite_Set(float value);
// Height available to a window (main-form client height less the bars, less 4).
float QVFenster_Hoehe();
void QVFenster_Hoehe_Set(float value);
float QVFenster_Oben();
void QVFenster_Oben_Set(float value);

int QVCtrl_ProZeile();
void QVCtrl_ProZeile_Set(int value);
float QVCtrl_StdBreite();
void QVCtrl_StdBreite_Set(float value);

// Program end: clears the two window names.
void QVCtrlVars_Shutdown();
