/*
 * Turns an option text such as "YESNO" into up to three button places and runs the message box
 * built on them. The constructor reads the options and hands its layout and display steps to the
 * base box. The buttons are created only in ersteAnzeige; nachAnzeige then moves the first focus
 * to the default one. Layout, display and key handling share msg_bt, indexed 1 to 3 by place, and
 * a key answers with the Kennung of a place.
 */
#include "UQV.Boxes.Message.h"

#include "UQV.Debug.h"
#include "UQV.Sprache.h"

#include <algorithm>

namespace {

const QChar kSprachText(0x00FF);

// Any text but the four codes, the empty one included, passes through as the image name.
QString iconBild(const QString &c_bild)
{
    if (c_bild == QLatin1String("X"))
        return QStringLiteral("IP_32_CANCEL");
    if (c_bild == QLatin1String("?"))
        return QStringLiteral("IP_32_HELP");
    if (c_bild == QLatin1String("I"))
        return QStringLiteral("IP_32_INFORMATION");
    if (c_bild == QLatin1String("!"))
        return QStringLiteral("IP_32_EXCLAMATION");
    return c_bild;
}

} // namespace

// The system mark and the time-out tail are cut off first, because the names further down are
// compared with the whole remaining text. "SYSTEM,YESNO,TIM=30" gives System, Timeout 30 and
// "YESNO", which ends as YES on the left and NO on the right.
RQVBoxOptionen QVBox_OptionenLesen(QString options, int def_btn)
{
    RQVBoxOptionen r;
    // The server's default outside the three places names no button.
    r.Default = def_btn >= 1 && def_btn <= 3 ? def_btn : 0;
    if (options.contains(QLatin1String("SYSTEM,"))) {
        r.System = true;
        options.remove(QStringLiteral("SYSTEM,"));
    }
    if (const qsizetype i = options.indexOf(QLatin1String(",TIM=")); i >= 0) {
        bool ok = false;
        const int t = options.mid(i + 5).toInt(&ok); // beyond 32 bits is no integer
        r.Timeout = ok ? t : 0;
        options.truncate(i);
    }
    auto &bt = r.Bt;
    for (auto &b : bt)
        b.Reset();
    if (options.startsWith(QLatin1String("CUSTOM:"))) {
        const QString rest = options.mid(7);
        if (!rest.isEmpty()) {
            // The last character is the separator: in "CUSTOM:BTN1=Ja|BTN3=Nein|" it is "|", so
            // split leaves an empty last item, and places 1 and 3 get their captions.
            QStringList items = rest.split(rest.back());
            items.removeLast(); // every item ends with the separator
            for (const QString &item : items)
                for (int n = 1; n <= 3; ++n) {
                    const QString key = QStringLiteral("BTN%1=").arg(n);
                    if (item.startsWith(key)) {
                        bt[size_t(n)].Kennung = QStringLiteral("BTN%1").arg(n);
                        bt[size_t(n)].CustomText = item.mid(key.size());
                    }
                }
        }
    }
    const auto setze = [&](std::initializer_list<const char *> ids) {
        size_t n = 1;
        for (const char *id : ids)
            bt[n++].Kennung = QString::fromLatin1(id);
    };
    if (options == QLatin1String("YESNO"))
        setze({"YES", "NO"});
    else if (options == QLatin1String("YESNOCANCEL"))
        setze({"YES", "NO", "CANCEL"});
    else if (options == QLatin1String("CANCEL"))
        setze({"OK", "CANCEL"});
    else if (options == QLatin1String("RETRYCANCEL"))
        setze({"RETRY", "CANCEL"});
    else if (options == QLatin1String("ABORT")) {
        setze({"ABORT", "RETRY", "IGNORE"});
        bt[1].CustomText = QVSprache_Text(QStringLiteral("CANCEL"));
    }
    const bool b1 = !bt[1].Kennung.isEmpty(), b2 = !bt[2].Kennung.isEmpty(), b3 = !bt[3].Kennung.isEmpty();
    // Two buttons go to the outer places and a single one to the centre, and the default follows
    // its button. With YESNO, NO moves from 2 to 3 and a default of 2 becomes 3.
    if (b1 && b2 && !b3) {
        std::swap(bt[2], bt[3]);
        if (r.Default == 2)
            r.Default = 3;
    } else if (!b1 && b2 && b3) {
        std::swap(bt[2], bt[1]);
        if (r.Default == 2)
            r.Default = 1;
    } else if (b1 != b3 && !b2) {
        std::swap(bt[2], b1 ? bt[1] : bt[3]);
        r.Default = 2;
    }
    // An unknown or empty option text leaves no place used; the box must still be answerable, so
    // it gets one OK button.
    if (bt[1].Kennung.isEmpty() && bt[2].Kennung.isEmpty() && bt[3].Kennung.isEmpty()) {
        bt[2].Kennung = QStringLiteral("OK");
        r.Default = 2;
    }
    return r;
}

