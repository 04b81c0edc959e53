/*
 * Derives screen and window measures from one remembered window and asks Qt afresh on each call,
 * so a window moved to another screen is described correctly from the next call on.
 */
#include "UQV.DeviceInfo.Screen.h"

#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {
// Turns null by itself when the window is destroyed, and the functions then answer zeros.
QPointer<QWindow> g_form;

// The metrics are single-precision values.
QPointF einfach(qreal x, qreal y)
{
    return {float(x), float(y)};
}

QScreen *formScreen()
{
    return g_form ? g_form->screen() : nullptr;
}
} // namespace

void QVScreen_SetScreenInfoForm(QWindow *form)
{
    g_form = form;
}

QWindow *QVScreen_ScreenInfoForm()
{
    return g_form.data();
}

QPointF QVScreen_GetScreenPixels()
{
    QScreen *s = formScreen();
    if (!s)
        return {};
    // Geometry is in logical units: a width of 1280 at a ratio of 1.5 gives 1920 pixels.
    const qreal scale = s->devicePixelRatio();
    return {std::round(s->geometry().width() * scale), std::round(s->geometry().height() * scale)};
}

float QVScreen_GetScreenDPI()
{
    QScreen *s = formScreen();
    return s ? float(s->physicalDotsPerInch()) : 0.0f;
}

QPointF QVScreen_GetScreenSize()
{
    const float dpi = QVScreen_GetScreenDPI();
    // Covers the missing form as well and keeps the divisions below off zero.
    if (dpi <= 0)
        return {};
    const QPointF px = QVScreen_GetScreenPixels();
    return einfach(px.x() / dpi, px.y() / dpi);
}

QPointF QVScreen_GetClientSize()
{
    if (!g_form)
        return {};
    return {qreal(g_form->width()), qreal(g_form->height())};
}

QPointF QVScreen_GetFormPixels()
{
    if (!g_form)
        return {};
    const qreal scale = g_form->devicePixelRatio();
    return einfach(g_form->width() * scale, g_form->height() * scale);
}
