#pragma once

#include "UQV.Controls.Base.h"

#include <QColor>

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

// Shows a text, drawn by the control itself in a format that comes from the
// text carrier and, where the carrier leaves a value open, from the style; or,
// once switched to HTML display, through the HTML viewer. Measures its height
// for a width. Server text is plain text: markup is shown as it is. A text
// that does not fit is cut at the last character that fits (with an ellipsis)
// when trimming is on. A window holds thousands of texts, so none of them
// costs a widget of its own for its letters.
class CQVText : public CQVCtrl_Base, public IQVCtrl_Text, public IQVCtrl_TextZeichnung {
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

    // --- IQVCtrl_TextZeichnung: what is drawn, and how ---------------------
    QString QV_ZeichenText() const override { return m_text; }
    QFont QV_ZeichenFontLogisch() const override { return m_font; }
    QFont QV_ZeichenFont() const override;
    Qt::Alignment QV_ZeichenAusrichtung() const override { return m_align; }
    bool QV_ZeichenUmbruch() const override { return m_wrap; }

    bool HtmlAnzeige() const { return FIsHtmlAnzeige; }
    void HtmlAnzeige_Set(bool value);
    CQVCtrl_Base *HtmlViewerBrowser() const { return FObjHtmlBrowser.data(); }
    // Whether the text is drawn (not while the HTML viewer shows it).
    bool TextSichtbar() const { return !m_textVerborgen; }
    // The colour the text is drawn with in its present state (enabled or not).
    QColor TextFarbe() const;
    TQVTextTrimming Trimming() const { return m_trimming; }
    void Trimming_Set(TQVTextTrimming value);
    // Where the text is drawn, in pixels of this control.
    QRect TextRect() const;
    // Height of the line limit; 0 = no limit.
    float MaxTextHoehe() const { return FMaxTextHoehe; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void applyLabel();
    // The height of the line limit's lines in the font the text is drawn with.
    float limitHoehe();
    void paintGekuerzt(QPainter &p, const QRect &area, const QFont &f);
    // A long text is drawn piece by piece, only the pieces in view; the pieces
    // are measured once per text, font, width and wrapping.
    void paintStuecke(QPainter &p, const QRect &area, const QRect &sichtbar, const QFont &f);

    std::unique_ptr<CQVCtrl_Text_Props> FQVText;
    QString m_text;
    QFont m_font;          // as the carrier and style ask for it, unzoomed
    mutable QFont m_fontZoom; // m_font at m_fontZoomFaktor
    mutable float m_fontZoomFaktor = 1;
    QColor m_farbe; // invalid: the window text's colour
    Qt::Alignment m_align = Qt::AlignLeading | Qt::AlignTop;
    bool m_wrap = false;
    bool m_textVerborgen = false;
    TQVTextTrimming m_trimming = TQVTextTrimming::None;
    TQVTextStuecke m_stuecke;
    QString m_stueckeText;
    QFont m_stueckeFont;
    float m_stueckeBreite = -1;
    int m_stueckeArt = -1; // the label text flags they were measured for
    float FMaxTextHoehe = 0;
    int m_limitZeilen = 0; // the lines FMaxTextHoehe stands for; 0 = no limit
    float m_limitZoom = 1; // the zoom they were measured at
    bool FIsHtmlAnzeige = false;
    QPointer<CQVCtrl_Base> FObjHtmlBrowser;
};
