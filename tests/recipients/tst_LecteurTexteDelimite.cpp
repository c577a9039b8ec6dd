// The delimited-text reader on real files: records, quoting, line numbers and refusals, the same
// whatever the size of the blocks it reads by (block ends falling inside quote pairs and CR LF).

#include "recipients/LecteurTexteDelimite.h"
#include "recipients/SourceImport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads small files through LecteurTexteDelimite and compares the records, their starting lines or
// the refusal message with what each data row expects. Every content is written to disk once, then
// read again with each block size in TaillesBloc, and the outcome must not change. Lire gathers
// one whole reading into this structure, turning the reader's exception into text so that accepted
// and refused files go through the same path.
struct Lecture
{
    QList<QByteArrayList> enregistrements;
    QList<qint64> lignes; // where each record starts
    QString refus;
};

// The line is asked for right after each successful read, while that record is the current one.
// Records read before a refusal stay in the result, and refus stays empty when the end is reached
// normally.
Lecture Lire(const QString& chemin, char separateur, qint64 tailleBloc)
{
    Lecture lecture;
    LecteurTexteDelimite lecteur(chemin, separateur, tailleBloc);
    try {
        lecteur.Ouvrir();
        QByteArrayList champs;
        while (lecteur.Lire(champs)) {
            lecture.enregistrements.append(champs);
            lecture.lignes.append(lecteur.LigneCourante());
        }
    } catch (const ErreurSourceImport& erreur) {
        lecture.refus = erreur.Message();
    }
    return lecture;
}

// Small sizes move the block ends through the content: in "a;b\r\n1;2", blocks of 2 end between CR
// and LF, while blocks of 3 do not.
const qint64 TaillesBloc[] = {LecteurTexteDelimite::TailleBlocDefaut, 1, 2, 3, 7};

} // namespace

class tst_LecteurTexteDelimite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enregistrements_data();
    void enregistrements();
    void refus_data();
    void refus();

private:
    QString Ecrire(const QByteArray& contenu);
    // One folder serves all rows, and each row overwrites the same f.csv.
    QTemporaryDir m_dossier;
};

QString tst_LecteurTexteDelimite::Ecrire(const QByteArray& contenu)
{
    const QString chemin = m_dossier.filePath(QStringLiteral("f.csv"));
    QFile f(chemin);
    // A short write counts as a failure too. The caller sees it as an empty path, which it must
    // check before reading.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contenu) != contenu.size())
        return {};
    return chemin;
}

void tst_LecteurTexteDelimite::enregistrements_data()
{
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QList<QByteArrayList>>("attendus");
    QTest::addColumn<QList<qint64>>("lignes");
    using L = QList<QByteArrayList>;
    using N = QList<qint64>;
    QTest::newRow("lines") << QByteArray("a;b\n1;2\n") << L{{"a", "b"}, {"1", "2"}} << N{1, 2};
    QTest::newRow("CR LF, no last line end")
        << QByteArray("a;b\r\n1;2") << L{{"a", "b"}, {"1", "2"}} << N{1, 2};
    QTest::newRow("separator and line breaks quoted")
        << QByteArray("\"x;y\";\"l1\r\nl2\"\nz\n") << L{{"x;y", "l1\r\nl2"}, {"z"}} << N{1, 3};
    QTest::newRow("doubled quotes") << QByteArray("\"say \"\"hi\"\"\";z\n") << L{{"say \"hi\"", "z"}} << N{1};
    QTest::newRow("doubled quote ends the file") << QByteArray("\"a\"\"\"") << L{{"a\""}} << N{1};
    QTest::newRow("closing quote ends the file") << QByteArray("x\n\"abc\"") << L{{"x"}, {"abc"}} << N{1, 2};
    QTest::newRow("empty lines skipped") << QByteArray("a\n\n\r\nb\n") << L{{"a"}, {"b"}} << N{1, 4};
    // The quotes make the difference from an empty line, which gives no record.
    QTest::newRow("an empty quoted value is a record") << QByteArray("\"\"\n") << L{{""}} << N{1};
    QTest::newRow("separator last") << QByteArray("a;\n;\n") << L{{"a", ""}, {"", ""}} << N{1, 2};
    // The mark has to go before the first quote is looked at; otherwise that quote would stand
    // inside an unquoted value and be kept, as in the next row.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF\"a\";b\n") << L{{"a", "b"}} << N{1};
    QTest::newRow("quote inside an unquoted value") << QByteArray("a\"b;c\n") << L{{"a\"b", "c"}} << N{1};
    QTest::newRow("text after the closing quote") << QByteArray("\"ab\"cd;e\n") << L{{"abcd", "e"}} << N{1};
    // Old Mac files and some exports end lines with a lone CR.
    QTest::newRow("a lone CR ends a record") << QByteArray("a\rb;c\n") << L{{"a"}, {"b", "c"}} << N{1, 2};
    QTest::newRow("lone CRs and CR LF mixed")
        << QByteArray("Email;Code\r\nbom2@x.fr;B2\rbom3@x.fr;B3\r\nbom4@x.fr;B4\r")
        << L{{"Email", "Code"}, {"bom2@x.fr", "B2"}, {"bom3@x.fr", "B3"}, {"bom4@x.fr", "B4"}}
        << N{1, 2, 3, 4};
    QTest::newRow("CR CR LF: an empty line between")
        << QByteArray("a\r\r\nb\n") << L{{"a"}, {"b"}} << N{1, 3};
    QTest::newRow("a quoted CR is data") << QByteArray("\"a\rb\";c\r") << L{{"a\rb", "c"}} << N{1};
    // The reads grow from a small first one: records across the ends of several, of every size.
    const QByteArray longue = QByteArray(3 * LecteurTexteDelimite::PremiereLecture, 'x') + "\"\"\ny";
    const QByteArray nue(LecteurTexteDelimite::PremiereLecture + 1, 'z');
    QTest::newRow("values longer than the first reads")
        << "a;b\n\"" + QByteArray(longue).replace("\"", "\"\"") + "\";c\n" + nue + "\n"
        << L{{"a", "b"}, {longue, "c"}, {nue}} << N{1, 2, 4};
}

