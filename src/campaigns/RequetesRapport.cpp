#include "campaigns/RequetesRapport.h"

#include "database/ErreurBaseDeDonnees.h"
#include "database/SGBD.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// The words of the statement outside literals and identifier spans, lower-cased, and whether a
// ";" ends a statement before its end.
struct Analyse
{
    QStringList mots;
    bool plusieursInstructions = false;
};

Analyse Analyser(const QString& sql)
{
    Analyse analyse;
    QString mot;
    const auto finirMot = [&] {
        if (!mot.isEmpty())
            analyse.mots << mot.toLower();
        mot.clear();
    };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        const auto sauterJusqua = [&](QChar fin) {
            for (++i; i < sql.size(); ++i) {
                if (sql.at(i) == fin) {
                    if (fin != u']' && i + 1 < sql.size() && sql.at(i + 1) == fin)
                        ++i; // doubled quote
                    else
                        break;
                } else if (sql.at(i) == u'\\' && fin != u']') {
                    ++i; // MySQL escapes inside literals
                }
            }
        };
        if (c == u'\'' || c == u'"' || c == u'`') {
            finirMot();
            sauterJusqua(c);
        } else if (c == u'[') {
            finirMot();
            sauterJusqua(u']');
        } else if (c == u'-' && i + 1 < sql.size() && sql.at(i + 1) == u'-') {
            finirMot();
            while (i < sql.size() && sql.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < sql.size() && sql.at(i + 1) == u'*') {
            finirMot();
            const qsizetype fin = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = fin < 0 ? sql.size() : fin + 1;
        } else if (c == u'#') {
            finirMot(); // MySQL comment
            while (i < sql.size() && sql.at(i) != u'\n')
                ++i;
        } else if (c == u';') {
            finirMot();
            if (!sql.mid(i + 1).trimmed().isEmpty())
                analyse.plusieursInstructions = true;
        } else if (c.isLetterOrNumber() || c == u'_') {
            mot += c;
        } else {
            finirMot();
        }
    }
    finirMot();
    return analyse;
}

} // namespace

RequetesRapport::RequetesRapport(const SGBD& sgbd)
    : m_connexion(sgbd.CreerConnexionSemblable()), m_codeSGBD(sgbd.CodeSGBD())
{
}

RequetesRapport::~RequetesRapport()
{
    SGBD::SupprimerConnexion(m_connexion);
}

QString RequetesRapport::RefusLecture(const QString& sql)
{
    const Analyse analyse = Analyser(sql);
    if (analyse.mots.isEmpty())
        return QStringLiteral("The report query is empty.");
    if (analyse.plusieursInstructions)
        return QStringLiteral("A report query holds one statement only.");
    if (analyse.mots.first() != u"select")
        return QStringLiteral("A report query must begin with SELECT.");
    // SELECT ... INTO OUTFILE writes on the server; FOR UPDATE takes locks.
    for (const QString& interdit : {QStringLiteral("into"), QStringLiteral("update"), QStringLiteral("lock")})
        if (analyse.mots.contains(interdit))
            return QStringLiteral("A report query may not use %1.").arg(interdit.toUpper());
    return {};
}

void RequetesRapport::AssurerLectureSeule()
{
    if (m_pret && m_connexion.isOpen())
        return;
    if (!m_connexion.isOpen() && !m_connexion.open())
        throw ErreurBaseDeDonnees(m_connexion.lastError());
    QSqlQuery reglage(m_connexion);
    // Other kinds have no session switch: the statement check alone guards them.
    QString sql;
    if (m_codeSGBD == SGBD::CodeSQLite)
        sql = QStringLiteral("PRAGMA query_only = ON");
    else if (m_codeSGBD == SGBD::CodeMySQL)
        sql = QStringLiteral("SET SESSION TRANSACTION READ ONLY");
    if (!sql.isEmpty() && !reglage.exec(sql))
        throw ErreurBaseDeDonnees(reglage.lastError(), sql);
    m_pret = true;
}

int RequetesRapport::Lire(const QString& sql, const std::function<void(const QVariantMap&)>& ligne)
{
    if (const QString refus = RefusLecture(sql); !refus.isEmpty())
        throw ErreurBaseDeDonnees(refus, sql);
    AssurerLectureSeule();
    QSqlQuery requete(m_connexion);
    requete.setForwardOnly(true);
    if (!requete.exec(sql))
        throw ErreurBaseDeDonnees(requete.lastError(), sql);
    int lignes = 0;
    const QSqlRecord structure = requete.record();
    while (requete.next()) {
        QVariantMap valeurs;
        for (int i = 0; i < structure.count(); ++i)
            valeurs.insert(structure.fieldName(i), requete.value(i));
        ligne(valeurs);
        ++lignes;
    }
    return lignes;
}
