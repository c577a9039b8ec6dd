/*
 * Checks the unpacking of a gzip file into a target file, on whole, empty, cut and foreign input.
 * A data row gives the content and how the archive is damaged; the test builds the archive on disk
 * with zlib, unpacks it, then looks at the returned flag and at which files remain. The rows share
 * one temporary folder and the same file names, so the target is removed before each run.
 */
#include "core/Compress.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

class tst_Compress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decompresser_data();
    void decompresser();

private:
    QTemporaryDir m_dossier;
};

namespace {

// Writes the content through zlib, then returns the raw bytes of the resulting file; an empty
// result means that a file could not be opened. Empty content still gives a non-empty archive,
// since gzip adds a header and a trailer.
QByteArray Gzip(const QByteArray& contenu, const QString& chemin)
{
    gzFile f = gzopen(QFile::encodeName(chemin).constData(), "wb");
    if (!f)
        return {};
    gzwrite(f, contenu.constData(), unsigned(contenu.size()));
    // Closing flushes the compressed data and writes the trailer, so it must come before the file
    // is read back.
    gzclose(f);
    QFile lu(chemin);
    return lu.open(QIODevice::ReadOnly) ? lu.readAll() : QByteArray();
}

} // namespace

void tst_Compress::decompresser_data()
{
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<int>("coupure"); // bytes cut off the archive's end
    QTest::addColumn<bool>("reussi");
    // Random bytes hardly compress, so the archive stays near 100000 bytes and cutting 5000 off
    // removes compressed data as well as the 8-byte trailer.
    QByteArray grand(100000, '\0');
    for (char& c : grand)
        c = char(QRandomGenerator::global()->bounded(256));
    QTest::newRow("several blocks") << grand << 0 << true;
    QTest::newRow("empty") << QByteArray() << 0 << true;
    QTest::newRow("truncated") << grand << 5000 << false;
    // A cut of -1 selects another kind of source: 200 letters "z" instead of an archive.
    QTest::newRow("not gzip") << QByteArray() << -1 << false;
}

// The target appears only whole; the archive is gone in every case.
void tst_Compress::decompresser()
{
    QFETCH(QByteArray, contenu);
    QFETCH(int, coupure);
    QFETCH(bool, reussi);
    const QString source = m_dossier.filePath(QStringLiteral("a.gz"));
    const QString cible = m_dossier.filePath(QStringLiteral("cible"));
    QFile::remove(cible);
    if (coupure >= 0) {
        const QByteArray archive = Gzip(contenu, source);
        QVERIFY(!archive.isEmpty());
        // This file object is local to the block: leaving it closes the file, so the bytes are on
        // disk before unpacking starts.
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(archive.left(archive.size() - coupure));
    } else {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(200, 'z'));
    }
    QCOMPARE(DecompresserGzip(source, cible), reussi);
    QVERIFY(!QFile::exists(source));
    if (coupure != -1 || reussi) {
        QFile f(cible);
        QCOMPARE(f.exists(), reussi);
        if (reussi) {
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), contenu);
        }
    }
    // A missing source is reported as a failure and creates no target.
    QVERIFY(!DecompresserGzip(m_dossier.filePath(QStringLiteral("absent.gz")), cible + QStringLiteral("2")));
    QVERIFY(!QFile::exists(cible + QStringLiteral("2")));
}

QTEST_GUILESS_MAIN(tst_Compress)
#include "tst_Compress.moc"
