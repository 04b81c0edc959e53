#pragma once

#include "UQV.Boxes.Basic.h"

// A small turning indicator: twelve strokes, one of them dark, that move on
// while it animates.
class CQVAktivitaet : public QWidget {
    Q_OBJECT

public:
    explicit CQVAktivitaet(QWidget *parent = nullptr);
    void setAnimating(bool on);
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QTimer *m_timer = nullptr;
    int m_schritt = 0;
};

// The process-wide status line as a modal overlay: an indicator, the status
// text as title and, when the status carries an action, one button that runs
// it. It never takes the active-box slot and never waits (main thread).
class CQVStatusBox : public CQVBoxOverlayed {
    Q_OBJECT

public:
    CQVStatusBox();
    ~CQVStatusBox() override;

    // stxt empty: hides the box. atxt: the action button's caption (empty: no button).
    void SetStatus(const QString &stxt, const QString &atxt);

    CQVButton *AbbruchButton() const { return FAbbruchButton; }
    CQVAktivitaet *Indicator() const { return FIndicator; }

private:
    CQVAktivitaet *FIndicator = nullptr;
    CQVButton *FAbbruchButton = nullptr;
    bool m_zeigt = false;
};

// True while the status box shows a status.
bool QVBox_StatusSichtbar();
