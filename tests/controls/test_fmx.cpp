/*
 * Exercises the FMX helper functions (control lookup, lifetime checks, sizes, focus, text
 * measuring, styles) and the picture loader. The helpers see two small controls: one hands out
 * freely set float geometry and can run a callback while it is being destroyed, the other counts
 * focus requests made through its interface. The loader tests write their own pictures into the
 * resources and data folders, then compare what is loaded with the expected size and pixels. Those
 * folders sit in a home shared by the whole binary, so each test that writes there starts with
 * CtrlTest_Resources(true) and ends with CtrlTest_Resources(false). The two focus tests must
 * activate their window before they look at the focus.
 */
#include "CtrlTestOrdner.h"
#include "QVTestWait.h"

#include "UQV.Controls.Interfaces.h"
#include "UQV.Utils.FMX.h"
#include "UQV.Utils.FileSystem.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

// A toolkit control as far as the helpers see one: the interfaces and the
// float geometry.
class ToolCtrl : public QWidget, public IQVCtrl_Base, public IQVCtrl_Geometrie {
public:
    explicit ToolCtrl(QWidget *parent = nullptr) : QWidget(parent) {}
    ~ToolCtrl() override
    {
        // Must come before the callback: the lifetime test expects the helpers to reject this
        // control, and the controls inside it, while onDestroy runs. Child widgets still exist
        // here, because the QWidget base destructor deletes them only afterwards.
        QU_Ctrl_FreigabeBeginnt(this);
        if (onDestroy)
            onDestroy();
    }
    void QV_AddChild(QObject *) override {}
    float QV_Resize(float, float) override { return 0; }
    void QV_NeedApplyChanges() override {}
    void QV_NeedResize() override {}
    void QV_ResizeNow(bool) override {}
    void QV_ApplyChanges() override {}
    void QV_SetStyleName(const QString &) override {}
    QRectF QV_Bounds() const override { return bounds; }
    QMarginsF QV_Padding() const override { return padding; }
    QMarginsF QV_Margins() const override { return margins; }

    // Independent of the QWidget's own geometry: setting it does not move the widget. That lets
    // the tests use fractions such as 10.5, which QWidget::pos() could not hold.
    QRectF bounds;
    QMarginsF padding, margins;
    // Runs inside the destructor while the members are still intact; left empty, it is skipped.
    std::function<void()> onDestroy;
};

// Declares no constructor, so a parent has to be given afterwards with setParent().
class FocusCtrl : public QLineEdit, public IQVCtrl_Focus {
public:
    int focusSet = 0;
    QObject *QV_Focussed_Child() override { return hasFocus() ? this : nullptr; }
    void QV_DoFocus() override {}
    void QV_Focus_Set() override
    {
        // The count tells a focus that came through the interface from a plain setFocus() on the
        // line edit, which would leave it unchanged.
        ++focusSet;
        setFocus(Qt::OtherFocusReason);
    }
    void QV_Focus_Next(bool) override {}
};

// Returns whether the window became active. Activation depends on the window system and may arrive
// later, hence the wait; without an active window hasFocus() stays false for the edits in it.
bool activate(QWidget &w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    return QVTest_WaitFor([&] { return w.isActiveWindow(); });
}

// CRC-32 as PNG chunks use it, worked bit by bit with the reversed polynomial. The term 0u - (c &
// 1u) is a mask: a low bit of 1 gives 0xFFFFFFFF and the polynomial is mixed in, a low bit of 0
// gives 0 and only the shift remains. Empty input yields 0.
quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A small PNG whose header claims the given size: the decoder must refuse it
// from the header alone.
QByteArray pngClaiming(quint32 w, quint32 h)
{
    QImage img(1, 1, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    {
        // The inner scope ends the buffer's use of the bytes before they are patched below.
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    // Signature (8), length (4), "IHDR" (4), width, height at 16 and 20.
    auto put32 = [&](int at, quint32 v) {
        // PNG stores numbers with the highest byte first: 20000 is 0x00004E20 and becomes 00 00 4E
        // 20.
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, w);
    put32(20, h);
    // The checksum covers the chunk type (4 bytes) and the header data (13 bytes), so 17 bytes
    // from offset 12, and is stored right behind them at 12 + 17 = 29. It has to be computed after
    // both sizes are written; otherwise a decoder could reject the picture for its checksum and
    // never judge the size.
    put32(29, crc32(bytes.mid(12, 17)));
    return bytes;
}

// Creates missing folders and overwrites an existing file. The ASSERT needs a void function and
// leaves only this helper when it fails; the calling test goes on.
void writePng(const QString &path, const QColor &corner, const QColor &rest, int size = 8)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(rest);
    // Top left and bottom right get the corner colour, so a test can tell whether only the first
    // pixel or every pixel of that colour is changed.
    img.setPixelColor(0, 0, corner);
    img.setPixelColor(size - 1, size - 1, corner);
    ASSERT_TRUE(img.save(path, "PNG"));
}

} // namespace

