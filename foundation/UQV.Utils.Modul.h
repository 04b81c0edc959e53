#pragma once

#include <QString>

// A library of the program's own that lies beside it and is loaded only when
// what it holds is first needed, so that a program that never needs it never
// maps it nor the system libraries behind it. Such a library links none of our
// libraries: it resolves them against the program that loads it.

// The library's entry point, or why there is none. Only a regular file is loaded
// that is no symbolic link, belongs to this user or to root and is writable by
// nobody else and that is a whole ELF library for this program (QVModul_ElfFehler);
// it is checked on the very file that is loaded. name says what the texts call it
// ("HTML-Modul"); each text ends with ": " and the file's path.
struct RQVModul {
    void *einstieg = nullptr;
    QString datei;
    QString fehler;
};
RQVModul QVModul_Laden(const QString &ordner, const char *datei, const char *einstieg, const QString &name);

// Why the open file fd of dateiGroesse bytes is no whole ELF library for this
// program (its header, its program headers, its loadable segments and its section
// headers within the file; the program's class, byte order and machine), empty
// when it is one. A library cut short (an interrupted copy) would otherwise be
// mapped past its end, and the process would die where such a page is first
// touched instead of the load failing. Reads only the headers, with bounded reads.
QString QVModul_ElfFehler(int fd, qint64 dateiGroesse);

// The reason for a library whose entry point refused this program's version.
QString QVModul_VersionFehler(const RQVModul &m, const QString &name);

// What the library's entry point offers this program's version (its entry point
// is a T (*)(const char *version) that answers none for another version), or why
// there is nothing.
template <typename T>
struct RQVModulAngebot {
    T angebot{};
    QString fehler;
};
template <typename T>
RQVModulAngebot<T> QVModul_Angebot(const QString &ordner, const char *datei, const char *einstieg,
                                   const QString &name)
{
    const RQVModul m = QVModul_Laden(ordner, datei, einstieg, name);
    if (!m.einstieg)
        return {T{}, m.fehler};
    if (const T angebot = reinterpret_cast<T (*)(const char *)>(m.einstieg)(QV_VERSION_TEXT))
        return {angebot, QString()};
    return {T{}, QVModul_VersionFehler(m, name)};
}
