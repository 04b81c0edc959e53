/*
 * Checks the style lists behind the controls: loading one by name, replacing it with a file,
 * looking up values, saving added keys and choosing the variant for a control's focus and hover
 * state. The loaded list and the default name are shared by the whole process, so the fixture
 * resets both around its tests. Tests that work with files first switch the resources folder on
 * with CtrlTest_Resources(true), then load a style, then look up or save. The tests without the
 * fixture check how value texts are read and measure the contrast of the built-in styles from
 * their embedded lists.
 */
#include "CtrlTestOrdner.h"
#include "QVTestWait.h"

#include "UQV.Controls.Styles.h"
#include "UQV.Utils.h"

#include <QDir>
#include <QColor>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QSet>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Writes a UTF-8 byte order mark and ends each line with CR LF, the form that saved style files
// are checked for further down. A failed open ends this helper and marks the test as failed, but
// the calling test runs on, because ASSERT_TRUE returns from the function it stands in.
void writeStyleFile(const QString &path, const QStringList &lines)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBF" + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
}

// A file that cannot be opened gives an empty array, so the caller cannot tell a missing file from
// an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class StyleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is switched off while it is emptied and made anew. The default name has to be
        // set before the load, because "STANDARD" stands for whatever default name is in force at
        // that moment.
        res = CtrlTest_Resources(false);
        QDir(res).removeRecursively();
        QDir().mkpath(res);
        QVStyle_Freigeben();
        QVStyle_StandardName_Set(QStringLiteral("classic"));
        QVStyle_Laden(QStringLiteral("STANDARD"));
    }
    void TearDown() override
    {
        // A test may leave an unusable default name, another style or the folder switched on. All
        // of it outlives the fixture object, so it is put back here in an order that ends with a
        // loadable default.
        QVStyle_Freigeben();
        QVStyle_StandardName_Set(QStringLiteral("classic"));
        CtrlTest_Resources(false);
        QVStyle_Laden(QStringLiteral("STANDARD"));
    }
    // Ends in a separator: file names are appended to it without one.
    QString res;
};

// Builds a bare control record with no widget behind it. StyleZusatz and StyleAktiv keep their
// initial values until QVStyle_ZusatzWaehlen fills them in from the name and the state flags.
RQVCtrl_Base ctrl(const QString &style, bool focussed, bool hovered)
{
    RQVCtrl_Base b;
    b.StyleName = style;
    if (focussed)
        b.State += tqvbs_focussed;
    if (hovered)
        b.State += tqvbs_hovered;
    return b;
}

} // namespace

TEST_F(StyleTest, LoadingBuiltInsAndFallbacks)
{
    // "STANDARD" is an alias: after the load the current name is the real one, "classic".
    EXPECT_TRUE(QVStyle_Laden(QStringLiteral("STANDARD")));
    EXPECT_EQ(QVStyle_AktName(), "classic");
    // With true as second argument the lookup just reads; with false a key that is not found is
    // added to the lists.
    const QString standard = QVStyle_Wert(QStringLiteral("Button*..*Frame_RandFarbe"), true);
    EXPECT_TRUE(QVStyle_Laden(QStringLiteral("classic")));
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Button*..*Frame_RandFarbe"), true), standard);
    EXPECT_EQ(standard, "150 150 150");
    // Names compare without regard to case.
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("button*..*frame_randfarbe"), true), "150 150 150");

    EXPECT_TRUE(QVStyle_Laden(QStringLiteral("modern")));
    EXPECT_EQ(QVStyle_AktName(), "modern");
    EXPECT_EQ(QVStyle_StandardName(), "classic");
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Titel*..*Frame_RandSichtbar"), true), "OU");
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Titel*..*Text_Farbe"), true), "020 110 110");
    // Missing in "modern", answered by the default style.
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Badge*..*Frame_FuellFarbe"), true), "220 020 020");
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Auswahl*..*Item_FuellFarbe"), true), "255 255 220");

    // A style that cannot be found gives false, and the default style takes over instead of the
    // one loaded before. The empty answer for the Titel border shows it: "modern" had "OU" there.
    EXPECT_FALSE(QVStyle_Laden(QStringLiteral("gibtsnicht")));
    EXPECT_EQ(QVStyle_AktName(), "classic");
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Titel*..*Frame_RandSichtbar"), true), "");

    // Behind the default style there is no further fallback, so its failure is an exception
    // instead of false. Setting the name does not check it; the load does.
    QVStyle_StandardName_Set(QStringLiteral("gibtsnicht"));
    try {
        QVStyle_Laden(QStringLiteral("STANDARD"));
        ADD_FAILURE() << "no exception";
    } catch (const EQVStyle_Exception &e) {
        EXPECT_EQ(e.message(), "Standard-Style 'gibtsnicht' konnte nicht geladen werden!");
    }
}

