#pragma once

#include <QString>
#include <QStringList>

// The text of a language-table identifier with up to nine parameters %1..%9; a
// vertical bar in a text is a line break.
QString QVSprache_Text(const QString &id, const QStringList &params = {});

template <typename... Rest>
QString QVSprache_Text(const QString &id, const QString &p1, const Rest &...rest)
{
    return QVSprache_Text(id, QStringList{p1, QString(rest)...});
}

// The text of one identifier; texts that are not identifiers pass unchanged. A
// missing message identifier is added to the language file of the Resources
// folder; a missing argument identifier is answered as it is.
QString QVSprache_IDText(const QString &id, bool is_argument);

// The platform locale's two-letter language, "--" when it cannot tell.
QString QVSprache_GeraeteSprache();

// Selects a language, falling back to the device language and then to German.
// Raises once when even German cannot be loaded; later selections do nothing.
void QVSprache_Laden(const QString &code);

// Loads the table of the current language: the released file of the Resources
// folder, else the built-in table.
bool QVSprache_DateiLaden();

QString QVSprache_Aktuell();
QString QVSprache_Device();
void QVSprache_SetDevice(const QString &code);
QString QVSprache_Standard();

// Back to the state before the first load. Tests only: without_builtin hides the
// built-in tables so that the failed fallback can be reached.
void QVSprache_ResetForTest(bool without_builtin = false);
