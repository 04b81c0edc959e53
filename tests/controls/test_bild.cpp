/*
 * Checks how a picture name set on a control's carrier becomes the bitmap and height the control
 * shows. Each test writes PNG files into a resources folder switched on by
 * CtrlTest_Resources(true), sets a name through QV_Bild_Get(), runs an apply or resize pass and
 * reads the result from ObjImage(). Expected bitmaps are either painted in memory or read from the
 * program's built-in resources. The folder switch and the window height are shared state, so the
 * tests that change them set them back at the end.
 */
#include "CtrlTestOrdner.h"
#include "test_basectrl_support.h"

#include "UQV.Controls.Bild.h"
#include "UQV.Controls.Vars.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QImage picture(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

void savePng(const QString &path, const QImage &img)
{
    // QImage::save does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).path());
    // A fatal assertion in a helper leaves only the helper; the calling test runs on with the
    // failure recorded.
    ASSERT_TRUE(img.save(path, "PNG")) << path.toStdString();
}

QImage resourceImage(const QString &name)
{
    // QImage compares unequal when the pixel formats differ, so built-in pictures get the same
    // ARGB32 format as picture(). A missing resource stays null through the conversion, which the
    // isNull check relies on.
    return QImage(QStringLiteral(":/") + name).convertToFormat(QImage::Format_ARGB32);
}

// The control after one apply pass of its carrier.
void applyBild(CQVBild &b, const QString &name)
{
    b.QV_Bild_Get()->Bild_Set(name);
    b.QV_ApplyChanges();
}

} // namespace

