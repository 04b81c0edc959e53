#pragma once

#include <QString>

// Clipboard text, touched only on the main thread; callable from any thread.
// Both answer "OK" or "ClipBoard wird nicht unterstützt" and never raise. The
// server's single-byte euro sign U+0080 travels as "€" on the clipboard.
QString QVClipBoard_Read(QString &text);
QString QVClipBoard_Write(const QString &text);
