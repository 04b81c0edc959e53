#pragma once

#include "UQV.Controls.Base.h"

#include <QLabel>

// The HTML viewer that a text switches to: a toolkit control that shows the
// HTML it is given. The HTML module registers the factory that makes one.
class IQVCtrl_HtmlAnzeige {
public:
    virtual ~IQVCtrl_HtmlAnzeige() = default;
    virtual void QV_HTML_Set(const QString &html) = 0;
};

// A viewer that prints its page on the printer the user chooses; the argument
// is unused.
class IQVCtrl_HtmlDruck {
public:
    virtual ~IQVCtrl_HtmlDruck() = default;
    virtual void QV_Print(const QString &pdf) = 0;
};

// Makes a viewer (kind "VIEWER") owned by owner; none when HTML cannot be shown.
using TQVText_HtmlViewerFactory = std::function<CQVCtrl_Base *(QWidget *owner, const QString &art)>;
void QVText_HtmlViewerFactory_Set(TQVText_HtmlViewerFactory factory);

// The label of a text: plain text only, and a text that does not fit is cut
// at the last character that fits (with an ellipsis) when trimming is on.
class _CQVLabel : public QLabel {
    Q_OBJECT

public:
    explicit _CQVLabel(QWidget *AOwner = nullptr);

    void ApplyStyleLookup() { ensurePolished(); }
    void NeedStyleLookup() { update(); }

    TQVTextTrimming Trimming() const { return m_trimming; }
    void Trimming_Set(TQVTextTrimming value);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    // A long text is drawn piece by piece, only the pieces in view; the pieces
    // are measured once per text, font, width and wrapping.
    void paintStuecke(QPaintEvent *e);

    TQVTextTrimming m_trimming = TQVTextTrimming::None;
    TQVTextStuecke m_stuecke;
    QString m_stueckeText;
    QFont m_stueckeFont;
    float m_stueckeBreite = -1;
    int m_stueckeArt = -1; // alignment and wrapping they were measured for
};

// Shows a text through a label whose format comes from the text carrier and,
// where the carrier leaves a value open, from the style; or, once switched to
// HTML display, through the HTML viewer. Measures its height for a width.
class CQVText : public CQVCtrl_Base, public IQVCtrl_Text {
    Q_OBJECT

public:
    explicit CQVText(QWidget *AOwner = nullptr);
    ~CQVText() override;

    void SetName(const QString &name) override;
    float QV_DoResize() override;

    // --- IQVCtrl_Text ------------------------------------------------------
    CQVCtrl_Text_Props *QV_Text_Get() override { return FQVText.get(); }
    void QV_Text_Set(const CQVCtrl_Text_Props *value) override;
    void QV_Text_ApplyChanges() override;

    bool HtmlAnzeige() const { return FIsHtmlAnzeige; }
    void HtmlAnzeige_Set(bool value);
    CQVCtrl_Base *HtmlViewerBrowser() const { return FObjHtmlBrowser.data(); }
    _CQVLabel *GetLabelCtrl() const { return FObjText; }
    // Height of the line limit; 0 = no limit.
    float MaxTextHoehe() const { return FMaxTextHoehe; }

private:
    void applyLabel();
    // The height of the line limit's lines in the font the label draws with.
    float limitHoehe();

    std::unique_ptr<CQVCtrl_Text_Props> FQVText;
    _CQVLabel *FObjText = nullptr;
    float FMaxTextHoehe = 0;
    int m_limitZeilen = 0; // the lines FMaxTextHoehe stands for; 0 = no limit
    float m_limitZoom = 1; // the zoom they were measured at
    bool FIsHtmlAnzeige = false;
    QPointer<CQVCtrl_Base> FObjHtmlBrowser;
};
