#pragma once

#include "UQV.Controls.Content.Flow.h"
#include "UQV.Controls.Scrollbox.h"

#include <QPointer>

// A server window: a zoomable scroll box whose content is a flow of
// standard-width elements, with the navigation settings of its options, and
// the scroll position and focused element kept while another window is shown.
class QV_Fenster : public CQVScrollbox {
    Q_OBJECT

public:
    // Options: ";"-separated words NOCLOSE, NOLOGOUT, NOMENU, NOTOP, NOSETTINGS,
    // ZOOM=J|N, ZOOM_STARTORIG=J|N, FIXKOORD, FIXBREITE=n. The window is made
    // hidden, as a child of the main form.
    QV_Fenster(const QString &Fenstername, const QString &Fenstertitel, const QString &Options);
    ~QV_Fenster() override;

    // FIXKOORD is kept, but the content is the flow: the options are read once
    // the scroll box has made its content, so no window gets the plain one.
    CQVCtrl_Base *CreateScrollContent() override;
    void QV_PreResize() override;

    void Fenster_Save();
    void Fenster_Restore();
    float FensterBreite();
    // The open group's flow when the element factory has one open, else the content.
    QWidget *GetActiveContent();

    CQVContentFlow *ContentFlow() const { return static_cast<CQVContentFlow *>(ScrollContent()); }
    // While the element factory builds the window, its flow does not place anything.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const;

    bool F_NaviBack = true;
    bool F_NaviLogout = true;
    bool F_NaviMenu = true;
    bool F_NaviSettings = true;
    bool FFix_Koord = false;
    float FLastViewPos = 0;
    bool FDeleting = false;
    QString Titel;
    QPointer<QWidget> LastCtrlFocus;
    int TabOrder = 5;
};
