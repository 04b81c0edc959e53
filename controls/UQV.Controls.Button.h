#pragma once

#include "UQV.Controls.Badge.h"
#include "UQV.Controls.Bild.h"
#include "UQV.Controls.Text.h"

// A value text with its leading markers taken off: "{BADGE:" + decimal digits
// + "}" is a badge marker, any other "{" + name + "}" an image marker, each
// ended by the first "}". Markers are taken off the front, in any order, until
// the rest no longer begins with a complete marker; a later marker of a kind
// replaces an earlier one. The rest is the text.
struct RQVWertMarkup {
    bool HatBild = false;
    QString Bild;
    bool HatBadge = false;
    int Badge = 0;
    QString Text;
};
RQVWertMarkup QVButton_WertZerlegen(const QString &value);

class CQVButton;
using PQVButton_Click = std::function<void(CQVButton *qvbt)>;
using PQVButton_Key = std::function<void(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift)>;

// The toolkit's push button: an icon on the left or right, a text over a
// limited number of lines and a count badge in the top-left corner. A click,
// Return or Space reports the button to its owner.
class CQVButton : public CQVCtrl_Base, public IQVCtrl_BildAligned, public IQVCtrl_Text, public IQVCtrl_Value {
    Q_OBJECT

public:
    explicit CQVButton(QWidget *AOwner = nullptr);
    ~CQVButton() override;

    void SetName(const QString &name) override;
    void QV_SetStyleName(const QString &style) override;
    float QV_DoResize() override;
    void QV_OnMouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                        float Y) override;
    void QV_OnMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, float X,
                      float Y) override;
    void QV_OnKeyDown(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;
    void QV_OnKeyUp(QObject *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift) override;

    // --- IQVCtrl_BildAligned / IQVCtrl_Text / IQVCtrl_Value ------------------
    void QV_Bild_ApplyChanges() override;
    CQVCtrl_BildAligned_Props *QV_Bild_Get() override { return FQVBild.get(); }
    void QV_Bild_Set(const CQVCtrl_BildAligned_Props *value) override;
    CQVCtrl_Text_Props *QV_Text_Get() override { return FQVText.get(); }
    // Copies the given carrier; the caller keeps it.
    void QV_Text_Set(const CQVCtrl_Text_Props *value) override;
    void QV_Text_ApplyChanges() override;
    void QV_ValueApplyChanges() override {}
    void QV_Value_Set(const QString &value) override;
    QString QV_Value_Get() override;

    void SetBadge(const QString &badge);

    // The click routine behind a pointer click (key_click false) and Return or Space.
    void BTOnClick(bool key_click);

    // The icon, made hidden on the first ask or the first picture.
    CQVIcon *ObjIcon();
    CQVText *ObjText() const { return FObjText; }
    // The badge, made hidden on the first ask: most buttons never show one.
    QV_Badge *ObjBadge();
    bool BildRechts() const { return FBildRechts; }
    bool BildAlleine() const { return FBildAlleine; }

    bool FIgnoreMinHoehe = false;
    PQVButton_Click FOnButtonClick;
    PQVButton_Key FOnButtonKeyDown;
    PQVButton_Key FOnButtonKeyUp;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;

private:
    std::unique_ptr<CQVCtrl_BildAligned_Props> FQVBild;
    std::unique_ptr<CQVCtrl_Text_Props> FQVText;
    CQVIcon *FObjIcon = nullptr;
    CQVText *FObjText = nullptr;
    QV_Badge *FObjBadge = nullptr;
    bool FBildRechts = false;
    bool FBildAlleine = false;
    bool m_pressed = false;
};