TEST(FmxHelpers, FindCtrlOfTypeWalksParentsAndTags)
{
    QWidget window;
    auto *tool = new ToolCtrl(&window);
    auto *plain = new QWidget(tool);
    auto *edit = new QLineEdit(plain);
    auto *header = new QPushButton(&window); // a part that points to its owner
    // The header is a sibling of the tool, not its child, so only the tag can lead from one to the
    // other.
    QU_Ctrl_TagObject_Set(header, tool);

    EXPECT_EQ(QVFMXHelper.FindCtrlOfType<ToolCtrl>(edit), tool);
    EXPECT_EQ(QVFMXHelper.FindCtrlOfType<IQVCtrl_Base>(plain), tool);
    EXPECT_EQ(QVFMXHelper.FindCtrlOfType<ToolCtrl>(header), tool);
    // The search starts with the object itself, before any parent.
    EXPECT_EQ(QVFMXHelper.FindCtrlOfType<QLineEdit>(edit), edit);
    EXPECT_EQ(QVFMXHelper.FindCtrlOfType<FocusCtrl>(edit), nullptr);
    QObject notVisual;
    EXPECT_EQ(QVFMXHelper.FindCtrlOfType<ToolCtrl>(&notVisual), nullptr);
    EXPECT_EQ(QVFMXHelper.GetTControlOfObject(&notVisual), nullptr);
    EXPECT_EQ(QVFMXHelper.GetTControlOfObject(edit), edit);

    // The tag is held weakly.
    delete tool;
    EXPECT_EQ(QU_Ctrl_TagObject(header), nullptr);
    EXPECT_EQ(QVFMXHelper.FindCtrlOfType<ToolCtrl>(header), nullptr);
}

TEST(FmxHelpers, GueltigFollowsTheLifetime)
{
    EXPECT_FALSE(QU_Ctrl_Gueltig(nullptr));
    auto window = std::make_unique<QWidget>();
    QPointer<ToolCtrl> tool = new ToolCtrl(window.get());
    QPointer<QLineEdit> child = new QLineEdit(tool);
    tool->hide();
    EXPECT_TRUE(QU_Ctrl_Gueltig(tool)); // hidden is still usable
    EXPECT_TRUE(QU_Ctrl_Gueltig(child));

    // The start values are the opposite of what is expected, so a callback that never ran would
    // fail the test. The pointer value 1 only has to differ from null and is never dereferenced.
    bool selfDuring = true, childDuring = true;
    QWidget *foundDuring = reinterpret_cast<QWidget *>(1);
    // The raw pointers are copied into the callback, so it does not depend on when the QPointers
    // are cleared.
    tool->onDestroy = [&, t = tool.data(), c = child.data()] {
        selfDuring = QU_Ctrl_Gueltig(t);
        childDuring = QU_Ctrl_Gueltig(c);
        // The child still has the tool as its parent here, yet a control being destroyed must not
        // be found.
        foundDuring = QVFMXHelper.FindCtrlOfType<ToolCtrl>(c);
    };
    delete tool.data();
    EXPECT_FALSE(selfDuring);
    EXPECT_FALSE(childDuring);
    EXPECT_EQ(foundDuring, nullptr);
    EXPECT_FALSE(QU_Ctrl_Gueltig(tool)); // the QPointer is cleared
    EXPECT_FALSE(QU_Ctrl_Gueltig(child));

    // Once gone, an object at the same place is usable again.
    auto *next = new QWidget(window.get());
    EXPECT_TRUE(QU_Ctrl_Gueltig(next));

    QWidget *freed = new QLabel(window.get());
    QPointer<QWidget> watch = freed;
    // Deletes the control and sets the caller's pointer to null, which is why a separate QPointer
    // is needed to see the deletion itself.
    QU_Ctrl_Freigeben(freed);
    EXPECT_EQ(freed, nullptr);
    EXPECT_TRUE(watch.isNull());
    QU_Ctrl_Freigeben(freed); // none: only clearing
}

