/*
 * Runs the helpers of UtilsAppliDonnees against a real SQLite file: the greatest value of a
 * column, the search for a field by name and the test for an empty message body. Before each data
 * row init makes a temporary folder, a database in it and three small tables, and cleanup takes
 * them away, so the rows do not see each other's data. Tests add the records they need through
 * m_sgbd, then call the helper on that connection, on an open DataSet or on an open query.
 */
#include "database/ErreurBaseDeDonnees.h"
#include "database/Requete.h"
#include "database/SGBDSQLite.h"
#include "database/UtilsAppliDonnees.h"
#include "database/dataset/ChampDonnees.h"
#include "database/dataset/DataSet.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_UtilsAppliDonnees : public QObject
{
    Q_OBJECT

private:
    // Declared before m_sgbd, so that even without cleanup the database is destroyed before its
    // folder.
    std::unique_ptr<QTemporaryDir> m_dossier;
    std::unique_ptr<SGBDSQLite> m_sgbd;

    // Returns the full path, which is what the Messages table stores. The file is opened without
    // the Text flag, so "\r\n" reaches the disk as given, and it is closed on return, before a
    // helper reads it.
    QString ecrire(const QString& nom, const QByteArray& contenu)
    {
        const QString chemin = m_dossier->filePath(nom);
        QFile fichier(chemin);
        if (fichier.open(QIODevice::WriteOnly))
            fichier.write(contenu);
        return chemin;
    }

private Q_SLOTS:
    void init()
    {
        m_dossier = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dossier->isValid());
        m_sgbd = std::make_unique<SGBDSQLite>();
        QVERIFY(m_sgbd->Connecter(QString(), m_dossier->filePath(QStringLiteral("email.db")), QString(),
                                  QString()));
        // The second column lets a record exist with a null Id.
        m_sgbd->ExecuterRequete(QStringLiteral("create table [CompteursTest] ([Id] integer, [Nom] text)"));
        m_sgbd->ExecuterRequete(QStringLiteral("create table [Vide] ([Id] integer)"));
        m_sgbd->ExecuterRequete(
            QStringLiteral("create table [Messages] ([Indice Message] integer primary key, "
                           "[Chemin Msg HTML] text, [Chemin Msg TXT] text)"));
    }

    void cleanup()
    {
        // The database goes first: Windows does not delete a file that is still open, and the
        // folder would stay behind.
        m_sgbd.reset();
        m_dossier.reset();
    }

    void valeurMax()
    {
        // The greatest value is neither the first nor the last inserted, so 41 cannot come from
        // the order of the records.
        for (int id : {3, 41, -7})
            m_sgbd->ExecuterRequeteFormat("insert into [CompteursTest] ([Id]) values (%d)", id);
        QCOMPARE(LireValeurMax(*m_sgbd, QStringLiteral("CompteursTest"), QStringLiteral("Id")), 41);
    }

    // SQL's max is null both over no record and over null values only. Both must give 0, so a
    // caller cannot tell an empty column from one whose greatest value is 0.
    void valeurMaxSansValeur()
    {
        QCOMPARE(LireValeurMax(*m_sgbd, QStringLiteral("Vide"), QStringLiteral("Id")), 0);
        m_sgbd->ExecuterRequete(QStringLiteral("insert into [CompteursTest] ([Nom]) values ('x')"));
        QCOMPARE(LireValeurMax(*m_sgbd, QStringLiteral("CompteursTest"), QStringLiteral("Id")), 0);
    }

    void valeurMaxErreurs_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("colonne");
        QTest::newRow("missing table") << "Absente"
                                       << "Id";
        // Put as it is between brackets, this name would close them early and give max([Id]) from
        // [Vide], a complete statement with the rest in a comment. It must raise an error and not
        // answer 0.
        QTest::newRow("bracket in column") << "Vide"
                                           << "Id]) from [Vide]; --";
        QTest::newRow("quote in table") << "Vide\"; drop table x; --"
                                        << "Id";
        QTest::newRow("empty column") << "Vide"
                                      << " ";
    }

    void valeurMaxErreurs()
    {
        QFETCH(QString, table);
        QFETCH(QString, colonne);
        QVERIFY_THROWS_EXCEPTION(ErreurBaseDeDonnees, LireValeurMax(*m_sgbd, table, colonne));
        // The tables are all still there.
        QCOMPARE(LireValeurMax(*m_sgbd, QStringLiteral("Vide"), QStringLiteral("Id")), 0);
    }

    void champParNom_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("trouve");
        QTest::newRow("exact") << "Chemin Msg HTML"
                               << "Chemin Msg HTML";
        QTest::newRow("case and blanks") << "  chemin msg txt "
                                         << "Chemin Msg TXT";
        // "Chemin" begins two of the column names, but a match needs the whole name.
        QTest::newRow("absent") << "Chemin"
                                << "";
    }

    // One helper has two forms: on a DataSet it gives a pointer, null when nothing matches, and on
    // a query an index, negative when nothing matches. Both are turned into a name, or an empty
    // text, to compare with the same column. The table holds no record: the fields are known from
    // the select itself.
    void champParNom()
    {
        QFETCH(QString, nom);
        QFETCH(QString, trouve);
        DataSet messages(m_sgbd->Connexion());
        messages.SetSQL(QStringLiteral("select * from [Messages]"));
        messages.Open();
        const ChampDonnees* champ = ChercherChampParNom(nom, messages);
        QCOMPARE(champ ? champ->Name() : QString(), trouve);

        RequeteLiberee requete = m_sgbd->OuvrirRequete(QStringLiteral("select * from [Messages]"));
        const int indice = ChercherChampParNom(nom, *requete);
        const QString nomRequete = indice >= 0 ? requete->NomChamp(indice) : QString();
        QCOMPARE(nomRequete, trouve);
    }

    void corpsDuMessageCourant()
    {
        // Blanks and line ends between the tags do not count as a body.
        const QString htmlVide = ecrire(QStringLiteral("vide.html"), "<html><body> \r\n </body></html>");
        const QString htmlPlein = ecrire(QStringLiteral("plein.html"), "<html><body><p>a</p></body></html>");
        const QString texteVide = ecrire(QStringLiteral("vide.txt"), " \r\n");
        const QString textePlein = ecrire(QStringLiteral("plein.txt"), "Bonjour");
        // Each record pairs an empty file with a full one, the other way round in the second, so a
        // helper reading the wrong column would fail. The %s has no quotes around it:
        // FormaterTexteSQL supplies them.
        m_sgbd->ExecuterRequeteFormat("insert into [Messages] values (1, %s, %s)",
                                      m_sgbd->FormaterTexteSQL(htmlVide),
                                      m_sgbd->FormaterTexteSQL(textePlein));
        m_sgbd->ExecuterRequeteFormat("insert into [Messages] values (2, %s, %s)",
                                      m_sgbd->FormaterTexteSQL(htmlPlein),
                                      m_sgbd->FormaterTexteSQL(texteVide));
        DataSet messages(m_sgbd->Connexion());
        // The order is fixed because the helpers look at the current record: Open stands on record
        // 1, Next moves to 2.
        messages.SetSQL(QStringLiteral("select * from [Messages] order by [Indice Message]"));
        messages.Open();
        QVERIFY(EstMessageHtmlVide(messages));
        QVERIFY(!EstMessageTexteVide(messages));
        messages.Next();
        QVERIFY(!EstMessageHtmlVide(messages));
        QVERIFY(EstMessageTexteVide(messages));
    }
};

QTEST_GUILESS_MAIN(tst_UtilsAppliDonnees)
#include "tst_UtilsAppliDonnees.moc"
