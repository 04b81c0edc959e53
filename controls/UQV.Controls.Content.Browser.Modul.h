#pragma once

#include "UQV.Controls.Base.h"

#include <QString>

#include <functional>

// The program's side of the HTML view and editor. They live in a library of
// their own, the only one that links the web engine; the program loads it when
// its first HTML control is made, so that a program that shows no HTML never
// maps the engine. What the program and that library share is kept here: what
// lies above the views, and the loading itself.

// What lies above the controls of a window: the active box (none when no box
// is shown), the status box and the main menu. The box and menu modules fill
// these; until then nothing covers a view.
struct RQVBrowserUeberlagerung {
    std::function<QWidget *()> AktiveBox;
    std::function<bool()> StatusSichtbar;
    std::function<bool()> HauptmenueSichtbar;
};
void QVContentBrowser_Ueberlagerung_Set(RQVBrowserUeberlagerung hooks);
const RQVBrowserUeberlagerung &QVContentBrowser_Ueberlagerung();
// Called by the modules behind those hooks whenever what they answer changes (a
// box, the status box or the main menu shown or hidden): every view looks again
// at once whether it is covered.
void QVContentBrowser_UeberlagerungGeaendert();
// How the views look again; set by the HTML library when it makes its first view.
void QVContentBrowser_UeberlagerungFolgen_Set(void (*folgen)());

// The library's file, in the program's own folder, and its one entry point: given
// the version of the program, it answers the maker of its controls (none when it
// was built for another version).
inline constexpr char QV_BROWSER_MODUL_DATEI[] = "quelvix_html.so";
inline constexpr char QV_BROWSER_MODUL_EINSTIEG[] = "QVContentBrowser_Modul";
using TQVBrowserModul_Make = CQVCtrl_Base *(*)(QWidget *owner, const QString &art);
using TQVBrowserModul_Einstieg = TQVBrowserModul_Make (*)(const char *version);

// The maker of the library in the folder, or why there is none (QVModul_Laden:
// only a safe file is loaded).
struct RQVBrowserModul {
    TQVBrowserModul_Make make = nullptr;
    QString fehler;
};
RQVBrowserModul QVContentBrowser_ModulLaden(const QString &ordner);

// Readies a window for the HTML views it may show, before it is first shown. A
// web view draws through OpenGL; a window that was made without it is made anew
// when its first view joins it, and vanishes from the screen for that moment.
// Made with this, it starts with the surface the views need. Nothing where the
// platform offers no OpenGL.
void QVContentBrowser_FensterVorbereiten(QWidget *fenster);

// Makes the texts that show HTML and the inputs of the kind "HTML" use the library
// in the program's own folder, loaded when the first of them is made. Where it
// cannot be loaded, such a control shows why (and the log has it); an editor then
// answers that reason instead of its HTML, so its input keeps its value.
void QVContentBrowser_ModulAnbinden();