TEST(Bild, BuiltInPicturesExist)
{
    for (const char *name :
         {"IP_32_EXCLAMATION", "IP_32_HELP", "IP_32_INFORMATION", "IP_32_LIST", "IW_QV_ABBRUCH_64",
          "IW_QV_ACHTUNG_64", "IW_QV_BOX_AUF_64", "IW_QV_BOX_ZU_64", "IW_QV_NAVI_MENUE_64", "IW_QV_NAVI_TOP_64",
          "IW_QV_NAVI_ZURUECK_64", "IW_QV_RETURN_64", "IW_TORLIK"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(resourceImage(QString::fromLatin1(name)).isNull());
    }
}

TEST(Bild, NameResolutionTable)
{
    const QString res = CtrlTest_Resources(true);
    savePng(res + QStringLiteral("IMAGES/ICONS/LOGO.PNG"), picture(20, 10, Qt::red));
    savePng(res + QStringLiteral("images/icons/klein.png"), picture(12, 6, Qt::green));
    savePng(res + QStringLiteral("FOTO.PNG"), picture(30, 10, Qt::blue));

    // The carrier's name is an output too: LOGO is replaced by the full path of the file found,
    // while placeholder paths, built-in names and unknown names stay as they were set.
    struct Case {
        const char *name;
        QString bild;
        QString resolved; // the carrier's name afterwards
        QImage shown;
    };
    const Case cases[] = {
        {"a name in the icon folder", QStringLiteral("LOGO"), res + QStringLiteral("IMAGES/ICONS/LOGO.PNG"),
         picture(20, 10, Qt::red)},
        {"the icon folder in lower case", QStringLiteral("KLEIN"), res + QStringLiteral("images/icons/klein.png"),
         picture(12, 6, Qt::green)},
        {"a file in the resources folder", QStringLiteral("FOTO.PNG"), res + QStringLiteral("FOTO.PNG"),
         picture(30, 10, Qt::blue)},
        {"a placeholder path", QStringLiteral("*Resources*FOTO.PNG"), QStringLiteral("*Resources*FOTO.PNG"),
         picture(30, 10, Qt::blue)},
        {"a built-in picture", QStringLiteral("IW_QV_BOX_ZU_64"), QStringLiteral("IW_QV_BOX_ZU_64"),
         resourceImage(QStringLiteral("IW_QV_BOX_ZU_64"))},
        {"nothing of that name: the default picture", QStringLiteral("GIBTESNICHT"),
         QStringLiteral("GIBTESNICHT"), resourceImage(QStringLiteral("IW_TORLIK"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CQVBild b;
        applyBild(b, c.bild);
        EXPECT_EQ(b.QV_Bild_Get()->Bild_Get(), c.resolved);
        EXPECT_FALSE(b.ObjImage()->isHidden());
        EXPECT_EQ(b.ObjImage()->Bitmap(), c.shown);
    }
    CtrlTest_Resources(false);
}

TEST(Bild, NamesOutsideTheApplicationFoldersShowTheDefaultPictureQuickly)
{
    const QString res = CtrlTest_Resources(true);
    // savePng below creates only the folder of the outside picture, and the link needs its own
    // folder to exist.
    QDir().mkpath(res);
    // A picture outside every application folder, and ways to reach it.
    const QString outside = CtrlTest_Home() + QStringLiteral("../draussen.png");
    savePng(outside, picture(8, 8, Qt::yellow));
    // QFile::link fails if the name is already taken, so a leftover of an earlier run has to go.
    QFile::remove(res + QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(outside, res + QStringLiteral("link.png")));
    const QString fifo = res + QStringLiteral("fifo.png");
    ::unlink(fifo.toLocal8Bit().constData());
    // Opening a pipe for reading blocks until a writer comes, and none comes here: a control that
    // simply opened the name would hang the test.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // A small file that claims a huge picture (a 1-bit PNG of 6000 x 5000).
    QImage huge(6000, 5000, QImage::Format_Mono);
    // One colour throughout compresses to very little, yet 30 million pixels would take about 120
    // MB at 32 bits each.
    huge.fill(0);
    savePng(res + QStringLiteral("riesig.png"), huge);

    const QImage def = resourceImage(QStringLiteral("IW_TORLIK"));
    for (const QString &name : QStringList{outside, QStringLiteral("*Resources*../../draussen.png"),
                                res + QStringLiteral("link.png"), fifo, QStringLiteral("/dev/zero"),
                                res + QStringLiteral("riesig.png")}) {
        SCOPED_TRACE(name.toStdString());
        // The clock starts before the control is built, so construction counts towards the 2000 ms
        // as well.
        QElapsedTimer t;
        t.start();
        CQVBild b;
        applyBild(b, name);
        EXPECT_EQ(b.ObjImage()->Bitmap(), def);
        EXPECT_LT(t.elapsed(), 2000);
    }
    ::unlink(fifo.toLocal8Bit().constData());
    CtrlTest_Resources(false);
}

TEST(Bild, HeightTable)
{
    const QString res = CtrlTest_Resources(true);
    savePng(res + QStringLiteral("B200.PNG"), picture(200, 100, Qt::gray));
    QVFenster_Hoehe_Set(1000);
    struct Case {
        const char *name;
        float width;
        float height; // -1: the default pass height
        float expected;
    };
    // For the 200 x 100 picture, width 400 keeps the real height of 100, width 100 halves it to
    // 50, and a pass height of 30 cuts that 50 down to 30.
    const Case cases[] = {
        {"never wider than its pixels", 400, -1, 100},
        {"scaled to the width", 100, -1, 50},
        {"at most the pass height", 100, 30, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CQVBild b;
        b.QV_Bild_Get()->Bild_Set(QStringLiteral("B200.PNG"));
        // No apply pass was run before, so QV_Resize has to take in the pending name itself.
        EXPECT_EQ(b.QV_Resize(c.width, c.height), c.expected);
    }

    CQVBild empty;
    EXPECT_EQ(empty.QV_Resize(400, -1), 16);
    EXPECT_TRUE(empty.ObjImage()->isHidden());

    // A picture without pixels counts as none (no division by its width).
    CQVBild zero;
    applyBild(zero, QStringLiteral("B200.PNG"));
    // The bitmap is swapped for a null image behind the carrier's back, after the apply pass has
    // loaded the real one; the height must then fall back to 16, as for a control with no name.
    zero.ObjImage()->Bitmap() = QImage();
    zero.QV_NeedResize();
    EXPECT_EQ(zero.QV_Resize(400, -1), 16);
    QVFenster_Hoehe_Set(0);
    CtrlTest_Resources(false);
}

TEST(Bild, TransparentMakesTheCornerColourClear)
{
    const QString res = CtrlTest_Resources(true);
    QImage img = picture(10, 10, Qt::red);
    // One blue pixel in the middle shows that only the corner's red is cleared, not the whole
    // picture.
    img.setPixelColor(5, 5, Qt::blue);
    savePng(res + QStringLiteral("ecke.png"), img);
    CQVBild b;
    b.QV_Bild_Get()->Transparent_Set(true);
    applyBild(b, QStringLiteral("ecke.png"));
    const QImage &shown = b.ObjImage()->Bitmap();
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(9, 9)), 0);
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::blue));
    CtrlTest_Resources(false);
}

TEST(Bild, IconIsLaidOutAt32AndReports16)
{
    CQVIcon icon;
    EXPECT_TRUE(icon.SingleLine());
    EXPECT_TRUE(icon.QV_Bild_Get()->Transparent_Get());
    EXPECT_FALSE(icon.ObjImage()->Interpolation());
    applyBild(icon, QStringLiteral("IW_QV_BOX_ZU_64"));
    // The reported height stays 16 although 200 is offered, while the widget itself is 32 wide.
    EXPECT_EQ(icon.QV_Resize(200, 200), 16);
    EXPECT_EQ(icon.width(), 32);
}
