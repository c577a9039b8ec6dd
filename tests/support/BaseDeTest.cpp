/*
 * Builds a database for a test in two steps: Connecter opens an SQLite file or a temporary MariaDB
 * database, then CreerSchema runs the program's own upgrade on it. A refused connection or an
 * ErreurBaseDeDonnees from the upgrade ends up in m_erreur instead of leaving the constructor.
 * Check Erreur() before any other call, since the accessors dereference m_sgbd, which is null when
 * the connection failed.
 */
#include "support/BaseDeTest.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/MiseAJourSchema.h"
#include "database/SGBDMySQL.h"
#include "database/SGBDSQLite.h"
#include "support/BaseMariaDBTemporaire.h"
#include "support/LectureSGBD.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

BaseDeTest::BaseDeTest(Genre genre, const PreparationBaseDeTest& preparation)
{
    if (!m_dossier.isValid()) {
        m_erreur = QStringLiteral("no temporary folder");
        return;
    }
    Connecter(genre, preparation);
    if (!m_erreur.isEmpty())
        return;
    try {
        CreerSchema(preparation);
    } catch (const ErreurBaseDeDonnees& erreur) {
        m_erreur =
            QStringLiteral("schema not created: ") + erreur.Message() + QStringLiteral(" : ") + erreur.Sql();
    }
}

// The object goes before its database is dropped.
BaseDeTest::~BaseDeTest()
{
    m_sgbd.reset();
    m_mariaDB.reset();
}

void BaseDeTest::Connecter(Genre genre, const PreparationBaseDeTest& preparation)
{
    if (genre == Genre::MariaDB) {
        m_mariaDB = std::make_unique<BaseMariaDBTemporaire>(preparation.prefixeMariaDB);
        if (m_mariaDB->Erreur().isEmpty())
            m_sgbd = m_mariaDB->Connecter();
        // Copied in both cases: it is empty after a success and holds the reason when either the
        // creation or the connection failed.
        m_erreur = m_mariaDB->Erreur();
        return;
    }
    // An absolute path puts the file elsewhere (a small file system of the test's own).
    const QString chemin = QDir::isAbsolutePath(preparation.fichierSQLite)
                               ? preparation.fichierSQLite
                               : Chemin(preparation.fichierSQLite);
    // SQLite creates a missing database file but not a missing folder.
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    auto sqlite = std::make_unique<SGBDSQLite>();
    if (!sqlite->Connecter({}, chemin, {}, {})) {
        m_erreur = QStringLiteral("cannot open ") + chemin;
        return;
    }
    // Handed over only once open, so m_sgbd stays null after a failure.
    m_sgbd = std::move(sqlite);
}

void BaseDeTest::CreerSchema(const PreparationBaseDeTest& preparation)
{
    OptionsMiseAJourSchema options;
    options.adresseSuiviParDefaut = preparation.adresseSuiviParDefaut;
    if (!preparation.dossierScripts.isEmpty()) {
        options.dossierScripts = Chemin(preparation.dossierScripts);
        QDir().mkpath(options.dossierScripts);
        const QDir source(QStringLiteral(EMAIL_SOURCE_DIR "/resources/seed"));
        // entryList gives bare names, hence the folder put back on both sides of the copy. Only
        // the en_ scripts are taken.
        for (const QString& nom : source.entryList({QStringLiteral("en_*.sql")}, QDir::Files))
            QFile::copy(source.filePath(nom), options.dossierScripts + QLatin1Char('/') + nom);
    }
    MettreAJourSchemaBase(*m_sgbd, m_sgbd->Connexion(), options);
}

QSqlDatabase BaseDeTest::connexion() const
{
    return m_sgbd->Connexion();
}

std::unique_ptr<SGBD> BaseDeTest::NouveauPoste() const
{
    return m_sgbd->Cloner();
}

void BaseDeTest::Executer(const QString& sql)
{
    m_sgbd->ExecuterRequete(sql);
}

QVariant BaseDeTest::Lire(const QString& sql)
{
    return LirePremiereValeur(*m_sgbd, sql);
}
