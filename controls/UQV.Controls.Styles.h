#pragma once

#include "QVException.h"
#include "UQV.Controls.Interfaces.h"

#include <QColor>
#include <QString>

#include <optional>

QV_DECLARE_EXCEPTION(EQVStyle_Exception, EQV_Exception)

// Styles: flat lists of "style*variant*property=value" lines, built in for
// "classic" and "modern" and replaceable by "qvstyle_<name>.style" in the
// resources folder. Main thread only; the lists are not locked.

// The default style name ("classic") and the name of the current style.
QString QVStyle_StandardName();
void QVStyle_StandardName_Set(const QString &name);
QString QVStyle_AktName();

// Module start-up: default name "classic", then loads "STANDARD". Runs by
// itself before the first load or lookup; calling it again does nothing.
void QVStyle_Init();

// Loads a style and makes it current; True when a file or built-in resource
// was read. Raises EQVStyle_Exception when the default style cannot be loaded.
bool QVStyle_Laden(const QString &name);

// The value of a full key style*variant*property: from the current list, else
// from the default list; empty when neither has it. A missing key is added
// unless no_add (and, while the resources folder is set, the extended style
// file is written later on the main thread).
QString QVStyle_Wert(const QString &key, bool no_add);

// Frees both lists (pending style files are written first).
void QVStyle_Freigeben();

// A number that changes whenever a lookup could answer differently (a style
// loaded or freed, a key added); a control remembers its variant choice until then.
quint64 QVStyle_Generation();

// Writes the pending extended style files now. A failure is logged, never raised.
void QVStyle_Speichern();
// The error of a failed save in the last round of saves; empty when all succeeded.
QString QVStyle_SpeicherFehler();

// Values: "J" true, "N" or empty false, anything else true.
bool QVStyle_Bool(const QString &value);
// A colour value: none for "NONE" and for an empty value; otherwise the colour
// text read as three decimal numbers (black when unreadable).
std::optional<QColor> QVStyle_Farbe(const QString &value);

// The control side, on the style state of a control (CQVCtrl_Base keeps it in
// its RQVCtrl_Base): choosing the variant for the focus and hover state, and
// reading one property for the chosen variant.
void QVStyle_ZusatzWaehlen(RQVCtrl_Base &base);
QString QVStyle_CtrlWert(RQVCtrl_Base &base, const QString &property, const QString &def, bool no_add);
int QVStyle_CtrlWertInt(RQVCtrl_Base &base, const QString &property, int def, bool no_add);
bool QVStyle_CtrlWertBool(RQVCtrl_Base &base, const QString &property, bool no_add);
