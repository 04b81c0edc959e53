#pragma once

#include "UQV.Controls.Base.h"

#include <QImage>

// The picture of an image control: shown at its size, scaled down with its
// proportions kept when it is larger than the control, centred.
class CQVImage : public QWidget {
    Q_OBJECT

public:
    explicit CQVImage(QWidget *AOwner = nullptr);

    QImage &Bitmap() { return m_bitmap; }
    const QImage &Bitmap() const { return m_bitmap; }
    void Bitmap_Changed() { update(); }
    bool Interpolation() const { return m_smooth; }
    void Interpolation_Set(bool value);
    // Where the picture is drawn inside the widget.
    QRectF PictureRect() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QImage m_bitmap;
    bool m_smooth = true;
};

// Shows a PNG picture named by the image carrier: a file, a picture in the
// resources folder or a built-in picture; the height keeps the picture's
// proportions at the control's width.
class CQVBild : public CQVCtrl_Base, public IQVCtrl_Bild {
    Q_OBJECT

public:
    explicit CQVBild(QWidget *AOwner = nullptr);
    ~CQVBild() override;

    // The height of a picture without pixels, or of one kept to a single line.
    static constexpr float LeerHoehe = 16;

    void SetName(const QString &name) override;
    float QV_DoResize() override;

    // --- IQVCtrl_Bild ------------------------------------------------------
    void QV_Bild_ApplyChanges() override;
    CQVCtrl_Bild_Props *QV_Bild_Get() override { return FQVBild.get(); }
    void QV_Bild_Set(const CQVCtrl_Bild_Props *value) override;

    void Interpolation_Set(bool value);
    CQVImage *ObjImage() const { return FObjImage; }
    bool SingleLine() const { return FSingleLine; }

protected:
    CQVImage *FObjImage = nullptr;
    // Keeps the fixed height 16 instead of following the picture.
    bool FSingleLine = false;
    std::unique_ptr<CQVCtrl_Bild_Props> FQVBild;
};

// The small icon of buttons and titles: a fixed 32 x 32 layout, transparent
// background, no smoothing.
class CQVIcon : public CQVBild {
    Q_OBJECT

public:
    explicit CQVIcon(QWidget *AOwner = nullptr);

    void QV_PreResize() override;
};