TEST_F(StyleTest, FilesInTheResourcesFolderReplaceBuiltIns)
{
    // An empty stamp means that the file gets no "*STAND=" line at all; expected is the border
    // colour read after the load.
    struct Case {
        const char *name;
        QString stamp;
        QString expected;
    };
    // The file's colour is 1 2 3, the built-in one 150 150 150, so the answer tells which list
    // won. A stamp such as "CLASSIC_20240101", or none, lets the file win; a stamp carrying
    // *NEW_ID* or *UNKNOWN_ID* makes the loader pass the file over.
    const Case cases[] = {
        {"released file", "CLASSIC_20240101", "1 2 3"},
        {"file without stamp", "", "1 2 3"},
        {"new id is not released", "classic*NEW_ID*", "150 150 150"},
        {"unknown id is not released", "*UNKNOWN_ID*x", "150 150 150"},
    };
    CtrlTest_Resources(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines{QStringLiteral("Button*..*Frame_RandFarbe=1 2 3")};
        if (!c.stamp.isEmpty())
            lines.prepend(QStringLiteral("*STAND=") + c.stamp);
        writeStyleFile(res + QStringLiteral("qvstyle_classic.style"), lines);
        // The style has to be read again although "classic" is already loaded. Otherwise the third
        // case would still see the 1 2 3 of the second.
        EXPECT_TRUE(QVStyle_Laden(QStringLiteral("STANDARD")));
        EXPECT_EQ(QVStyle_Wert(QStringLiteral("Button*..*Frame_RandFarbe"), true), c.expected);
    }
    // A folder in place of the file is unreadable: the built-in style is used.
    QFile::remove(res + QStringLiteral("qvstyle_classic.style"));
    // The file has to be gone first, since a folder cannot be made under a name already taken.
    QDir(res).mkdir(QStringLiteral("qvstyle_classic.style"));
    EXPECT_TRUE(QVStyle_Laden(QStringLiteral("classic")));
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Button*..*Frame_RandFarbe"), true), "150 150 150");
}

