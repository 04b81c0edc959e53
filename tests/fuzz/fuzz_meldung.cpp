// A MELDUNG call from the server: title, text, options, default button and icon,
// each ended by #3. The option grammar reads the options; a message box is
// built from all of them, shown, laid out, given a few keys and removed.
#include "UQV.Boxes.Message.h"
#include "UQV.Sprache.h"
#include "UQV.Utils.Task.h"
#include "UQV.Utils.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>

namespace {

QWidget *g_form = nullptr;

void einrichten()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_meldung";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit the widgets would outlive the toolkit's static data.
    new QApplication(argc, argv);
    QVTask_Startup();
    QU_Startup();
    QVSprache_Laden(QStringLiteral("de"));
    g_form = new QWidget;
    g_form->resize(800, 600);
    QU_Hauptform_Set(g_form);
}

void durchlauf(const QString &text)
{
    QStringList p = QU_TextToList(text);
    while (p.size() < 5)
        p << QString();
    bool ok = false;
    int def = p[3].trimmed().toInt(&ok);
    if (!ok)
        def = 0;
    const RQVBoxOptionen o = QVBox_OptionenLesen(p[2], def);
    // The default names one of the three places or none.
    if (o.Default < 0 || o.Default > 3 ||
        (o.Default != 0 && o.Bt[size_t(o.Default)].Kennung.isEmpty() &&
         !p[2].contains(QLatin1String("CUSTOM:"))))
        __builtin_trap();
    // Icons go through the image loader only when they are the built-in letters:
    // the fuzzer must not make the loader open arbitrary paths of this machine.
    const QString bild = p[4].size() == 1 ? p[4] : QString();
    {
        CQVMessageBox box(p[0], p[1], p[2], def, bild);
        box.ShowBox();
        for (Qt::Key k : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Right, Qt::Key_3}) {
            int key = 0;
            QChar ch;
            key = QVKey_Code(k, k == Qt::Key_3 ? QStringLiteral("3") : QString(), ch);
            box.BoxOnKeyUp(nullptr, key, ch, Qt::NoModifier);
        }
        g_form->resize(g_form->width() == 800 ? 400 : 800, 600);
        box.DeleteBox();
    }
    QApplication::processEvents();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    einrichten();
    const QChar p(3);
    durchlauf(QStringLiteral("T") + p + "Text" + p + "YESNO" + p + "2" + p);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    durchlauf(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