CQVMessageBox::CQVMessageBox(const QString &c_titel, const QString &c_text, const QString &c_options,
                             int c_def_btn, const QString &c_bild)
    : CQVBoxOverlayed(QString())
{
    // Runs before FMessageObj exists, which is why SetName checks for it; the text field gets its
    // name further down.
    SetName(QStringLiteral("MessageBox"));
    BoxArt = QVSprache_Text(QStringLiteral("MELDUNG"));
    FResizeInhalt = [this](float breite, float &max_hoehe) {
        max_hoehe = std::min(max_hoehe, FMessageObj->QV_Resize(breite, max_hoehe));
    };
    FResizeFooter = [this](float breite, float &max_hoehe) {
        max_hoehe = 32;
        if (msg_bt_anz == 0)
            return;
        const float n = float(msg_bt_anz);
        // Equal widths with room for gaps, held between 1 and 150: three buttons in a width of 400
        // get 133.3 - 20 = 113.3 each, while one button would get 400 and is cut to 150.
        const float w = std::clamp(breite / n - (n * 10 - 10), 1.0f, 150.0f);
        for (int i = 1; i <= 3; ++i)
            if (CQVButton *b = msg_bt[size_t(i)].Button) {
                b->QV_Resize(w, -1);
                b->QV_SetHeight(32);
            }
    };
    FFirstShow = [this] { ersteAnzeige(); };
    FAfterShow = [this] { nachAnzeige(); };
    FBoxAlignKeepCenter = true;

    QString titel = c_titel, text = c_text;
    QVDebug_MarkupToText(titel);
    QVDebug_MarkupToText(text);
    SetTitel(titel, iconBild(c_bild));

    FMessageObj = new CQVTextFeld();
    QU_Ctrl_Stored_Set(FMessageObj, false);
    FMessageObj->SetAlign(TQVAlign::Client);
    FBoxInhalt->QV_AddChild(FMessageObj);
    FMessageObj->SetName(objectName() + QStringLiteral("_TextFeld"));
    FMessageObj->QV_Text_Get()->Text_Set(text);
    FFirstFocusCtrl = FMessageObj;

    RQVBoxOptionen o = QVBox_OptionenLesen(c_options, c_def_btn);
    FIsSystemBox = o.System;
    FTimeout = o.Timeout;
    msg_bt = o.Bt;
    msg_def_btn = o.Default;
}

void CQVMessageBox::SetName(const QString &name)
{
    CQVBoxOverlayed::SetName(name);
    if (FMessageObj)
        FMessageObj->SetName(name + QStringLiteral("_TextFeld"));
}

void CQVMessageBox::ersteAnzeige()
{
    static const TQVAlign ausrichtung[] = {TQVAlign::None, TQVAlign::Left, TQVAlign::HorzCenter,
                                           TQVAlign::Right};
    msg_bt_anz = 0;
    for (int i = 1; i <= 3; ++i) {
        CQVMessageBox_BT &s = msg_bt[size_t(i)];
        if (s.Kennung.isEmpty())
            continue;
        s.Button = NeuerFooterButton(s.Kennung, s.CustomText);
        s.Button->SetAlign(ausrichtung[i]);
        s.Button->Tag_Set(i);
        ++msg_bt_anz;
    }
}

void CQVMessageBox::nachAnzeige()
{
    // The default may name an unused place, for instance 2 when CUSTOM fills only 1 and 3; then
    // the first focus stays on the text and msg_cur_btn stays 0.
    if (msg_def_btn != 0 && msg_bt[size_t(msg_def_btn)].Button) {
        msg_cur_btn = msg_def_btn;
        FFirstFocusCtrl = msg_bt[size_t(msg_def_btn)].Button;
    }
}

// Answers only when a place carries this Kennung, so a key for a button the box does not have
// stays unconsumed. Clearing Key and KeyChar marks the key as used.
bool CQVMessageBox::druecken(const QString &kennung, int &Key, QChar &KeyChar)
{
    for (int i = 1; i <= 3; ++i)
        if (msg_bt[size_t(i)].Kennung == kennung) {
            SetBoxAntwort(kennung);
            Key = 0;
            KeyChar = QChar();
            return true;
        }
    return false;
}

void CQVMessageBox::BoxOnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    if (Key != 0 || !KeyChar.isNull())
        CQVBoxOverlayed::BoxOnKeyDown(Sender, Key, KeyChar, Shift);
}

void CQVMessageBox::BoxOnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)
{
    if (Key == 0 && KeyChar.isNull())
        return;
    if (Key == QVKey_Cancel || Key == QVKey_Escape || Key == QVKey_F4 || Key == QVKey_Back) {
        // These keys prefer CANCEL and fall back to OK; a YESNO box has neither, so there they
        // answer nothing at this point.
        if (!druecken(QStringLiteral("CANCEL"), Key, KeyChar))
            druecken(QStringLiteral("OK"), Key, KeyChar);
    } else if (Key == 0) {
        static const std::pair<char, const char *> zeichen[] = {
            {'j', "YES"},    {'y', "YES"}, {'w', "RETRY"}, {'r', "RETRY"}, {'a', "CANCEL"},
            {'c', "CANCEL"}, {'n', "NO"},  {'1', "BTN1"},  {'2', "BTN2"},  {'3', "BTN3"},
        };
        for (const auto &[c, k] : zeichen)
            if (KeyChar == QLatin1Char(c)) {
                druecken(QString::fromLatin1(k), Key, KeyChar);
                break;
            }
    } else if (Key == QVKey_Left || Key == QVKey_Right) {
        const int schritt = Key == QVKey_Left ? -1 : 1;
        // Without a current button the walk starts from the centre. It skips empty places and
        // stops at the edge without wrapping: from YES at 1, Right passes 2 and reaches NO at 3.
        int i = (msg_cur_btn == 0 ? 2 : msg_cur_btn) + schritt;
        while (i >= 1 && i <= 3 && !msg_bt[size_t(i)].Button)
            i += schritt;
        if (i >= 1 && i <= 3) {
            msg_cur_btn = i;
            msg_bt[size_t(i)].Button->setFocus(Qt::OtherFocusReason);
        }
    }
    // Also reached after a button has answered; Key and KeyChar are then already cleared.
    CQVBoxOverlayed::BoxOnKeyUp(Sender, Key, KeyChar, Shift);
}
