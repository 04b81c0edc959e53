/*
 * Shows a picture in a child widget and derives the control's height from it. QV_Bild_ApplyChanges
 * turns the picture name into a path, loads the pixels straight into the child's image and shows
 * or hides the child. QV_DoResize measures those same pixels, so loading has to come before
 * measuring. The icon class runs the same path but is kept to a single line.
 */
#include "UQV.Controls.Bild.h"

#include "UQV.Utils.FileSystem.h"

#include <QPainter>

#include <algorithm>

namespace {

// Linux file names are case-sensitive: the name as it is spelt, then in lower case.
QString existingInResources(const QString &res, const QString &relative)
{
    for (const QString &r : {relative, relative.toLower()}) {
        // Joined without a separator, so the folder has to end in one. Only the relative part is
        // put in lower case, the folder stays as it is spelt.
        const QString path = res + r;
        if (!QU_BildDatei(path).isEmpty())
            return path;
    }
    return {};
}

} // namespace

CQVImage::CQVImage(QWidget *AOwner) : QWidget(AOwner) {}

void CQVImage::Interpolation_Set(bool value)
{
    if (m_smooth == value)
        return;
    m_smooth = value;
    update();
}

QRectF CQVImage::PictureRect() const
{
    if (m_bitmap.isNull() || m_bitmap.width() <= 0 || m_bitmap.height() <= 0)
        return {};
    // A 400 x 200 picture in a 100 x 100 widget becomes 100 x 50 and is drawn at (0, 25). One of
    // 20 x 10 keeps its size and lies at (40, 45).
    QSizeF s = m_bitmap.size();
    if (s.width() > width() || s.height() > height())
        s.scale(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
}

void CQVImage::paintEvent(QPaintEvent *)
{
    const QRectF r = PictureRect();
    if (r.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
    p.drawImage(r, m_bitmap);
}

// ---------------------------------------------------------------------------

CQVBild::CQVBild(QWidget *AOwner) : CQVCtrl_Base(AOwner)
{
    FQVBild = std::make_unique<CQVCtrl_Bild_Props>(this);
    setFocusPolicy(Qt::NoFocus);
    HitTest_Set(false);
    FObjImage = new CQVImage(this);
    if (!objectName().isEmpty())
        FObjImage->setObjectName(objectName() + QStringLiteral("_img"));
    QV_AddChild(FObjImage);
    QVAlign_Set(FObjImage, TQVAlign::Client);
    FObjImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    FObjImage->setFocusPolicy(Qt::NoFocus);
    FObjImage->show();
}

CQVBild::~CQVBild() = default;

void CQVBild::SetName(const QString &name)
{
    CQVCtrl_Base::SetName(name);
    // An empty name leaves the child with the name it had.
    if (FObjImage && !name.isEmpty())
        FObjImage->setObjectName(name + QStringLiteral("_img"));
}

void CQVBild::QV_Bild_Set(const CQVCtrl_Bild_Props *value)
{
    FQVBild->Assign(value);
}

void CQVBild::Interpolation_Set(bool value)
{
    FObjImage->Interpolation_Set(value);
}

void CQVBild::QV_Bild_ApplyChanges()
{
    // The flag is only read here. CQVButton, which calls this for its icon, clears it afterwards.
    if (!FQVBild->Changed_Get())
        return;
    const QString n = FQVBild->Bild_Get();
    // Without a resources folder there is nothing to look for there.
    const QString res = n.isEmpty() ? QString() : QVFile_ResourcesPfad();
    // The folder is searched only when the name leads to no picture by itself. For "Ok" the order
    // is IMAGES/ICONS/Ok.PNG, images/icons/ok.png, Ok, ok.
    if (!res.isEmpty() && QU_BildDatei(n).isEmpty()) {
        QString found = existingInResources(res, QStringLiteral("IMAGES/ICONS/") + n + QStringLiteral(".PNG"));
        if (found.isEmpty())
            found = existingInResources(res, n);
        // Found once, the path is kept: later passes use it directly.
        if (!found.isEmpty())
            FQVBild->Bild_Set(found);
    }
    QU_BildLaden(&FObjImage->Bitmap(), FQVBild->Bild_Get(), FQVBild->Transparent_Get());
    // The load wrote through a reference, which the child cannot notice, so it has to be told to
    // repaint.
    FObjImage->Bitmap_Changed();
    const bool sichtbar = !FQVBild->Bild_Get().isEmpty();
    // True when the child's state differs from the wanted one. isHidden is asked because isVisible
    // is also false while a parent is hidden.
    if (FObjImage->isHidden() == sichtbar) {
        FObjImage->setVisible(sichtbar);
        QV_NeedResize();
    }
}

float CQVBild::QV_DoResize()
{
    const QImage &bmp = FObjImage->Bitmap();
    // A picture without pixels counts as no picture.
    if (FQVBild->Bild_Get().isEmpty() || FSingleLine || bmp.width() <= 0 || bmp.height() <= 0)
        return LeerHoehe;
    // The picture is never widened beyond its pixels: 200 x 100 gives height 40 at width 80, and
    // 100 at width 300. A ResizeHoehe of zero or less sets no limit.
    float w = QU_Ctrl_InnenBreite(this, FQVBase.ResizeBreite);
    w = std::min(w, float(bmp.width()));
    float h = w * float(bmp.height()) / float(bmp.width());
    if (FQVBase.ResizeHoehe > 0)
        h = std::min(h, FQVBase.ResizeHoehe);
    return h;
}

// ---------------------------------------------------------------------------

CQVIcon::CQVIcon(QWidget *AOwner) : CQVBild(AOwner)
{
    Interpolation_Set(false);
    // Makes QV_DoResize return LeerHoehe whatever the picture measures.
    FSingleLine = true;
    FQVBild->Transparent_Set(true);
}

void CQVIcon::QV_PreResize()
{
    FQVBase.ResizeBreite = 32;
    FQVBase.ResizeHoehe = 32;
}
