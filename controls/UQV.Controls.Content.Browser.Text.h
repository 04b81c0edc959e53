#pragma once

#include <QString>

// Texts of the HTML view and editor, kept apart from the web engine.

// Every character above U+007F as a numeric character reference by its code
// point ("&#228;", "&#128512;"): the plain-ASCII form in which the editor
// page reports its content. A lone surrogate keeps its own code.
QString QVHtml_Zeichenreferenzen(const QString &html);

// A text as a script string literal (JSON, quotes included): what comes from
// outside is never spliced into a script as it is.
QString QVHtml_ScriptText(const QString &text);
