#include "core/FichierIni.h"

#include "core/ConversionCharset.h"
#include "core/FileFct.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool estBlanc(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray sansBlancs(const QByteArray& octets)
{
    qsizetype debut = 0;
    qsizetype fin = octets.size();
    while (debut < fin && estBlanc(octets.at(debut)))
        ++debut;
    while (fin > debut && estBlanc(octets.at(fin - 1)))
        --fin;
    return octets.mid(debut, fin - debut);
}

bool estGuillemet(char c)
{
    return c == '"' || c == '\'';
}

constexpr int PageWindows1252 = 1252;

QString octetsVersWindows1252(const QByteArray& octets)
{
    return DecoderPageCode(octets, PageWindows1252);
}

QByteArray windows1252VersOctets(const QString& texte, bool* ok = nullptr)
{
    return EncoderPageCode(texte, PageWindows1252, ok);
}

} // namespace

FichierIni::FichierIni(const QString& chemin) : m_chemin(chemin)
{
    recharger();
}

bool FichierIni::recharger()
{
    m_lignes.clear();
    m_finLigne = "\n";
    m_modifie = false;
    m_erreur.clear();
    m_charge = true;
    QFile fichier(m_chemin);
    if (!fichier.exists())
        return true;
    if (!fichier.open(QIODevice::ReadOnly)) {
        m_charge = false;
        m_erreur =
            QStringLiteral("Cannot read the settings file %1: %2").arg(m_chemin, fichier.errorString());
        return false;
    }
    analyser(fichier.readAll());
    return true;
}

void FichierIni::analyser(const QByteArray& donnees)
{
    if (donnees.isEmpty())
        return;
    QList<QByteArray> morceaux = donnees.split('\n');
    const bool finFinale = donnees.endsWith('\n');
    if (finFinale)
        morceaux.removeLast();
    bool crlf = false;
    QString sectionCourante;
    for (qsizetype i = 0; i < morceaux.size(); ++i) {
        QByteArray brut = morceaux.at(i);
        Ligne ligne;
        ligne.fin = (i + 1 < morceaux.size() || finFinale) ? QByteArray("\n") : QByteArray();
        // One CR before the line end belongs to it; any other stays in the line.
        if (brut.endsWith('\r')) {
            brut.chop(1);
            ligne.fin.prepend('\r');
            crlf = crlf || ligne.fin == "\r\n";
        }
        ligne.brut = brut;
        const QByteArray net = sansBlancs(brut);
        if (net.startsWith('[')) {
            qsizetype fin = net.indexOf(']');
            if (fin < 0)
                fin = net.size();
            ligne.estSection = true;
            ligne.section = octetsVersWindows1252(sansBlancs(net.mid(1, fin - 1)));
            sectionCourante = ligne.section;
        } else if (!net.startsWith(';') && net.indexOf('=') > 0 && !sectionCourante.isEmpty()) {
            ligne.estCle = true;
            ligne.section = sectionCourante;
            ligne.cle = octetsVersWindows1252(sansBlancs(net.left(net.indexOf('='))));
        } else {
            ligne.section = sectionCourante;
        }
        m_lignes.append(ligne);
    }
    if (crlf)
        m_finLigne = "\r\n";
}

QString FichierIni::nomNet(const QString& nom)
{
    qsizetype debut = 0;
    qsizetype fin = nom.size();
    const auto blanc = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (debut < fin && blanc(nom.at(debut)))
        ++debut;
    while (fin > debut && blanc(nom.at(fin - 1)))
        --fin;
    return nom.mid(debut, fin - debut);
}