TEST(FmxHelpers, SizesTable)
{
    QWidget window;
    auto *tool = new ToolCtrl(&window);
    tool->padding = QMarginsF(10, 5, 10, 5);
    // A given breite or hoehe of 0 means the size is taken from the bounds; innen and innenHoehe
    // are the expected results after padding.
    struct Case {
        const char *name;
        QRectF bounds;
        float breite, innen;
        float hoehe, innenHoehe;
    };
    // With padding 10 left and right and 5 above and below, 100 x 50 leaves 80 x 40. 15 x 8 would
    // leave -5 x -2 and is raised to 1 x 1. A given width of 60.5 replaces the 15 and leaves 40.5.
    const Case cases[] = {
        {"100 wide with padding 10", QRectF(0, 0, 100, 50), 0, 80, 0, 40},
        {"15 wide", QRectF(0, 0, 15, 8), 0, 1, 0, 1},
        {"given width", QRectF(0, 0, 15, 8), 60.5f, 40.5f, 30, 20},
        {"height -1 counts as 0", QRectF(0, 0, 15, 8), 0, 1, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tool->bounds = c.bounds;
        EXPECT_FLOAT_EQ(QU_Ctrl_InnenBreite(tool, c.breite), c.innen);
        EXPECT_FLOAT_EQ(QU_Ctrl_InnenHoehe(tool, c.hoehe), c.innenHoehe);
    }
    // Without a control there is no padding to take off, but the lower limit of 1 still holds.
    EXPECT_FLOAT_EQ(QU_Ctrl_InnenBreite(nullptr, 33), 33);
    EXPECT_FLOAT_EQ(QU_Ctrl_InnenBreite(nullptr, 0), 1);
    EXPECT_FLOAT_EQ(QU_Ctrl_InnenHoehe(nullptr, -1), 1);

    // A toolkit child of a plain widget inside the padded toolkit control.
    tool->bounds = QRectF(0, 0, 200, 100);
    // The plain widget is 150 wide, but it is no toolkit control and is passed over: the tool's
    // 200 - 20 = 180 counts, less the child's margins 3 + 2, which makes 175.
    auto *plain = new QWidget(tool);
    plain->setGeometry(0, 0, 150, 50);
    auto *child = new ToolCtrl(plain);
    child->margins = QMarginsF(3, 0, 2, 0);
    EXPECT_FLOAT_EQ(QU_Ctrl_VerfuegbareBreite(child, 0), 180 - 5); // grandparent's inner width
    // A given width replaces the parent's inner width; only the margins come off, 100 - 5.
    EXPECT_FLOAT_EQ(QU_Ctrl_VerfuegbareBreite(child, 100), 95);
    auto *direct = new ToolCtrl(tool);
    EXPECT_FLOAT_EQ(QU_Ctrl_VerfuegbareBreite(direct, 0), 200 - 20); // the toolkit parent's width
    EXPECT_FLOAT_EQ(QU_Ctrl_VerfuegbareBreite(nullptr, 70), 70);

    tool->bounds = QRectF(10.5, 20.25, 200, 100);
    child->bounds = QRectF(1, 2, 10, 10);
    plain->move(4, 6);
    // Toolkit controls add their float bounds and the plain widget adds its position: 10.5 + 4 + 1
    // = 15.5 and 20.25 + 6 + 2 = 28.25.
    EXPECT_EQ(QU_Ctrl_AbsPos(child), QPointF(15.5, 28.25));
    EXPECT_EQ(QU_LocalToAbsolute(child, 1, 1), QPointF(16.5, 29.25));
    EXPECT_EQ(QU_AbsoluteToLocal(child, QPointF(16.5, 29.25)), QPointF(1, 1));
    QObject notVisual;
    // An object that is no control has no position, so the point comes back unchanged.
    EXPECT_EQ(QU_LocalToAbsolute(&notVisual, 1, 2), QPointF(1, 2));
}

TEST(FmxHelpers, FocusNowFromAnyThread)
{
    QWidget window;
    auto *e1 = new QLineEdit(&window);
    auto *e2 = new FocusCtrl;
    // Joining the window before e3 is created puts e2 between e1 and e3 in the tab order, which
    // the FocusNext checks below rely on.
    e2->setParent(&window);
    auto *e3 = new QLineEdit(&window);
    e1->setGeometry(0, 0, 50, 20);
    e2->setGeometry(0, 30, 50, 20);
    e3->setGeometry(0, 60, 50, 20);
    ASSERT_TRUE(activate(window));

    QU_Ctrl_Focus(QStringLiteral("T"), e3);
    EXPECT_TRUE(e3->hasFocus());
    EXPECT_EQ(QU_Ctrl_FindFocused(&window), e3);
    // Only the given control and what lies below it are searched; the focus is in e3, outside e1.
    EXPECT_EQ(QU_Ctrl_FindFocused(e1), nullptr);

    // A focus-aware control is focused through its own operation.
    std::unique_ptr<QThread> t(QThread::create([e2] { QU_Ctrl_Focus(QStringLiteral("T"), e2); }));
    t->start();
    ASSERT_TRUE(QVTest_WaitFor([&] { return t->isFinished(); }));
    EXPECT_EQ(e2->focusSet, 1);
    EXPECT_TRUE(e2->hasFocus());

    // FocusNext moves within the registered main form: back from e2 to e1, then forward to e2
    // again.
    QU_Hauptform_Set(&window);
    QU_Ctrl_FocusNext(false); // Shift+Tab
    EXPECT_TRUE(e1->hasFocus());
    QU_Ctrl_FocusNext(true);
    EXPECT_TRUE(e2->hasFocus());
    // The window is a local object, so it must not stay registered after the test.
    QU_Hauptform_Set(nullptr);
    QU_Ctrl_FocusNext(true); // no main form: nothing
    EXPECT_TRUE(e2->hasFocus());
}

TEST(FmxHelpers, DelayedFocusFirstRequestWinsAndDeletedTargetIsSkipped)
{
    QWidget window;
    auto *e1 = new QLineEdit(&window);
    auto *e2 = new QLineEdit(&window);
    ASSERT_TRUE(activate(window));
    // The focus starts on e2, so e1 having it later shows that request A was carried out and B was
    // not.
    e2->setFocus();

    QU_Ctrl_Focus_Task(QStringLiteral("A"), e1);
    QU_Ctrl_Focus_Task(QStringLiteral("B"), e2); // dropped: one request at a time
    EXPECT_TRUE(QU_Ctrl_Focus_TaskLaeuft());
    ASSERT_TRUE(QVTest_WaitFor([] { return !QU_Ctrl_Focus_TaskLaeuft(); }));
    EXPECT_TRUE(e1->hasFocus());

    auto *doomed = new QLineEdit(&window);
    QU_Ctrl_Focus_Task(QStringLiteral("C"), doomed);
    delete doomed; // before the 50 ms are over (ASan run checks the rest)
    ASSERT_TRUE(QVTest_WaitFor([] { return !QU_Ctrl_Focus_TaskLaeuft(); }));
    // The request for the deleted edit ends without moving the focus.
    EXPECT_TRUE(e1->hasFocus());

    QU_Ctrl_Focus_Task(QStringLiteral("D"), e2);
    // Ends the waiting request D, so that none is left over when the window goes away.
    QU_Ctrl_Focus_TaskBeenden();
    QVTest_WaitFor([] { return !QU_Ctrl_Focus_TaskLaeuft(); });
    QU_Ctrl_Focus_Task(QStringLiteral("E"), nullptr); // nothing for no control
}

TEST(FmxHelpers, TextMeasuring)
{
    QFont font = QApplication::font();
    font.setPixelSize(14);
    float h = 0, b = 0, z = 0;
    // Height and width work both ways: 0 asks for a measurement, a given value stays as it is. The
    // third value returns the line height, here about the font height plus 5.
    QU_TextMessen(h, b, z, QStringLiteral("Hallo"), &font, Qt::AlignTop, Qt::AlignLeft, false,
                  TQVTextTrimming::None);
    const float oneLine = h;
    EXPECT_GT(oneLine, 10);
    EXPECT_GT(b, 20);
    EXPECT_NEAR(z, QFontMetricsF(font).height() + 5, 1.5);

    float h3 = 0, b3 = 0;
    // The character 0x008A breaks the line just as \n does, so the text has the three lines a, b
    // and c.
    QU_TextMessen(h3, b3, z, QStringLiteral("a") + QChar(0x008A) + QStringLiteral("b\nc"), &font,
                  Qt::AlignTop, Qt::AlignLeft, false, TQVTextTrimming::None);
    EXPECT_NEAR(h3, 3 * oneLine, 1);

    const QString longText = QStringLiteral("ein langer Text mit vielen Worten zum Umbrechen");
    // The first call is limited to a width of 60 and has to wrap; the second has no limit, so even
    // with wrapping on it stays on one line and returns its full width.
    float hw = 0, bw = 60, hn = 0, bn = 0;
    QU_TextMessen(hw, bw, z, longText, &font, Qt::AlignTop, Qt::AlignLeft, true, TQVTextTrimming::None);
    QU_TextMessen(hn, bn, z, longText, &font, Qt::AlignTop, Qt::AlignLeft, true, TQVTextTrimming::None);
    EXPECT_FLOAT_EQ(bw, 60); // given sizes stay
    EXPECT_GT(hw, 3 * oneLine);
    EXPECT_NEAR(hn, oneLine, 0.5); // no width limit: one line
    EXPECT_GT(bn, 60);

    EXPECT_FLOAT_EQ(QU_TextHoeheMin(QString()), 16);
    EXPECT_GE(QU_TextHoeheMin(QStringLiteral("X")), 16);

    QWidget window;
    auto *label = new QLabel(&window);
    label->setFont(font);
    label->setGeometry(0, 0, 60, 20);
    label->setWordWrap(true);
    // This single character stands for "measure the control's own text".
    const QString own(QChar(0x00FF));
    EXPECT_FLOAT_EQ(QU_Ctrl_TextHoehe(label, own, -1), 5); // own text empty: measures 0
    label->setText(longText);
    // The label has the same font, text, width of 60 and word wrap as the limited call above, so
    // the heights must agree.
    EXPECT_NEAR(QU_Ctrl_TextHoeheStd(label, own), hw, 0.5);
    EXPECT_NEAR(QU_Ctrl_TextHoehe(label, QStringLiteral("x"), -1), oneLine, 0.5);
    EXPECT_FLOAT_EQ(QU_Ctrl_TextHoehe(&window, QStringLiteral("x"), -1), 10); // no text settings
    EXPECT_FLOAT_EQ(QU_Ctrl_TextHoehe(nullptr, QStringLiteral("x"), -1), 10);
}

TEST(FmxHelpers, NamedStyleColoursAndFontSizes)
{
    QListView list;
    // The setters return true only when something changed, so the same call repeated returns
    // false. An unknown name returns false as well.
    EXPECT_TRUE(QU_StyleFarbeSetzen(&list, QStringLiteral("itembackground"), QColor(255, 255, 220)));
    EXPECT_FALSE(QU_StyleFarbeSetzen(&list, QStringLiteral("itembackground"), QColor(255, 255, 220)));
    // This name ends up in the palette; the header colour is read back through QU_StyleFarbe
    // instead.
    EXPECT_EQ(list.palette().color(QPalette::Base), QColor(255, 255, 220));
    EXPECT_TRUE(QU_StyleFarbeSetzen(&list, QStringLiteral("headertext"), QColor(31, 187, 166)));
    EXPECT_FALSE(QU_StyleFarbeSetzen(&list, QStringLiteral("headertext"), QColor(31, 187, 166)));
    EXPECT_EQ(QU_StyleFarbe(&list, QStringLiteral("headertext")), QColor(31, 187, 166));
    EXPECT_FALSE(QU_StyleFarbeSetzen(&list, QStringLiteral("gibtsnicht"), Qt::red));
    EXPECT_TRUE(QU_StyleFontGroesseSetzen(&list, QStringLiteral("font"), 12));
    EXPECT_FALSE(QU_StyleFontGroesseSetzen(&list, QStringLiteral("font"), 12));
    EXPECT_TRUE(QU_StyleFontGroesseSetzen(&list, QStringLiteral("headerfont"), 13));
    EXPECT_FLOAT_EQ(QU_StyleFontGroesse(&list, QStringLiteral("headerfont")), 13);
    EXPECT_FALSE(QU_StyleFontGroesseSetzen(&list, QStringLiteral("gibtsnicht"), 13));
}

TEST(FmxImages, LoaderConfinementTable)
{
    // File names are appended to both paths directly, so the paths have to end with a slash.
    const QString res = CtrlTest_Resources(true);
    const QString home = CtrlTest_Home();
    QTemporaryDir outside;
    const QColor green(0, 200, 0);
    // The sizes 8, 12 and 10 show which file was loaded. The pictures in forbidden places are just
    // as valid, so getting the default instead can only come from where they lie.
    writePng(res + QStringLiteral("gruen.png"), green, green);
    writePng(res + QStringLiteral("IMAGES/ICONS/SYMBOL.PNG"), green, green, 12);
    writePng(home + QStringLiteral("Daten/daten.png"), green, green, 10);
    writePng(home + QStringLiteral("draussen.png"), green, green); // home itself is no data folder
    writePng(outside.path() + QStringLiteral("/fremd.png"), green, green);
    // The home is shared by the whole binary: a link or pipe from an earlier run is made anew.
    QFile::remove(res + QStringLiteral("link.png"));
    QFile::remove(res + QStringLiteral("pipe.png"));
    // Neither the link nor the pipe can be created over an existing name, hence the removal
    // before.
    QFile::link(outside.path() + QStringLiteral("/fremd.png"), res + QStringLiteral("link.png"));
    // Nobody ever writes to this pipe, so a plain blocking open for reading would never return.
    ASSERT_EQ(::mkfifo(QFile::encodeName(res + QStringLiteral("pipe.png")).constData(), 0600), 0);
    {
        // The block closes all three files, so that their buffered contents are on disk before the
        // loader reads them.
        QFile f(res + QStringLiteral("riesig.png"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Decoded at 4 bytes a pixel, 20000 x 20000 would take 1.6 GB, although the file itself is
        // tiny.
        f.write(pngClaiming(20000, 20000));
        QFile big(res + QStringLiteral("gross.png"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // One byte above the cap is the smallest size that has to be refused.
        ASSERT_TRUE(big.resize(QU_BildMaxDateiGroesse + 1));
        QFile junk(res + QStringLiteral("kaputt.png"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("kein Bild");
    }
    const QImage standard(QStringLiteral(":/IW_TORLIK"));
    ASSERT_FALSE(standard.isNull());

    struct Case {
        const char *name;
        QString bild;
        QSize size; // the default picture's size when refused
    };
    const QSize def = standard.size();
    // The placeholder form *Daten*daten.png and the absolute path name the same file, so both
    // expect 10 x 10.
    const Case cases[] = {
        {"resources folder + name", "gruen.png", QSize(8, 8)},
        {"icon folder", "SYMBOL", QSize(12, 12)},
        {"placeholder into a data folder", "*Daten*daten.png", QSize(10, 10)},
        {"absolute path inside", home + "Daten/daten.png", QSize(10, 10)},
        {"absolute path outside", outside.path() + "/fremd.png", def},
        {"dot-dot out of the resources folder", "../draussen.png", def},
        {"symlink out", "link.png", def},
        {"fifo", "pipe.png", def},
        {"device file", "/dev/zero", def},
        {"header claims a huge picture", "riesig.png", def},
        {"file above the size cap", "gross.png", def},
        {"not a picture", "kaputt.png", def},
        {"unknown name", "gibtsnicht", def},
        {"built-in name", "IW_TORLIK", def},
    };
    QElapsedTimer timer;
    timer.start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A black 3 x 3 start matches none of the written pictures, so a bitmap left untouched is
        // noticed.
        QImage img(3, 3, QImage::Format_ARGB32);
        img.fill(Qt::black);
        QU_BildLaden(&img, c.bild, false);
        EXPECT_EQ(img.size(), c.size);
        // A refused picture must be the default pixel for pixel. Both sides are converted because
        // QImage also compares the format.
        if (c.size == def)
            EXPECT_EQ(img.convertToFormat(QImage::Format_ARGB32),
                      standard.convertToFormat(QImage::Format_ARGB32));
        else
            EXPECT_EQ(img.pixelColor(1, 1), green);
    }
    // A hang guard (a pipe or device would block for good), not a speed goal.
    EXPECT_LT(timer.elapsed(), 10000);

    QImage white(4, 4, QImage::Format_ARGB32);
    white.fill(Qt::black);
    // With an empty name the bitmap keeps its size and is filled with opaque white.
    QU_BildLaden(&white, QString(), false);
    EXPECT_EQ(white.size(), QSize(4, 4));
    EXPECT_EQ(white.pixel(2, 2), 0xFFFFFFFFu);
    QU_BildLaden(nullptr, QStringLiteral("gruen.png"), false); // nothing without a bitmap
    CtrlTest_Resources(false);
}

TEST(FmxImages, TopLeftColourBecomesTransparent)
{
    const QString res = CtrlTest_Resources(true);
    writePng(res + QStringLiteral("ecke.png"), Qt::red, Qt::blue);
    QImage img;
    QU_BildLaden(&img, QStringLiteral("ecke.png"), true);
    // The whole pixel becomes 0, colour parts included, not just its alpha.
    EXPECT_EQ(img.pixel(0, 0), 0u);
    EXPECT_EQ(img.pixel(7, 7), 0u); // every pixel of exactly that colour
    EXPECT_EQ(img.pixelColor(3, 3), QColor(Qt::blue));

    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    clear.setPixel(1, 1, qRgba(1, 2, 3, 255));
    const QImage before = clear;
    // The top left pixel is already transparent, so nothing may change, not even the one opaque
    // pixel.
    QU_BildTransparent(&clear);
    EXPECT_EQ(clear, before);
    CtrlTest_Resources(false);
}

// A picture asked for again is the same picture: a built-in one in each of its
// two forms, whatever the one who asked before did to their copy; a file of the
// resources folder as it is on disk now, also when rewritten at once.
TEST(FmxImages, APictureAskedForAgainIsAsItIsNow)
{
    for (const QString name : {QStringLiteral("IW_QV_NAVI_TOP_64"), QStringLiteral("IW_TORLIK"),
                               QStringLiteral("IP_32_HELP"), QStringLiteral("IW_QV_ACHTUNG_64")}) {
        SCOPED_TRACE(name.toStdString());
        // Converted to the format the loaded picture is expected to have, since images of
        // different formats never compare equal.
        const QImage standard = QImage(QStringLiteral(":/") + name).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(standard.isNull());
        QImage durchsichtig = standard;
        QU_BildTransparent(&durchsichtig);
        for (int runde = 0; runde < 2; ++runde) {
            // Plain, transparent, plain: the third load shows that making the transparent form did
            // not alter the plain one, and the second round repeats this after the red fills.
            for (const bool transparent : {false, true, false}) {
                QImage img;
                QU_BildLaden(&img, name, transparent);
                EXPECT_EQ(img, transparent ? durchsichtig : standard);
                img.fill(Qt::red); // the caller's copy only
            }
        }
    }

    const QString res = CtrlTest_Resources(true);
    // All three files have the same name and picture size, so only the colour gives away an
    // outdated picture.
    for (const QColor &farbe : {QColor(Qt::green), QColor(Qt::blue), QColor(Qt::green)}) {
        writePng(res + QStringLiteral("wechsel.png"), farbe, farbe);
        QImage img;
        QU_BildLaden(&img, QStringLiteral("wechsel.png"), false);
        EXPECT_EQ(img.pixelColor(3, 3), farbe);
    }
    CtrlTest_Resources(false);
}