void tst_LecteurTexteDelimite::enregistrements()
{
    QFETCH(QByteArray, contenu);
    QFETCH(QList<QByteArrayList>, attendus);
    QFETCH(QList<qint64>, lignes);
    const QString chemin = Ecrire(contenu);
    QVERIFY(!chemin.isEmpty());
    for (const qint64 taille : TaillesBloc) {
        const Lecture lecture = Lire(chemin, ';', taille);
        // The data row's name does not tell which block size failed, so the message carries it.
        const QByteArray bloc = "blocks of " + QByteArray::number(taille);
        QVERIFY2(lecture.refus.isEmpty(), qPrintable(bloc + ": " + lecture.refus.toUtf8()));
        QVERIFY2(lecture.enregistrements == attendus, bloc.constData());
        QVERIFY2(lecture.lignes == lignes, bloc.constData());
    }
}

void tst_LecteurTexteDelimite::refus_data()
{
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("raison");
    QTest::newRow("quote open at the end") << QByteArray("a\n\"b\nc")
                                           << "a quoted value is not closed at the end "
                                              "of the file (line 3)";
    // The last two quotes are one doubled quote, part of the value, so nothing closes it. A third
    // one would, as in "doubled quote ends the file".
    QTest::newRow("quote opened by a doubled quote at the end")
        << QByteArray("\"a\"\"") << "a quoted value is not closed at the end of the file (line 1)";
    // The explicit length keeps the bytes from the NUL onwards, where a plain C string would stop.
    QTest::newRow("NUL") << QByteArray("a\nb\0c\n", 6) << "it holds binary data (line 2)";
    QTest::newRow("NUL quoted") << QByteArray("\"a\n\0\"", 5) << "it holds binary data (line 2)";
}

void tst_LecteurTexteDelimite::refus()
{
    QFETCH(QByteArray, contenu);
    QFETCH(QString, raison);
    const QString chemin = Ecrire(contenu);
    QVERIFY(!chemin.isEmpty());
    for (const qint64 taille : TaillesBloc) {
        const Lecture lecture = Lire(chemin, ';', taille);
        // Passing both values to one arg call fills them in a single pass, so a "%" sequence in
        // the path is not taken for a place marker.
        QCOMPARE(lecture.refus, QStringLiteral("The file \"%1\" is damaged: %2.").arg(chemin, raison));
    }
}

QTEST_GUILESS_MAIN(tst_LecteurTexteDelimite)
#include "tst_LecteurTexteDelimite.moc"