// The style name comes from the ini file: only a plain name, and only a regular
// file of the resources folder, is read or written; a link or a walk out of the
// folder reaches nothing outside.
TEST_F(StyleTest, StyleNamesArePlainAndFilesAreNeverReachedThroughLinks)
{
    CtrlTest_Resources(true);
    const QString draussen = CtrlTest_Home() + QStringLiteral("../draussen/");
    QDir().mkpath(draussen);
    // The stamp carries neither of the marks that make a file be passed over. If one of these
    // files were read, the colour would be 6 6 6 and not 150 150 150.
    const QStringList boese{QStringLiteral("*STAND=EVIL_1"), QStringLiteral("Button*..*Frame_RandFarbe=6 6 6")};
    writeStyleFile(draussen + QStringLiteral("evil.style"), boese);
    writeStyleFile(draussen + QStringLiteral("ziel.style"), boese);
    // QFile::link does not replace an existing entry, so the name has to be free.
    QFile::remove(res + QStringLiteral("qvstyle_link.style"));
    ASSERT_TRUE(QFile::link(draussen + QStringLiteral("ziel.style"), res + QStringLiteral("qvstyle_link.style")));
    const QByteArray vorher = readFile(draussen + QStringLiteral("ziel.style"));

    // Pasted into a path after "qvstyle_", the first name would walk out of the folder: one ".."
    // cancels "qvstyle_x", two more climb above the resources folder and its parent, and
    // "draussen/evil" follows. The second is a plain name whose file is a link. Both have to end
    // like an unknown style, with false and "classic" in force.
    for (const char *name : {"x/../../../draussen/evil", "link"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(QVStyle_Laden(QString::fromLatin1(name)));
        EXPECT_EQ(QVStyle_AktName(), QStringLiteral("classic"));
        EXPECT_EQ(QVStyle_Wert(QStringLiteral("Button*..*Frame_RandFarbe"), true), "150 150 150");
    }
    // A key added to a style whose file is a link is not saved through it.
    QVStyle_Freigeben();
    // As the default style the link has nothing to fall back on, so the refusal shows as an
    // exception. The name is set back right after, because the next loads need a default that
    // works.
    QVStyle_StandardName_Set(QStringLiteral("link"));
    EXPECT_THROW(QVStyle_Laden(QStringLiteral("STANDARD")), std::exception);
    QVStyle_StandardName_Set(QStringLiteral("classic"));
    QVStyle_Laden(QStringLiteral("STANDARD"));
    QVStyle_Laden(QStringLiteral("modern"));
    // The key is in no list, so it is added to "modern" and to "classic", which gives the save
    // below something to write while the link still lies in the folder.
    QVStyle_Wert(QStringLiteral("Neu*..*Text_Farbe"), false);
    QVStyle_Speichern();
    EXPECT_EQ(readFile(draussen + QStringLiteral("ziel.style")), vorher);
    // Both outside files were written from the same lines, so the size of one serves as the
    // measure for the other.
    EXPECT_EQ(readFile(draussen + QStringLiteral("evil.style")).size(), vorher.size());
    // Removing a link leaves its target alone. The outside folder has to be deleted here, because
    // SetUp clears just the resources folder.
    QFile::remove(res + QStringLiteral("qvstyle_link.style"));
    QDir(draussen).removeRecursively();
}

TEST_F(StyleTest, MissingKeysAreAddedAndTheFileIsWrittenLater)
{
    CtrlTest_Resources(true);
    // From here two lists are in play: "modern" as the current one and "classic" as the default
    // behind it.
    QVStyle_Laden(QStringLiteral("modern"));
    const QString modernFile = res + QStringLiteral("qvstyle_modern.style");
    const QString classicFile = res + QStringLiteral("qvstyle_classic.style");

    // no_add: nothing is added, nothing written.
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Badge*..*Text_Fett"), true), "J");
    QVStyle_Speichern();
    EXPECT_FALSE(QFile::exists(modernFile));

    // A key of the default style is copied with its value into the current list.
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Badge*..*Text_Farbe"), false), "255 255 255");
    // A key that no list has is added to both lists with an empty value.
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Klappbox*..*.StyleAktiv"), false), "");
    // The lookup returned before anything was written: the save waits for the main loop.
    EXPECT_FALSE(QFile::exists(modernFile));
    // The save runs from the main loop, so the test has to let events run until it has happened.
    // Both files are due, because the Klappbox key went into both lists.
    ASSERT_TRUE(QVTest_WaitFor([&] { return QFile::exists(modernFile) && QFile::exists(classicFile); }));

    const QByteArray modernBytes = readFile(modernFile);
    EXPECT_TRUE(modernBytes.startsWith("\xEF\xBB\xBF"));
    const QString modern = QString::fromUtf8(modernBytes);
    // The line breaks on both sides pin the whole line: nothing may stand before the key or after
    // the value.
    EXPECT_TRUE(modern.contains(QStringLiteral("\r\nBadge*..*Text_Farbe=255 255 255\r\n")));
    EXPECT_TRUE(modern.contains(QStringLiteral("\r\nKlappbox*..*.StyleAktiv=\r\n")));
    // The saved stamp wraps the id of the built-in style in marks. *NEW_ID* is the one that makes
    // a later load pass the file over, as the stamp table of the replacement test shows.
    EXPECT_TRUE(modern.contains(QStringLiteral("*STAND=*NEW_ID*modern_20190404_1223*NEED_UPDATE*\r\n")));
    // indexOf gives -1 for a text that is not there, which would also count as smaller; the checks
    // above have already made sure that both keys are present.
    EXPECT_LT(modern.indexOf(QStringLiteral("Badge*")),
              modern.indexOf(QStringLiteral("Klappbox*"))); // sorted
    const QString classic = QString::fromUtf8(readFile(classicFile));
    EXPECT_TRUE(classic.contains(QStringLiteral("\r\nKlappbox*..*.StyleAktiv=\r\n")));
    EXPECT_EQ(classic.count(QStringLiteral("Badge*..*Text_Farbe=")), 1); // the default list had it already

    // The second lookup finds the copied key in the current list.
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Badge*..*Text_Farbe"), true), "255 255 255");
    EXPECT_TRUE(QVStyle_SpeicherFehler().isEmpty());

    // A written file does not shadow the built-in style at the next start.
    EXPECT_TRUE(QVStyle_Laden(QStringLiteral("STANDARD")));
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Klappbox*..*.StyleAktiv"), true), "");
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Button*..*Frame_RandFarbe"), true), "150 150 150");
}

TEST_F(StyleTest, WithoutResourcesFolderKeysStayInMemory)
{
    // The answer is the last round that had files to write, which may be an earlier test's.
    const QString fehlerVorher = QVStyle_SpeicherFehler();
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Neu*..*Frame_FuellFarbe"), false), "");
    QVStyle_Speichern();
    // SetUp has created the folder, so an empty listing means that no file was written, not that
    // the folder is missing.
    EXPECT_TRUE(QDir(res).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QVStyle_SpeicherFehler(), fehlerVorher); // no save was tried
}

TEST_F(StyleTest, UnwritableStyleFileIsLoggedNotThrown)
{
    CtrlTest_Resources(true);
    QVStyle_Laden(QStringLiteral("modern"));
    // A folder where the file should go makes every save fail, also for root.
    QDir(res).mkdir(QStringLiteral("qvstyle_modern.style"));
    // The lookup adds the key and leaves the saving to the main loop. The failure comes after the
    // lookup has returned, so it can be seen just through QVStyle_SpeicherFehler, whose text names
    // the file.
    EXPECT_NO_THROW(EXPECT_EQ(QVStyle_Wert(QStringLiteral("Neu*..*Text_Farbe"), false), ""));
    ASSERT_TRUE(QVTest_WaitFor([] { return !QVStyle_SpeicherFehler().isEmpty(); }));
    EXPECT_TRUE(QVStyle_SpeicherFehler().contains(QStringLiteral("qvstyle_modern.style")));
    // Lookups go on working.
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("Titel*..*Frame_RandSichtbar"), false), "OU");
}

