// ctest-labels: mariadb
#include "support/BaseMessagesTest.h"
#include "support/BoiteMessageInterdite.h"

#include "core/BoiteMessage.h"
#include "core/Utf7.h"
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/RequeteLiberee.h"
#include "database/SGBD.h"
#include "messages/ColonnesMessage.h"

#include <QTest>

// The two data-driven tests hand this enum from addColumn to QFETCH, which carry values by
// metatype, so the type has to be known to Qt.
Q_DECLARE_METATYPE(BaseDeTest::Genre)

namespace {

// Reads one column of one message straight from the database, so the checks below do not lean on
// ColonnesMessage to confirm its own writes. The brackets let a column name hold a blank, as in
// [Reply Email].
QVariant Lire(SGBD& s, const QString& colonne, int indice)
{
    return s
        .OuvrirRequeteFormat(QStringLiteral("select [%s] from Messages where [Indice Message] = %d"), colonne,
                             indice)
        ->Valeur(0);
}

} // namespace

class tst_ColonnesMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The message page tells the user; this layer shows nothing.
    void init() { BoiteMessageInterdite::installerNouvelle(); }
    // Qt Test calls this after each data row, a failed one included, so a box installed by init
    // does not stay on past its own row.
    void cleanup() { BoiteMessage::installer(nullptr); }

    // Qt Test does not run a slot ending in _data as a test by itself; this one is the common
    // table that both tests below call for their rows.
    void genres_data()
    {
        QTest::addColumn<BaseDeTest::Genre>("genre");
        QTest::newRow("sqlite") << BaseDeTest::Genre::SQLite;
        // Without this variable, or with it empty, there is no MariaDB row and both tests run on
        // SQLite alone.
        if (!qEnvironmentVariableIsEmpty("EMAIL_TEST_MYSQL_HOST"))
            QTest::newRow("mariadb") << BaseDeTest::Genre::MariaDB;
    }

    // The statements as formatted, each kind written and read back; nothing without an open folder
    // and message.
    void ecrituresParGenre_data() { genres_data(); }
    // Goes in three steps: the statements compared as text, the writes read back through Lire,
    // then the calls that must write nothing.
    void ecrituresParGenre()
    {
        QFETCH(BaseDeTest::Genre, genre);
        BaseMessagesTest base(genre);
        // A failed check returns from the test here, before the connection is used.
        QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
        SGBD& s = base.sgbd();
        // The row must exist before the updates: an update of a missing message would change
        // nothing, and there would be nothing to read back.
        base.InsererMessage(5, QStringLiteral("/tmp/m.html"), true);
        ColonnesMessage colonnes(s, nullptr);

        // The comparison is exact, down to the double blanks. The quoted text is asked of
        // FormaterTexteSQL because the apostrophe in o'neil has to be written the way the current
        // engine wants it.
        QCOMPARE(colonnes.RequeteTexte(5, QStringLiteral("Reply Email"), QStringLiteral("o'neil@ex.fr")),
                 QStringLiteral("update  Messages set [Reply Email]=%1 where [Indice Message]  = 5")
                     .arg(s.FormaterTexteSQL(QStringLiteral("o'neil@ex.fr"))));
        QCOMPARE(colonnes.RequeteEntier(5, QStringLiteral("PortFtp"), 2121),
                 QStringLiteral("update  Messages set [PortFtp]=2121 where [Indice Message]  = 5"));
        // The literal for true also comes from the connection, so one expectation serves each
        // engine.
        QCOMPARE(colonnes.RequeteBooleen(5, QStringLiteral("ReadTracking"), true),
                 QStringLiteral("update  Messages set [ReadTracking] = %1 where [Indice Message]  = 5 ")
                     .arg(s.LiteralVrai()));

        QVERIFY(colonnes.MettreAJourColonneTexte(1, 5, QStringLiteral("Reply Email"),
                                                 QStringLiteral("o'neil@ex.fr")));
        QVERIFY(colonnes.MettreAJourColonneEntier(1, 5, QStringLiteral("PortFtp"), 2121));
        QVERIFY(colonnes.MettreAJourColonneBooleen(1, 5, QStringLiteral("ReadTracking"), true));
        QCOMPARE(Lire(s, QStringLiteral("Reply Email"), 5).toString(), QStringLiteral("o'neil@ex.fr"));
        QCOMPARE(Lire(s, QStringLiteral("PortFtp"), 5).toInt(), 2121);
        QVERIFY(s.LireBooleen(Lire(s, QStringLiteral("ReadTracking"), 5)));
        // Writing false after true shows that the value passed is what gets stored: a write that
        // stored true whatever it was given would have passed the check above.
        QVERIFY(colonnes.MettreAJourColonneBooleen(1, 5, QStringLiteral("ReadTracking"), false));
        QVERIFY(!s.LireBooleen(Lire(s, QStringLiteral("ReadTracking"), 5)));

        // Folder -1 and then message 0 stand for nothing open, and both calls return false. They
        // pass 1 while the column holds 2121, so the read that follows would show a write that
        // slipped through.
        QVERIFY(!colonnes.MettreAJourColonneEntier(-1, 5, QStringLiteral("PortFtp"), 1));
        QVERIFY(!colonnes.MettreAJourColonneEntier(1, 0, QStringLiteral("PortFtp"), 1));
        QCOMPARE(Lire(s, QStringLiteral("PortFtp"), 5).toInt(), 2121);
        // A closing bracket in the column name would end [a] early and leave the rest to be read
        // as SQL. Such a name throws, where a missing folder or message only returns false.
        QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, colonnes.MettreAJourColonneTexte(
                                                          1, 5, QStringLiteral("a] = 1; --"), QString()));
    }

    // The migration writes the five texts in UTF-7 and marks the row; a text that would not fit
    // once encoded leaves the row as it was.
    void migrationUtf7_data() { genres_data(); }
    void migrationUtf7()
    {
        QFETCH(BaseDeTest::Genre, genre);
        BaseMessagesTest base(genre);
        QVERIFY2(base.Erreur().isEmpty(), qPrintable(base.Erreur()));
        SGBD& s = base.sgbd();
        // Message 6 takes the migration that succeeds and message 7 the refused one, so neither
        // result can hide the other.
        base.InsererMessage(6, QString(), false);
        base.InsererMessage(7, QString(), false);
        ColonnesMessage colonnes(s, nullptr);
        QString raison;
        // The order of the list decides the column: the first text is read back from Titre and the
        // fifth from Sender.
        QVERIFY(
            colonnes.MigrerTextesUtf7(6,
                                      {QStringLiteral("Été"), QStringLiteral("Stop"), QStringLiteral("Quit"),
                                       QStringLiteral("Voir"), QStringLiteral("Zoé")},
                                      &raison));
        QVERIFY(raison.isEmpty());
        QCOMPARE(Lire(s, QStringLiteral("DataEncodage"), 6).toString(), QStringLiteral("utf-7"));
        // UTF-7 output is plain ASCII, so fromLatin1 turns each byte into one character and loses
        // nothing.
        QCOMPARE(Lire(s, QStringLiteral("Titre"), 6).toString(), QString::fromLatin1(EncoderUtf7(u"Été")));
        QCOMPARE(Lire(s, QStringLiteral("Sender"), 6).toString(), QString::fromLatin1(EncoderUtf7(u"Zoé")));

        // Sender holds 50 characters: 30 accented letters take far more once encoded.
        const QString long_ = QString(30, QChar(0xE9));
        // Thirty é take 60 bytes in UTF-16, hence 80 base64 characters before UTF-7 adds its own
        // marks. The title T would fit, yet the one text that is too long makes the whole call
        // fail.
        QVERIFY(!colonnes.MigrerTextesUtf7(7, {QStringLiteral("T"), {}, {}, {}, long_}, &raison));
        QCOMPARE(raison,
                 QStringLiteral("The field Sender of this message is too long once stored in UTF-7 (%1 "
                                "characters, the field holds 50): the message's texts were left as "
                                "they are.")
                     .arg(EncoderUtf7(long_).size()));
        QVERIFY(Lire(s, QStringLiteral("DataEncodage"), 7).toString().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_ColonnesMessage)
#include "tst_ColonnesMessage.moc"