qsizetype FichierIni::chercherSection(const QString& section) const
{
    const QString nom = nomNet(section);
    for (qsizetype i = 0; i < m_lignes.size(); ++i) {
        if (m_lignes.at(i).estSection && m_lignes.at(i).section.compare(nom, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qsizetype FichierIni::finSection(qsizetype entete) const
{
    qsizetype i = entete + 1;
    while (i < m_lignes.size() && !m_lignes.at(i).estSection)
        ++i;
    return i;
}

qsizetype FichierIni::chercherCle(const QString& section, const QString& cle) const
{
    const qsizetype entete = chercherSection(section);
    if (entete < 0)
        return -1;
    const QString nom = nomNet(cle);
    const qsizetype fin = finSection(entete);
    for (qsizetype i = entete + 1; i < fin; ++i) {
        if (m_lignes.at(i).estCle && m_lignes.at(i).cle.compare(nom, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool FichierIni::existeSection(const QString& section) const
{
    return chercherSection(section) >= 0;
}

bool FichierIni::existeCle(const QString& section, const QString& cle) const
{
    return chercherCle(section, cle) >= 0;
}

QStringList FichierIni::sections() const
{
    QStringList noms;
    for (const Ligne& ligne : m_lignes) {
        if (ligne.estSection && !noms.contains(ligne.section, Qt::CaseInsensitive))
            noms.append(ligne.section);
    }
    return noms;
}

QStringList FichierIni::cles(const QString& section) const
{
    QStringList noms;
    const qsizetype entete = chercherSection(section);
    if (entete < 0)
        return noms;
    const qsizetype fin = finSection(entete);
    for (qsizetype i = entete + 1; i < fin; ++i) {
        if (m_lignes.at(i).estCle && !noms.contains(m_lignes.at(i).cle, Qt::CaseInsensitive))
            noms.append(m_lignes.at(i).cle);
    }
    return noms;
}

QByteArray FichierIni::lireOctets(const QString& section, const QString& cle, const QByteArray& defaut) const
{
    const qsizetype i = chercherCle(section, cle);
    if (i < 0)
        return defaut;
    const QByteArray& brut = m_lignes.at(i).brut;
    QByteArray valeur = sansBlancs(brut.mid(brut.indexOf('=') + 1));
    if (valeur.size() >= 2 && estGuillemet(valeur.front()) && valeur.front() == valeur.back())
        valeur = valeur.mid(1, valeur.size() - 2);
    return valeur;
}

QString FichierIni::lireTexte(const QString& section, const QString& cle, const QString& defaut) const
{
    if (!existeCle(section, cle))
        return defaut;
    return octetsVersWindows1252(lireOctets(section, cle));
}

int FichierIni::lireEntier(const QString& section, const QString& cle, int defaut) const
{
    const QByteArray valeur = lireOctets(section, cle);
    qsizetype fin = 0;
    if (fin < valeur.size() && (valeur.at(fin) == '-' || valeur.at(fin) == '+'))
        ++fin;
    const qsizetype debutChiffres = fin;
    while (fin < valeur.size() && valeur.at(fin) >= '0' && valeur.at(fin) <= '9')
        ++fin;
    if (fin == debutChiffres)
        return defaut;
    bool ok = false;
    const int nombre = valeur.left(fin).toInt(&ok);
    return ok ? nombre : defaut;
}

bool FichierIni::nomValide(const QString& nom)
{
    const QString net = nomNet(nom);
    if (net.isEmpty())
        return false;
    for (QChar c : net) {
        if (c == QLatin1Char('\0') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return false;
    }
    bool ok = false;
    windows1252VersOctets(net, &ok);
    return ok;
}

QByteArray FichierIni::encoderValeur(const QByteArray& valeur)
{
    if (valeur.isEmpty())
        return valeur;
    const bool blancAuBord = estBlanc(valeur.front()) || estBlanc(valeur.back());
    const bool entreGuillemets =
        valeur.size() >= 2 && estGuillemet(valeur.front()) && valeur.front() == valeur.back();
    if (blancAuBord || entreGuillemets)
        return '"' + valeur + '"';
    return valeur;
}

bool FichierIni::ecrireOctets(const QString& section, const QString& cle, const QByteArray& valeur)
{
    m_erreur.clear();
    if (!nomValide(section) || section.contains(QLatin1Char(']')) || !nomValide(cle) ||
        cle.contains(QLatin1Char('=')) || nomNet(cle).startsWith(QLatin1Char('[')) ||
        nomNet(cle).startsWith(QLatin1Char(';'))) {
        m_erreur =
            QStringLiteral("Invalid section or key name \"%1\" / \"%2\" for %3").arg(section, cle, m_chemin);
        return false;
    }
    if (valeur.contains('\0') || valeur.contains('\r') || valeur.contains('\n')) {
        m_erreur =
            QStringLiteral("The value of %1/%2 holds a NUL, CR or LF byte, which a settings file cannot keep")
                .arg(section, cle);
        return false;
    }
    const QByteArray encodee = encoderValeur(valeur);
    const qsizetype existante = chercherCle(section, cle);
    if (existante >= 0) {
        Ligne& ligne = m_lignes[existante];
        const QByteArray nouvelle = ligne.brut.left(ligne.brut.indexOf('=') + 1) + encodee;
        if (nouvelle != ligne.brut) {
            ligne.brut = nouvelle;
            m_modifie = true;
        }
        return true;
    }
    Ligne ligneCle;
    ligneCle.estCle = true;
    ligneCle.cle = nomNet(cle);
    ligneCle.brut = windows1252VersOctets(ligneCle.cle) + '=' + encodee;
    qsizetype entete = chercherSection(section);
    if (entete < 0) {
        Ligne ligneSection;
        ligneSection.estSection = true;
        ligneSection.section = nomNet(section);
        ligneSection.brut = '[' + windows1252VersOctets(ligneSection.section) + ']';
        m_lignes.append(ligneSection);
        entete = m_lignes.size() - 1;
    }
    ligneCle.section = m_lignes.at(entete).section;
    // After the last line of the section that is not blank, so that spacing between sections stays.
    qsizetype position = finSection(entete);
    while (position > entete + 1 && sansBlancs(m_lignes.at(position - 1).brut).isEmpty())
        --position;
    m_lignes.insert(position, ligneCle);
    m_modifie = true;
    return true;
}

bool FichierIni::ecrireTexte(const QString& section, const QString& cle, const QString& valeur)
{
    bool ok = false;
    const QByteArray octets = windows1252VersOctets(valeur, &ok);
    if (!ok) {
        m_erreur = QStringLiteral("The value of %1/%2 holds a character that Windows-1252 cannot encode")
                       .arg(section, cle);
        return false;
    }
    return ecrireOctets(section, cle, octets);
}

bool FichierIni::ecrireEntier(const QString& section, const QString& cle, int valeur)
{
    return ecrireOctets(section, cle, QByteArray::number(valeur));
}

void FichierIni::supprimerCle(const QString& section, const QString& cle)
{
    for (qsizetype i = chercherCle(section, cle); i >= 0; i = chercherCle(section, cle)) {
        m_lignes.removeAt(i);
        m_modifie = true;
    }
}

void FichierIni::supprimerSection(const QString& section)
{
    for (qsizetype entete = chercherSection(section); entete >= 0; entete = chercherSection(section)) {
        m_lignes.remove(entete, finSection(entete) - entete);
        m_modifie = true;
    }
}

QByteArray FichierIni::contenu() const
{
    QByteArray donnees;
    for (qsizetype i = 0; i < m_lignes.size(); ++i) {
        const Ligne& ligne = m_lignes.at(i);
        donnees += ligne.brut;
        if (ligne.fin.endsWith('\n'))
            donnees += ligne.fin;
        else if (i + 1 < m_lignes.size() || m_modifie)
            donnees += ligne.fin.isEmpty() ? m_finLigne : ligne.fin + '\n';
        else
            donnees += ligne.fin;
    }
    return donnees;
}

bool FichierIni::enregistrer()
{
    m_erreur.clear();
    const QFileInfo info(m_chemin);
    if (!QDir().mkpath(info.absolutePath())) {
        m_erreur = QStringLiteral("Cannot create the folder %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile fichier(m_chemin);
    if (!fichier.open(QIODevice::WriteOnly)) {
        m_erreur =
            QStringLiteral("Cannot write the settings file %1: %2").arg(m_chemin, fichier.errorString());
        return false;
    }
    if (m_prive && !fichier.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        fichier.cancelWriting();
        m_erreur = QStringLiteral("Cannot restrict the permissions of %1").arg(m_chemin);
        return false;
    }
    const QByteArray donnees = contenu();
    QString raison;
    if (fichier.write(donnees) != donnees.size())
        raison = fichier.errorString();
    else
        ValiderFichier(fichier, &raison);
    if (!raison.isEmpty()) {
        m_erreur = QStringLiteral("Cannot write the settings file %1: %2").arg(m_chemin, raison);
        return false;
    }
    // A changed file was written with an end on its last line.
    if (m_modifie && !m_lignes.isEmpty() && !m_lignes.last().fin.endsWith('\n'))
        m_lignes.last().fin = m_lignes.last().fin.isEmpty() ? m_finLigne : m_lignes.last().fin + '\n';
    m_modifie = false;
    return true;
}