TEST_F(StyleTest, VariantChoiceAndPropertyReads)
{
    // zusatz is the variant expected to be chosen: the first character is "f" for focussed, the
    // second "h" for hovered, and a dot means that this state plays no part.
    struct Case {
        const char *name;
        QString style;
        bool focussed, hovered;
        QString zusatz;
        bool aktiv;
        QString property;
        QString expected; // with the default "DEF"
    };
    // A focussed and hovered control tries "fh", then ".h", then "f.", then "..": GridBox_Button
    // stops at ".h", Eingabe at "f.". A property missing in the chosen variant is read from "..",
    // as with the text colour of the focussed button. StyleAktiv false does not by itself mean
    // that there are no values: with ".." the style still answers (Badge gives 220 020 020), while
    // an empty zusatz means that the style is off and the caller's default comes back.
    const Case cases[] = {
        {"focussed button fill from f.", "Button", true, false, "f.", true, "Frame_FuellFarbe",
         "201 245 241"},
        {"focussed button text from ..", "Button", true, false, "f.", true, "Text_Farbe", "000 000 000"},
        {"focussed hovered button", "Button", true, true, "fh", true, "Frame_FuellFarbeVerlauf", "NONE"},
        {"hovered button", "Button", false, true, ".h", true, "Frame_FuellFarbeVerlauf", "214 236 233"},
        {"plain button", "Button", false, false, "..", false, "Frame_FuellFarbe", "255 255 255"},
        {"fh missing falls to .h", "GridBox_Button", true, true, ".h", true, "Frame_FuellFarbe",
         "000 110 098"},
        {"fh and .h missing fall to f.", "Eingabe", true, true, "f.", true, "Frame_RandFarbe", "034 187 170"},
        {"variant switched off", "Badge", true, true, "..", false, "Frame_FuellFarbe", "220 020 020"},
        {"style switched off", "Basis", true, false, "", false, "Frame_FuellFarbe", "DEF"},
        {"text style switched off", "Text", false, false, "", false, "Text_Farbe", "DEF"},
        {"unknown style", "GibtsNicht", false, false, "", false, "Frame_FuellFarbe", "DEF"},
        {"missing property", "Button", false, false, "..", false, "Text_Schriftart", "DEF"},
        {"hover line without StyleAktiv", "NaviTop_Button!", false, true, "", false, "Frame_FuellFarbe",
         "DEF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RQVCtrl_Base b = ctrl(c.style, c.focussed, c.hovered);
        QVStyle_ZusatzWaehlen(b);
        EXPECT_EQ(b.StyleZusatz, c.zusatz);
        EXPECT_EQ(b.StyleAktiv, c.aktiv);
        EXPECT_EQ(QVStyle_CtrlWert(b, c.property, QStringLiteral("DEF"), true), c.expected);
    }
    // A missing "..*.StyleAktiv" is added, so the next choice finds the key (empty).
    EXPECT_EQ(QVStyle_Wert(QStringLiteral("GibtsNicht*..*.StyleAktiv"), true), "");

    // This record is read without a call of QVStyle_ZusatzWaehlen, and the style still answers.
    // The integer read hands back the default 5 for a colour property just as for an unknown one.
    RQVCtrl_Base b = ctrl(QStringLiteral("Box_Overlayed"), false, false);
    EXPECT_EQ(QVStyle_CtrlWertInt(b, QStringLiteral("Frame_Transparenz"), 0, true), 50);
    EXPECT_EQ(QVStyle_CtrlWertInt(b, QStringLiteral("Frame_RandFarbe"), 5, true), 5);
    EXPECT_EQ(QVStyle_CtrlWertInt(b, QStringLiteral("Frame_Gibtsnicht"), 5, true), 5);
    RQVCtrl_Base t = ctrl(QStringLiteral("Box_Titel"), false, false);
    EXPECT_TRUE(QVStyle_CtrlWertBool(t, QStringLiteral("Text_Fett"), true));
    EXPECT_FALSE(QVStyle_CtrlWertBool(t, QStringLiteral("Text_Kursiv"), true));

    // A control without a style name gets the default, even though this call would allow keys to
    // be added.
    RQVCtrl_Base unnamed = ctrl(QString(), false, false);
    EXPECT_EQ(QVStyle_CtrlWert(unnamed, QStringLiteral("Frame_FuellFarbe"), QStringLiteral("DEF"), false),
              "DEF");
    // A missing property name, unlike a missing style name, is treated as a mistake of the caller
    // and throws.
    try {
        QVStyle_CtrlWert(b, QString(), QString(), true);
        ADD_FAILURE() << "no exception";
    } catch (const EQVStyle_Exception &e) {
        EXPECT_EQ(e.message(), "Style-Eigenschaft nicht angegeben!!");
    }
}

TEST(StyleValues, ColoursAndBooleans)
{
    // none marks texts that mean "no colour", for which the optional has to be empty. Too few
    // numbers, as in "1 2", are a different matter and give black, and words before the numbers
    // are skipped.
    const struct {
        const char *text;
        bool none;
        QColor colour;
    } colours[] = {
        {"255 255 255", false, QColor(255, 255, 255)},
        {"034 187 170", false, QColor(34, 187, 170)},
        {"NONE", true, {}},
        {"", true, {}},
        {"1 2", false, QColor(0, 0, 0)},
        {"RGB: 255 0 0", false, QColor(255, 0, 0)},
    };
    for (const auto &c : colours) {
        SCOPED_TRACE(c.text);
        const std::optional<QColor> col = QVStyle_Farbe(QString::fromLatin1(c.text));
        EXPECT_EQ(!col.has_value(), c.none);
        // An empty optional is compared as QColor(), which is invalid and not equal to black, so
        // "no colour" and black cannot be mixed up here.
        EXPECT_EQ(col.value_or(QColor()), c.colour);
    }
    // "J" is not the sole yes: a lower-case "x" counts too, while an empty text is a no.
    EXPECT_TRUE(QVStyle_Bool(QStringLiteral("J")));
    EXPECT_TRUE(QVStyle_Bool(QStringLiteral("x")));
    EXPECT_FALSE(QVStyle_Bool(QStringLiteral("N")));
    EXPECT_FALSE(QVStyle_Bool(QString()));
}

namespace {

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each channel is made
// linear first: values up to 10 take the straight part (10 / 255 = 0.0392), from 11 on the power
// curve applies.
double luminanz(const QColor &c)
{
    const auto kanal = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * kanal(c.red()) + 0.7152 * kanal(c.green()) + 0.0722 * kanal(c.blue());
}

// The lighter colour goes on top whatever the order of the arguments, so the result runs from 1
// for equal colours to 1.05 / 0.05 = 21 for black and white. The added 0.05 also keeps black from
// dividing by zero.
double kontrast(const QColor &a, const QColor &b)
{
    const double la = luminanz(a), lb = luminanz(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Reads the embedded list directly, so no file and no default style can mix in. Keys are
// lower-cased, and callers have to ask in lower case: "Button*..*Frame_RandFarbe=150 150 150" is
// stored under "button*..*frame_randfarbe". Trimming also removes the CR left by the split, and of
// two equal keys the later one wins.
QHash<QString, QString> stilEintraege(const QString &resource)
{
    QFile f(resource);
    // An ASSERT cannot stand in a function that returns a value; after a failed open the table
    // simply comes back empty.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << resource.toStdString();
    QHash<QString, QString> werte;
    for (const QString &zeile : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const int gleich = zeile.indexOf(QLatin1Char('='));
        // Lines without "=" or with nothing before it are skipped.
        if (gleich > 0)
            werte.insert(zeile.left(gleich).trimmed().toLower(), zeile.mid(gleich + 1).trimmed());
    }
    return werte;
}

} // namespace

// Text and pictures read against every fill they are drawn on (each shown
// variant, both ends of a gradient): at least 4.5 : 1.
TEST(StyleValues, TextAndPicturesStandOutFromTheirFill)
{
    for (const QString &name : {QStringLiteral("classic"), QStringLiteral("modern")}) {
        SCOPED_TRACE(name.toStdString());
        const QHash<QString, QString> w = stilEintraege(QStringLiteral(":/qvstyle_") + name);
        // The style name is the part of the key before the first "*"; the set keeps each name
        // once, however many keys it has.
        QSet<QString> stile;
        for (auto it = w.cbegin(); it != w.cend(); ++it)
            stile.insert(it.key().section(QLatin1Char('*'), 0, 0));
        // Follows the rule of the property reads: an empty or missing value in the variant is
        // taken from "..".
        const auto wert = [&](const QString &stil, const QString &variante, const QString &eigenschaft) {
            const QString v = w.value(stil + QLatin1Char('*') + variante + QLatin1Char('*') + eigenschaft);
            return v.isEmpty() ? w.value(stil + QStringLiteral("*..*") + eigenschaft) : v;
        };
        // Where either side is empty or NONE there is no pair of colours to compare, so the check
        // is skipped, not failed.
        const auto pruefen = [&](const QString &was, const QString &vorn, const QString &hinten) {
            if (vorn.isEmpty() || hinten.isEmpty() || vorn.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0 ||
                hinten.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0)
                return;
            const double k = kontrast(QU_TextToColor(vorn, false), QU_TextToColor(hinten, false));
            EXPECT_GE(k, 4.5) << was.toStdString() << ": " << vorn.toStdString() << " on " << hinten.toStdString();
        };
        for (const QString &stil : std::as_const(stile)) {
            for (const QString &variante : {QStringLiteral(".."), QStringLiteral(".h"), QStringLiteral("f."),
                                             QStringLiteral("fh")}) {
                // A variant other than ".." is shown just when its StyleAktiv is "J", so the
                // others are left out; ".." is checked in any case.
                const QString aktiv = w.value(stil + QLatin1Char('*') + variante + QStringLiteral("*.styleaktiv"));
                if (variante != QLatin1String("..") && aktiv != QLatin1String("J"))
                    continue;
                const QString was = stil + QLatin1Char('*') + variante;
                const QString text = wert(stil, variante, QStringLiteral("text_farbe"));
                pruefen(was, text, wert(stil, variante, QStringLiteral("frame_fuellfarbe")));
                pruefen(was + QStringLiteral(" (gradient)"), text,
                        wert(stil, variante, QStringLiteral("frame_fuellfarbeverlauf")));
                // In lists the same text also lies on the row fills, so each of the two is a
                // background of its own.
                for (const QString &zeile : {QStringLiteral("item_fuellfarbe"), QStringLiteral("item_fuellfarbe2")})
                    pruefen(was + QStringLiteral(" (row)"), text, wert(stil, variante, zeile));
                pruefen(was + QStringLiteral(" (header)"), wert(stil, variante, QStringLiteral("headertext_farbe")),
                        wert(stil, variante, QStringLiteral("frame_fuellfarbe")));
            }
        }
        // The bar's pictures: the colour of their drawn pixels on the bar's buttons.
        for (const QString &bild : {QStringLiteral(":/IW_QV_NAVI_ZURUECK_64"), QStringLiteral(":/IW_QV_NAVI_MENUE_64"),
                                    QStringLiteral(":/IW_QV_NAVI_TOP_64")}) {
            // A picture that cannot be loaded stays null through the conversion, so the check
            // below still catches it.
            const QImage img = QImage(bild).convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(img.isNull()) << bild.toStdString();
            // Sums up the nearly opaque pixels. Transparent ground and soft edges (alpha 200 or
            // less) would distort the mean colour.
            double r = 0, g = 0, b = 0, n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (const QColor c = img.pixelColor(x, y); c.alpha() > 200) {
                        r += c.red();
                        g += c.green();
                        b += c.blue();
                        ++n;
                    }
            // Also guards the divisions below: a picture without opaque pixels fails here.
            ASSERT_GT(n, 0);
            const QColor mittel(int(r / n), int(g / n), int(b / n));
            // Unlike the text check above, the hover fill is measured whether or not that variant
            // is switched on.
            for (const QString &variante : {QStringLiteral(".."), QStringLiteral(".h")}) {
                const QString fill = wert(QStringLiteral("navitop_button"), variante, QStringLiteral("frame_fuellfarbe"));
                EXPECT_GE(kontrast(mittel, QU_TextToColor(fill, false)), 4.5) << bild.toStdString() << " on " << fill.toStdString();
            }
        }
    }
}
